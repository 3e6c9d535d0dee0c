/*
 * Answers the region query with one row of id and name per region, in the order the directory
 * gives them.
 */
#include <string>

#include "platform/data/DataPacket.h"
#include "protocol/ListShape.h"
#include "server/FeedbackServer.h"
#include "server/Handlers.h"
#include "server/ValueLimits.h"
#include "server/store/Directory.h"

namespace server {

vcl::Variant QueryRegions(const Request& request, Directory& directory) {
  // Even a lone "~" is refused, since the text must be empty and is never split into values.
  if (!request.parameters.empty()) {
    throw RequestError(std::string(request.flag) + " 不带参数，实际收到" +
                       Quoted(request.parameters));
  }
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::region_list::kColumns));
  for (const Region& region : directory.Regions()) {
    packet.AddText(region.cityid).AddText(region.cityname);
    packet.EndRow();
  }
  return packet.Build();
}

}  // namespace server
