/*
 * Sends USER_IDEA_QUERY requests to a server session and checks which entries come back, in what
 * order and with which cell values. A request is eleven fields joined by '~': a switch and the
 * phone, the begin and end times, the not-replied switch, a switch and the staff number, a switch
 * and the city code, then the worker twice. Tests build that text with QueryText, or spell it out
 * where the raw form matters, such as a switched-off value, an exact second or a malformed field.
 */
#include <gtest/gtest.h>

#include "platform/data/TextRules.h"
#include "protocol/ListShape.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using IdList = std::vector<std::int64_t>;
using UserIdeaQuery = ServerFixture;

TEST_F(UserIdeaQuery, EachFilterAloneAndCombined) {
  // Entry 8 tells the two regions apart: its reply is published in 02, but its number belongs to
  // no subscriber, so filtering by city 02 gives {5, 9} without it.
  const struct {
    const char* what;
    // Designated initializers must follow the member order of QueryValues, so a new case has to
    // name phone, notReplied, staffNo and cityCode in that order.
    QueryValues values;
    // The whole vector is compared, so order counts as well as membership: 5 and 6 share
    // 2024-05-10 12:00:00 and must come back as 5, 6.
    IdList expected;  // newest first, equal times by id
  } cases[] = {
      {"May, no filter", {}, {2, 10, 7, 8, 5, 6, 9, 1}},
      {"begin and end days are whole days",
       {.begin = "2024-04-30", .end = "2024-06-01"},
       {4, 2, 10, 7, 8, 5, 6, 9, 1, 3}},
      {"one day", {.begin = "2024-05-10", .end = "2024-05-10"}, {5, 6}},
      {"begin after end matches nothing", {.begin = "2024-05-31", .end = "2024-05-01"}, {}},
      {"phone", {.phone = "13800000001"}, {2, 10, 1}},
      {"phone is matched whole", {.phone = "1380000000"}, {}},
      {"no wildcards in the phone", {.phone = "138%"}, {}},
      {"not replied: NULL, empty and blank replies", {.notReplied = true}, {10, 5, 6, 1}},
      {"staff number of the replying operator", {.staffNo = "8001"}, {2, 8}},
      {"home city 01", {.cityCode = "01"}, {2, 10, 1}},
      {"home city, not the publish region", {.cityCode = "02"}, {5, 9}},
      {"home city 13 with a province-wide reply", {.cityCode = "13"}, {7, 6}},
      {"home city without subscribers", {.cityCode = "05"}, {}},
      {"nothing selected in the region filter", {.cityCode = "-1"}, {}},
      {"phone and not replied", {.phone = "13800000001", .notReplied = true}, {10, 1}},
      {"phone and staff number", {.phone = "13800000001", .staffNo = "8001"}, {2}},
      {"home city and not replied", {.notReplied = true, .cityCode = "13"}, {6}},
      {"staff number and home city", {.staffNo = "8003", .cityCode = "02"}, {9}},
      {"all filters, nothing left",
       {.phone = "13800000002", .notReplied = true, .staffNo = "8003"},
       {}},
      {"quote in the phone", {.phone = "1' OR '1'='1"}, {}},
      {"statement in the phone", {.phone = "x';DELETE FROM t;--"}, {}},
      {"quote in the staff number", {.staffNo = "1' OR 1=1"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryIds(QueryText(c.values)), c.expected) << c.what;
  }
  // Has to come after the loop. The first case lists 8 entries for May, so a value that ran as SQL
  // and removed one of them would lower this count.
  EXPECT_EQ(QueryIds(QueryText({})).size(), 8u) << "the store is unchanged after the injections";
}

// Each switch is 0 while a usable value stays behind it. If the phone still applied, only {2, 10,
// 1} would remain; the full May list shows that the switch decides.
TEST_F(UserIdeaQuery, SwitchedOffFiltersIgnoreTheirValues) {
  EXPECT_EQ(
      QueryIds("0~13800000001~2024-05-01 00:00:00~2024-05-31 23:59:59~0~0~8001~0~13~8001~8001"),
      (IdList{2, 10, 7, 8, 5, 6, 9, 1}));
}

// Puts entries exactly on a bound or one second outside it. The third range starts one second
// after 5 and 6 and ends one second before 7, logged at 08:30:00, which leaves only 8.
TEST_F(UserIdeaQuery, TimesOfTheRangeAreInclusive) {
  const struct {
    const char* begin;
    const char* end;
    IdList expected;
  } cases[] = {
      {"2024-05-31 23:59:59", "2024-05-31 23:59:59", {2}},
      {"2024-05-10 12:00:00", "2024-05-10 12:00:00", {5, 6}},
      {"2024-05-10 12:00:01", "2024-05-20 08:29:59", {8}},
      {"2024-04-30 23:59:59", "2024-05-01 00:00:00", {1, 3}},
  };
  for (const auto& c : cases) {
    // City code 00 is accepted because the switch before it is 0; with the switch at 1 it is
    // refused. The last two fields must both equal the session's worker, 8001.
    const std::string text = std::string("0~~") + c.begin + "~" + c.end + "~0~0~~0~00~8001~8001";
    EXPECT_EQ(QueryIds(text), c.expected) << c.begin << " .. " << c.end;
  }
}

TEST_F(UserIdeaQuery, DatesFollowTheProcessShortDateSetting) {
  // The server parses request dates by this process-wide format, so it must be set before the
  // queries. With it 2024/5/10 is read, and the dashed form accepted elsewhere is refused.
  vcl::FormatSettings().ShortDateFormat = "yyyy/M/d";
  EXPECT_EQ(QueryIds("0~~2024/5/10 00:00:00~2024/5/10 23:59:59~0~0~~0~00~8001~8001"),
            (IdList{5, 6}));
  EXPECT_THROW(Query("0~~2024-05-10 00:00:00~2024-05-10 23:59:59~0~0~~0~00~8001~8001"),
               server::RequestError);
}

// The one test that spells the lists' columns out on its own instead of taking
// them from protocol/ListShape.h: they are the wire format between module and
// server, so a change of the shared shape shows up here as well.
using ListPackets = ServerFixture;

TEST_F(ListPackets, ColumnsOnTheWire) {
  using vcl::FieldType;
  struct Expected {
    const char* name;
    FieldType type;
    // Declared width of a String column, 0 for the other types. The same name can differ between
    // lists: cityname is 40 here and 20 in the region list.
    int size;
  };
  const struct {
    const char* flag;
    vcl::DataPacketPtr packet;
    std::vector<Expected> columns;
  } lists[] = {
      {"USER_IDEA_QUERY",
       Query(QueryText({})),
       {{"logdate", FieldType::DateTime, 0},
        {"callerno", FieldType::String, 20},
        {"id", FieldType::Float, 0},
        {"ques", FieldType::Memo, 0},
        {"answ", FieldType::Memo, 0},
        {"cityid", FieldType::String, 4},
        {"nickname", FieldType::String, 40},
        {"cityname", FieldType::String, 40},
        {"cityids", FieldType::String, 40},
        {"staffno", FieldType::String, 10}}},
      {"USER_IDEA_CITY_QUERY",
       server_->OpenByServerFlag("USER_IDEA_CITY_QUERY", "").AsPacket(),
       {{"cityid", FieldType::String, 4}, {"cityname", FieldType::String, 20}}},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.flag);
    // Fatal, because the loop below indexes the packet's columns by the expected count and would
    // read past the end of a shorter packet.
    ASSERT_EQ(list.packet->ColumnCount(), list.columns.size());
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
      const vcl::ColumnDef& column = list.packet->Columns()[i];
      EXPECT_EQ(column.name, list.columns[i].name);
      EXPECT_EQ(column.type, list.columns[i].type) << column.name;
      EXPECT_EQ(column.size, list.columns[i].size) << column.name;
    }
  }
}

TEST_F(UserIdeaQuery, RowsCarryEntryReplyAndHomeCity) {
  const vcl::DataPacketPtr packet = Query(QueryText({.begin = "2024-05-15", .end = "2024-05-20"}));
  // Fixes the row numbers used below: row 0 is entry 7 and row 1 is entry 8. With other rows the
  // cell checks would mean nothing, so the test stops here.
  ASSERT_EQ(Ids(*packet), (IdList{7, 8}));
  const std::size_t logdate = packet->ColumnIndex(Name(kLogDate)).value();
  EXPECT_EQ(vcl::TDateTime(packet->Number(0, logdate)),
            vcl::TDateTime::FromParts(2024, 5, 20, 8, 30, 0));
  const struct {
    Column column;
    const char* entry7;
    const char* entry8;
  } cells[] = {
      {kCallerNo, "15900000003", "18600000004"},
      {kQues, "问七", "问八"},
      {kAnsw, "感谢反馈", "收到"},
      {kCityId, "99", "02"},  // where the reply is published
      {kNickname, "星星", "过客"},
      {kCityName, "丙市", ""},  // the subscriber's home city; 8's number is no subscriber
      {kCityIds, "13", ""},     // proposed for a new reply: the home region
      {kStaffNo, "8002", "8001"},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(Cell(*packet, 0, Name(c.column)), c.entry7) << Name(c.column);
    EXPECT_EQ(Cell(*packet, 1, Name(c.column)), c.entry8) << Name(c.column);
  }
  // The cell text is "" for NULL too, so the table above cannot tell a missing home city from an
  // empty one; this check does.
  EXPECT_TRUE(packet->IsNull(1, packet->ColumnIndex(Name(kCityName)).value()));
}

TEST_F(UserIdeaQuery, UnansweredRowsKeepNullApartFromEmpty) {
  const vcl::DataPacketPtr packet =
      Query(QueryText({.begin = "2024-05-01", .end = "2024-05-10", .notReplied = true}));
  // Row 0 is entry 5 with an empty reply, row 1 is 6 with three blanks, row 2 is 1 with NULL.
  // Entry 10 is unanswered too, but lies after the range.
  ASSERT_EQ(Ids(*packet), (IdList{5, 6, 1}));
  const std::size_t answ = packet->ColumnIndex(Name(kAnsw)).value();
  EXPECT_FALSE(packet->IsNull(0, answ));
  EXPECT_EQ(packet->Text(1, answ), "   ");
  EXPECT_TRUE(packet->IsNull(2, answ));
  EXPECT_TRUE(packet->IsNull(2, packet->ColumnIndex(Name(kStaffNo)).value()));
}

TEST_F(UserIdeaQuery, RefusesMalformedValuesNamingThem) {
  // Holds one separator and so fills two fields, begin and end. The first case therefore has 10
  // fields, and an empty text still counts as 1.
  const std::string may = "2024-05-01 00:00:00~2024-05-31 23:59:59";
  const struct {
    std::string parameters;
    // A fragment that the message must contain, so a case may leave out the part naming the
    // allowed values.
    const char* message;
  } cases[] = {
      {"0~~" + may + "~0~0~~0~00~8001", "USER_IDEA_QUERY 应有 11 个参数，实际收到 10 个"},
      {"0~~" + may + "~0~0~~0~00~8001~8001~", "USER_IDEA_QUERY 应有 11 个参数，实际收到 12 个"},
      {"", "USER_IDEA_QUERY 应有 11 个参数，实际收到 1 个"},
      {"2~~" + may + "~0~0~~0~00~8001~8001", "手机号码条件的值“2”无效，应为 0 或 1"},
      {"~~" + may + "~0~0~~0~00~8001~8001", "手机号码条件的值“”无效"},
      {"0~~2024-13-01 00:00:00~2024-05-31 23:59:59~0~0~~0~00~8001~8001",
       "起始时间“2024-13-01 00:00:00”不是有效的日期时间"},
      {"0~~~2024-05-31 23:59:59~0~0~~0~00~8001~8001", "起始时间“”不是有效的日期时间"},
      {"0~~2024-05-01 00:00:00~昨天~0~0~~0~00~8001~8001", "结束时间“昨天”不是有效的日期时间"},
      {"0~~2024-05-01 00:00:00~2024-05-31 24:00:00~0~0~~0~00~8001~8001",
       "结束时间“2024-05-31 24:00:00”不是有效的日期时间"},
      {"0~~" + may + "~yes~0~~0~00~8001~8001", "未回复条件的值“yes”无效"},
      {"0~~" + may + "~0~true~8001~0~00~8001~8001", "回复工号条件的值“true”无效"},
      {"0~~" + may + "~0~0~~x~00~8001~8001", "归属地市条件的值“x”无效"},
      {"0~~" + may + "~0~0~~1~14~8001~8001", "地市编码“14”无效，应为 01 至 13 或 -1"},
      {"0~~" + may + "~0~0~~1~00~8001~8001", "地市编码“00”无效"},
      {"0~~" + may + "~0~0~~1~1~8001~8001", "地市编码“1”无效"},
      {"0~~" + may + "~0~0~~1~~8001~8001", "地市编码“”无效"},
      {"0~~" + may + "~0~0~~1~' OR 1~8001~8001", "地市编码“' OR 1”无效"},
      {"0~~" + may + "~0~0~~0~00~8002~8001", "请求中的工号“8002”与当前登录工号“8001”不一致"},
      {"0~~" + may + "~0~0~~0~00~8001~8002", "请求中的工号“8002”与当前登录工号“8001”不一致"},
      {"0~~" + may + "~0~0~~0~00~~", "请求中的工号“”与当前登录工号“8001”不一致"},
  };
  for (const auto& c : cases) {
    try {
      // Only RequestError is caught, so an error of another type ends the test as a failure. A
      // request that is accepted falls through to ADD_FAILURE.
      Query(c.parameters);
      ADD_FAILURE() << "accepted: " << c.parameters;
    } catch (const server::RequestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << "message: " << e.what() << "\nexpected: " << c.message;
    }
  }
}

}  // namespace
}  // namespace server_test
