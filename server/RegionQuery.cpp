#include <string>

#include "platform/data/DataPacket.h"
#include "server/FeedbackServer.h"
#include "server/Handlers.h"
#include "server/Statement.h"

namespace server {

vcl::Variant QueryRegions(const Request& request) {
  if (!request.parameters.empty()) {
    throw RequestError(std::string(request.flag) + " 不带参数，实际收到“" +
                       std::string(request.parameters) + "”");
  }
  Statement select(request.db, "SELECT cityid, cityname FROM regions ORDER BY cityid");
  vcl::DataPacketBuilder packet(
      {{"cityid", vcl::FieldType::String, 4}, {"cityname", vcl::FieldType::String, 20}});
  while (select.Step()) {
    packet.AddText(select.Text(0)).AddText(select.Text(1));
    packet.EndRow();
  }
  return packet.Build();
}

}  // namespace server
