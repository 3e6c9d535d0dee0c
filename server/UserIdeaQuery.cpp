#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/IsoDateTime.h"
#include "server/ParameterText.h"
#include "server/Statement.h"

namespace server {

namespace {

// The eleven values of "USER_IDEA_QUERY", in order.
enum QueryField : std::size_t {
  kPhoneSwitch,
  kPhone,
  kBegin,
  kEnd,
  kNotRepliedSwitch,
  kStaffSwitch,
  kStaffNo,
  kCitySwitch,
  kCityCode,
  kWorkerNo,
  kWorkerNoAgain,
  kQueryFieldCount
};

// The filters of one query; an absent value filters nothing.
struct Filter {
  std::optional<std::string> phone;
  std::string begin;  // ISO text, both ends included
  std::string end;
  bool notReplied = false;
  std::optional<std::string> staffNo;
  std::optional<std::string> homeCity;
};

// The city code is the region filter's position in two digits, "01" to
// "13"; "-1" (nothing selected) is accepted and matches no subscriber.
void RequireCityCode(std::string_view code) {
  const bool twoDigits =
      code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
  if (code == "-1" || (twoDigits && code >= "01" && code <= "13")) return;
  throw RequestError("地市编码“" + std::string(code) + "”无效，应为 01 至 13 或 -1");
}

Filter ReadFilter(const Request& request) {
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kQueryFieldCount);
  RequireSessionWorker(fields[kWorkerNo], request.workerNo);
  RequireSessionWorker(fields[kWorkerNoAgain], request.workerNo);

  Filter filter;
  if (ParseSwitch("手机号码条件", fields[kPhoneSwitch])) filter.phone = fields[kPhone];
  filter.begin = ToIsoText(ParseDateTime("起始时间", fields[kBegin]));
  filter.end = ToIsoText(ParseDateTime("结束时间", fields[kEnd]));
  filter.notReplied = ParseSwitch("未回复条件", fields[kNotRepliedSwitch]);
  if (ParseSwitch("回复工号条件", fields[kStaffSwitch])) filter.staffNo = fields[kStaffNo];
  if (ParseSwitch("归属地市条件", fields[kCitySwitch])) {
    RequireCityCode(fields[kCityCode]);
    filter.homeCity = fields[kCityCode];
  }
  return filter;
}

// The statement is put together from fixed pieces only, so each filter that
// is on can use its index; every value goes in as a bound parameter.
std::string SelectSql(const Filter& filter) {
  std::string sql =
      "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
      "r.cityname, s.cityid, u.staffno "
      "FROM user_idea u "
      "LEFT JOIN subscribers s ON s.callerno = u.callerno "
      "LEFT JOIN regions r ON r.cityid = s.cityid "
      "WHERE u.logdate BETWEEN :begin AND :end";
  if (filter.phone) sql += " AND u.callerno = :phone";
  // A reply of blanks only is no reply.
  if (filter.notReplied) sql += " AND (u.answ IS NULL OR trim(u.answ, char(32, 9, 10, 13)) = '')";
  if (filter.staffNo) sql += " AND u.staffno = :staffno";
  if (filter.homeCity) sql += " AND s.cityid = :homecity";
  sql += " ORDER BY u.logdate DESC, u.id";
  return sql;
}

std::vector<vcl::ColumnDef> FeedbackColumns() {
  using vcl::FieldType;
  return {{"logdate", FieldType::DateTime},
          {"callerno", FieldType::String, 20},
          {"id", FieldType::Float},
          {"ques", FieldType::Memo},
          {"answ", FieldType::Memo},
          {"cityid", FieldType::String, 4},
          {"nickname", FieldType::String, 40},
          {"cityname", FieldType::String, 40},
          {"cityids", FieldType::String, 40},
          {"staffno", FieldType::String, 10}};
}

void AddTextOrNull(vcl::DataPacketBuilder& packet, const Statement& row, int column) {
  if (row.IsNull(column)) {
    packet.AddNull();
  } else {
    packet.AddText(row.Text(column));
  }
}

}  // namespace

vcl::Variant QueryUserIdeas(const Request& request) {
  const Filter filter = ReadFilter(request);
  Statement select(request.db, SelectSql(filter));
  select.Bind(":begin", filter.begin).Bind(":end", filter.end);
  if (filter.phone) select.Bind(":phone", *filter.phone);
  if (filter.staffNo) select.Bind(":staffno", *filter.staffNo);
  if (filter.homeCity) select.Bind(":homecity", *filter.homeCity);

  vcl::DataPacketBuilder packet(FeedbackColumns());
  while (select.Step()) {
    packet.AddDateTime(FromIsoText(select.Text(0)));
    AddTextOrNull(packet, select, 1);
    packet.AddNumber(static_cast<double>(select.Integer(2)));
    for (int column = 3; column <= 9; ++column) AddTextOrNull(packet, select, column);
    packet.EndRow();
  }
  return packet.Build();
}

}  // namespace server
