#include "server/BusinessSupport.h"

#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/ParameterText.h"
#include "server/Statement.h"

namespace server {

namespace {

enum ProfileField : std::size_t { kCallerNo, kWorkerNo, kProfileFieldCount };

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
  if (system == kBusinessSystem && requestCode == kProfileRequestCode) return;
  throw RequestError("不支持的业务支撑请求：系统“" + std::string(system) + "”，请求代码“" +
                     std::string(requestCode) + "”");
}

}  // namespace

vcl::Variant LookUpProfile(sqlite3* db, std::string_view sessionWorker, std::string_view system,
                           std::string_view requestCode, std::string_view parameters) {
  RequireProfileRequest(system, requestCode);
  const std::vector<std::string> fields = SplitParameters(parameters);
  RequireFieldCount(std::string(system) + "/" + std::string(requestCode), fields,
                    kProfileFieldCount);
  RequireSessionWorker(fields[kWorkerNo], sessionWorker);

  Statement select(db,
                   "SELECT p.name, p.level, p.sex, p.brand, p.county, r.cityname "
                   "FROM profiles p "
                   "JOIN subscribers s ON s.callerno = p.callerno "
                   "LEFT JOIN regions r ON r.cityid = s.cityid "
                   "WHERE p.callerno = :callerno");
  select.Bind(":callerno", fields[kCallerNo]);
  vcl::DataPacketBuilder profile = ProfileBuilder();
  const bool found = select.Step();
  if (found) {
    for (int column = 0; column < kProfileColumnCount; ++column) {
      profile.AddText(select.Text(column));
    }
  } else {
    profile.AddText(kFailureMarker);
    for (int column = 1; column < kProfileColumnCount; ++column) profile.AddText("");
  }
  profile.EndRow();
  return vcl::Variant::Array({found ? "0" : "-1",
                              found ? "" : "号码“" + fields[kCallerNo] + "”没有用户资料", "",
                              profile.Build()});
}

}  // namespace server
