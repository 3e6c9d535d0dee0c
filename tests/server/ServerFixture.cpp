#include "tests/server/ServerFixture.h"

#include "platform/data/TextRules.h"
#include "server/Statement.h"

namespace server_test {

namespace {

constexpr const char* kFixture = R"sql(
DELETE FROM profiles;
DELETE FROM subscribers;
DELETE FROM user_idea;
DELETE FROM work_order_values;
DELETE FROM work_orders;
DELETE FROM operators;
DELETE FROM regions;
INSERT INTO regions (cityid, cityname) VALUES
  ('01', '甲市'), ('02', '乙市'), ('13', '丙市'), ('99', '省公司');
INSERT INTO operators (staffno, name, cityid) VALUES
  ('8001', '甲', '01'), ('8002', '乙', '02'), ('8003', '丙', '99');
INSERT INTO subscribers (callerno, cityid) VALUES
  ('13800000001', '01'), ('13800000002', '02'), ('15900000003', '13');
INSERT INTO profiles (callerno, name, level, sex, brand, county) VALUES
  ('13800000001', '张三', '金卡客户', '男', '畅聊卡', '甲市城区'),
  ('13800000002', '李四', '普通客户', '女', '乐享卡', '乙市东县');
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno) VALUES
  (1, '2024-05-01 00:00:00', '13800000001', '小鱼', '问一', NULL, NULL, NULL),
  (2, '2024-05-31 23:59:59', '13800000001', '小鱼', '问二', '已处理', '01', '8001'),
  (3, '2024-04-30 23:59:59', '13800000001', '小鱼', '问三', NULL, NULL, NULL),
  (4, '2024-06-01 00:00:00', '13800000002', '蜗牛', '问四', NULL, NULL, NULL),
  (5, '2024-05-10 12:00:00', '13800000002', '蜗牛', '问五', '', NULL, NULL),
  (6, '2024-05-10 12:00:00', '15900000003', '星星', '问六', '   ', NULL, NULL),
  (7, '2024-05-20 08:30:00', '15900000003', '星星', '问七', '感谢反馈', '99', '8002'),
  (8, '2024-05-15 09:00:00', '18600000004', '过客', '问八', '收到', '02', '8001'),
  (9, '2024-05-05 10:00:00', '13800000002', '蜗牛', '问九', ' 好的 ', '02', '8003'),
  (10, '2024-05-25 10:00:00', '13800000001', '小鱼', '问十', char(9, 13, 10), NULL, NULL);
)sql";

std::string NullableText(const server::Statement& row, int column) {
  return row.IsNull(column) ? "<NULL>" : row.Text(column);
}

}  // namespace

void ServerFixture::SetUp() {
  savedShortDate_ = vcl::FormatSettings().ShortDateFormat;
  vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  store_ = server::Store::Open(":memory:", vcl::TDateTime::FromParts(2024, 6, 15));
  Exec(kFixture);
  server_ = std::make_unique<server::FeedbackServer>(*store_);
}

void ServerFixture::TearDown() { vcl::FormatSettings().ShortDateFormat = savedShortDate_; }

std::string ServerFixture::QueryText(const QueryValues& v) {
  const bool city = v.cityCode != "00";
  return std::string(v.phone.empty() ? "0" : "1") + "~" + v.phone + "~" + v.begin + " 00:00:00~" +
         v.end + " 23:59:59~" + (v.notReplied ? "1" : "0") + "~" + (v.staffNo.empty() ? "0" : "1") +
         "~" + v.staffNo + "~" + (city ? "1" : "0") + "~" + v.cityCode + "~" + v.worker + "~" +
         v.worker;
}

vcl::DataPacketPtr ServerFixture::Query(const std::string& parameters) {
  return server_->OpenByServerFlag(kWorker, "USER_IDEA_QUERY", parameters).AsPacket();
}

std::vector<std::int64_t> ServerFixture::QueryIds(const std::string& parameters) {
  return Ids(*Query(parameters));
}

void ServerFixture::Exec(const char* sql) { server::Execute(store_->Handle(), sql); }

ServerFixture::StoredReply ServerFixture::Stored(std::int64_t id) {
  server::Statement select(store_->Handle(),
                           "SELECT answ, cityid, staffno, answdate FROM user_idea WHERE id = :id");
  select.Bind(":id", id);
  StoredReply reply;
  if (select.Step()) {
    reply = {true, NullableText(select, 0), NullableText(select, 1), NullableText(select, 2),
             NullableText(select, 3)};
  }
  return reply;
}

std::vector<std::int64_t> Ids(const vcl::DataPacket& packet) {
  const std::size_t column = packet.ColumnIndex("id").value();
  std::vector<std::int64_t> ids;
  for (std::size_t row = 0; row < packet.RowCount(); ++row) {
    ids.push_back(static_cast<std::int64_t>(packet.Number(row, column)));
  }
  return ids;
}

std::string Cell(const vcl::DataPacket& packet, std::size_t row, const char* column) {
  return std::string(packet.Text(row, packet.ColumnIndex(column).value()));
}

}  // namespace server_test
