#include "tests/server/ServerFixture.h"

#include "platform/data/TextRules.h"
#include "protocol/ListShape.h"

namespace server_test {

namespace {

using namespace protocol::feedback_list;
using protocol::Name;

vcl::TDateTime At(int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return vcl::TDateTime::FromParts(2024, month, day, hour, minute, second);
}

server::SeedData Fixture() {
  server::SeedData data;
  data.regions = {{"01", "甲市"}, {"02", "乙市"}, {"13", "丙市"}, {"99", "省公司"}};
  data.operators = {{"8001", "甲", "01", ""}, {"8002", "乙", "02", ""}, {"8003", "丙", "99", ""}};
  data.subscribers = {{"13800000001", "01"}, {"13800000002", "02"}, {"15900000003", "13"}};
  data.profiles = {{"13800000001", "张三", "金卡客户", "男", "畅聊卡", "甲市城区"},
                   {"13800000002", "李四", "普通客户", "女", "乐享卡", "乙市东县"}};
  using Text = std::optional<std::string>;
  const auto entry = [](std::int64_t id, vcl::TDateTime logdate, const char* callerno,
                        const char* nickname, const char* ques, Text answ, Text cityid,
                        Text staffno) {
    return server::SeedData::Entry{id,   logdate, callerno, nickname,    ques,
                                   answ, cityid,  staffno,  std::nullopt};
  };
  const Text none;
  data.entries = {
      entry(1, At(5, 1), "13800000001", "小鱼", "问一", none, none, none),
      entry(2, At(5, 31, 23, 59, 59), "13800000001", "小鱼", "问二", "已处理", "01", "8001"),
      entry(3, At(4, 30, 23, 59, 59), "13800000001", "小鱼", "问三", none, none, none),
      entry(4, At(6, 1), "13800000002", "蜗牛", "问四", none, none, none),
      entry(5, At(5, 10, 12), "13800000002", "蜗牛", "问五", "", none, none),
      entry(6, At(5, 10, 12), "15900000003", "星星", "问六", "   ", none, none),
      entry(7, At(5, 20, 8, 30), "15900000003", "星星", "问七", "感谢反馈", "99", "8002"),
      entry(8, At(5, 15, 9), "18600000004", "过客", "问八", "收到", "02", "8001"),
      entry(9, At(5, 5, 10), "13800000002", "蜗牛", "问九", " 好的 ", "02", "8003"),
      entry(10, At(5, 25, 10), "13800000001", "小鱼", "问十", "\t\r\n", none, none),
  };
  return data;
}

}  // namespace

void ServerFixture::SetUp() {
  savedShortDate_ = vcl::FormatSettings().ShortDateFormat;
  vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  store_ = MakeStoreUnderTest();
  store_->Create(Fixture());
  session_ = OpenSession(kWorker);
  server_ = session_.server.get();
}

void ServerFixture::TearDown() { vcl::FormatSettings().ShortDateFormat = savedShortDate_; }

std::string ServerFixture::QueryText(const QueryValues& v) {
  const bool city = v.cityCode != "00";
  return std::string(v.phone.empty() ? "0" : "1") + "~" + v.phone + "~" + v.begin + " 00:00:00~" +
         v.end + " 23:59:59~" + (v.notReplied ? "1" : "0") + "~" + (v.staffNo.empty() ? "0" : "1") +
         "~" + v.staffNo + "~" + (city ? "1" : "0") + "~" + v.cityCode + "~" + v.worker + "~" +
         v.worker;
}

std::string ServerFixture::QueryAllText(const std::string& worker) {
  return QueryText({.begin = "2024-04-01", .end = "2024-06-30", .worker = worker});
}

vcl::DataPacketPtr ServerFixture::Query(const std::string& parameters) {
  return server_->OpenByServerFlag("USER_IDEA_QUERY", parameters).AsPacket();
}

std::vector<std::int64_t> ServerFixture::QueryIds(const std::string& parameters) {
  return Ids(*Query(parameters));
}

ServerFixture::Session ServerFixture::OpenSession(const std::string& workerNo) {
  StoreUnderTest::Login login = store_->LogIn(workerNo);
  Session session{std::move(login.store), nullptr};
  session.server = std::make_unique<server::FeedbackServer>(*session.store, login.workerNo);
  session.server->OpenByServerFlag("USER_IDEA_QUERY", QueryAllText(workerNo));
  return session;
}

ServerFixture::StoredReply ServerFixture::Stored(std::int64_t id) {
  const std::optional<server::StoredEntry> entry = Administration().FindEntry(id);
  if (!entry) return {};
  const auto text = [](const std::optional<std::string>& value) {
    return value.value_or("<NULL>");
  };
  return {true, text(entry->answ), text(entry->cityid), text(entry->staffno), entry->answdate};
}

std::vector<std::int64_t> Ids(const vcl::DataPacket& packet) {
  const std::size_t column = packet.ColumnIndex(Name(kId)).value();
  std::vector<std::int64_t> ids;
  for (std::size_t row = 0; row < packet.RowCount(); ++row) {
    ids.push_back(static_cast<std::int64_t>(packet.Number(row, column)));
  }
  return ids;
}

std::string Cell(const vcl::DataPacket& packet, std::size_t row, std::string_view column) {
  return std::string(packet.Text(row, packet.ColumnIndex(column).value()));
}

}  // namespace server_test
