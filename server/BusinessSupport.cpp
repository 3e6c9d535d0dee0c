/*
 * Answers a subscriber-profile request with a four-element array: status, message, an empty text
 * and a one-row packet. System and request code, value count, worker and number are checked in
 * that order before the directory is asked. A number without a profile still gets a full answer,
 * told apart by its status and a marker row, while an unsupported system or code throws
 * RequestError.
 */
#include "server/BusinessSupport.h"

#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/ParameterText.h"
#include "server/ValueLimits.h"
#include "server/store/Directory.h"

namespace server {

namespace {

// Order matters: LookUpProfile fills the row by position, so the name lands in c0 and the home
// city in c22.
constexpr const char* kProfileColumns[] = {"c0", "c2", "c3", "c19", "c21", "c22"};
constexpr int kProfileColumnCount = static_cast<int>(std::size(kProfileColumns));
constexpr int kColumnWidth = 40;

vcl::DataPacketBuilder ProfileBuilder() {
  std::vector<vcl::ColumnDef> columns;
  for (const char* name : kProfileColumns) {
    columns.push_back({name, vcl::FieldType::String, kColumnWidth});
  }
  return vcl::DataPacketBuilder(std::move(columns));
}

void RequireProfileRequest(std::string_view system, std::string_view requestCode) {
  if (system == protocol::kBossSystem && requestCode == protocol::kProfileRequestCode) return;
  throw RequestError("不支持的业务支撑请求：系统" + Quoted(system) + "，请求代码" +
                     Quoted(requestCode));
}

}  // namespace

vcl::Variant LookUpProfile(Directory& directory, std::string_view sessionWorker,
                           std::string_view system, std::string_view requestCode,
                           std::string_view parameters) {
  using namespace protocol;
  RequireProfileRequest(system, requestCode);
  const std::vector<std::string> fields = SplitParameters(parameters);
  // Must precede the indexing below: with one value, fields[kProfileWorkerNo], index 1, would be
  // past the end.
  RequireFieldCount(std::string(system) + "/" + std::string(requestCode), fields,
                    kProfileValueCount);
  RequireSessionWorker(fields[kProfileWorkerNo], sessionWorker);
  RequireText("手机号码", fields[kProfileCallerNo], kMaxCallerNoChars);

  const std::optional<Profile> found = directory.FindProfile(fields[kProfileCallerNo]);
  vcl::DataPacketBuilder profile = ProfileBuilder();
  if (found) {
    profile.AddText(found->name).AddText(found->level).AddText(found->sex).AddText(found->brand);
    profile.AddText(found->county).AddText(found->homeCityName);
  } else {
    profile.AddText(kProfileFailureMarker);
    // Starts at 1 because the marker took c0; five empty texts complete the six-column row.
    for (int column = 1; column < kProfileColumnCount; ++column) profile.AddText("");
  }
  profile.EndRow();
  // The empty third element keeps the packet at index 3, matching kProfilePacketIndex.
  return vcl::Variant::Array(
      {found ? "0" : "-1", found ? "" : "号码" + Quoted(fields[kProfileCallerNo]) + "没有用户资料",
       "", profile.Build()});
}

}  // namespace server
