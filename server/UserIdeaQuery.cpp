/*
 * Answers the feedback list query: the parameter text becomes an EntryFilter, and the entries
 * matching it become a data packet. ReadFilter does the checking before request.listed is touched,
 * so a refused query leaves the previous list's state as it was. After that the list is restarted,
 * the filter and the latest change are recorded for watching, and the entries are read through a
 * sink that is given both the packet and request.listed.
 */
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/ListShape.h"
#include "protocol/RequestProtocol.h"
#include "server/EntryPacket.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ListedVersions.h"
#include "server/ParameterText.h"
#include "server/ValueLimits.h"
#include "server/store/EntryList.h"
#include "server/store/LiveDesk.h"

namespace server {

namespace {

// The city code is the region filter's position in two digits, "01" to
// "13"; "-1" (nothing selected) is accepted and matches no subscriber.
void RequireCityCode(std::string_view code) {
  // The size is tested first because code[0] and code[1] are read unchecked.
  const bool twoDigits =
      code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
  // With exactly two digits, text order equals number order: "07" and "13" pass, "00" and "14" do
  // not, and "7" already failed on its size.
  if (code == "-1" || (twoDigits && code >= "01" && code <= "13")) return;
  throw RequestError("地市编码" + Quoted(code) + "无效，应为 01 至 13 或 -1");
}

// A value behind a switch is checked and copied only when the switch is on; otherwise its text is
// ignored and the filter member keeps its default.
EntryFilter ReadFilter(const Request& request) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kQueryValueCount);
  // The worker number is sent twice, and both copies are checked against the session's.
  RequireSessionWorker(fields[kQueryWorkerNo], request.workerNo);
  RequireSessionWorker(fields[kQueryWorkerNoAgain], request.workerNo);

  EntryFilter filter;
  if (ParseSwitch("手机号码条件", fields[kPhoneSwitch])) {
    RequireText("手机号码", fields[kPhone], kMaxCallerNoChars);
    filter.phone = fields[kPhone];
  }
  filter.begin = ParseDateTime("起始时间", fields[kBegin]);
  filter.end = ParseDateTime("结束时间", fields[kEnd]);
  filter.notReplied = ParseSwitch("未回复条件", fields[kNotRepliedSwitch]);
  if (ParseSwitch("回复工号条件", fields[kStaffSwitch])) {
    RequireText("回复工号", fields[kStaffNo], kMaxStaffNoChars);
    filter.staffNo = fields[kStaffNo];
  }
  if (ParseSwitch("归属地市条件", fields[kCitySwitch])) {
    RequireCityCode(fields[kCityCode]);
    filter.homeCity = fields[kCityCode];
  }
  return filter;
}

}  // namespace

vcl::Variant QueryUserIdeas(const Request& request, EntryList& entries, LiveDesk& desk) {
  const EntryFilter filter = ReadFilter(request);
  vcl::DataPacketBuilder packet = EntryPacketBuilder();
  request.listed.StartList();
  // Read before the list: a change made while it is read comes again with
  // the first question what changed since.
  request.listed.SetWatched(filter, desk.LatestChange());
  EntryPacketSink sink(packet, &request.listed);
  entries.ListEntries(filter, sink);
  // Built only once ListEntries has returned, as the sink writes into this builder.
  return packet.Build();
}

}  // namespace server
