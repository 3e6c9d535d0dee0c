#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "server/FeedbackServer.h"
#include "tests/server/StoreUnderTest.h"

namespace server_test {

// The worker number of the session the fixture's requests come from.
inline constexpr const char* kWorker = "8001";

// A store of the kind under test holding a small known set:
//
//   regions      01 甲市, 02 乙市, 13 丙市, 99 省公司
//   operators    8001, 8002, 8003
//   subscribers  13800000001 (home 01, profile), 13800000002 (home 02, profile),
//                15900000003 (home 13, no profile); 18600000004 is no subscriber
//
//   id  logdate              callerno     answ        cityid staffno
//    1  2024-05-01 00:00:00  13800000001  NULL
//    2  2024-05-31 23:59:59  13800000001  "已处理"    01     8001
//    3  2024-04-30 23:59:59  13800000001  NULL
//    4  2024-06-01 00:00:00  13800000002  NULL
//    5  2024-05-10 12:00:00  13800000002  ""
//    6  2024-05-10 12:00:00  15900000003  "   "
//    7  2024-05-20 08:30:00  15900000003  "感谢反馈"  99     8002
//    8  2024-05-15 09:00:00  18600000004  "收到"      02     8001
//    9  2024-05-05 10:00:00  13800000002  " 好的 "    02     8003
//   10  2024-05-25 10:00:00  13800000001  "\t\r\n"
//
// `server_` is operator 8001's session, which has listed every entry, as the
// module lists them before any reply or delete. Dates in requests use the
// short-date setting "yyyy-MM-dd".
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The eleven query values with the given filters, as the module sends them.
  struct QueryValues {
    std::string phone{};  // empty: no phone filter
    std::string begin = "2024-05-01";
    std::string end = "2024-05-31";
    bool notReplied = false;
    std::string staffNo{};  // empty: no staff filter
    std::string cityCode = "00";
    std::string worker = kWorker;
  };
  static std::string QueryText(const QueryValues& values);
  // Every entry of the fixture's months.
  static std::string QueryAllText(const std::string& worker = kWorker);

  vcl::DataPacketPtr Query(const std::string& parameters);
  std::vector<std::int64_t> QueryIds(const std::string& parameters);

  // Another operator's session on the same store, on a connection of its own;
  // it has listed every entry.
  struct Session {
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::FeedbackServer> server;
  };
  Session OpenSession(const std::string& workerNo);

  // The reply columns of entry `id` as the store holds them; "<NULL>" for NULL.
  struct StoredReply {
    bool exists = false;
    std::string answ, cityid, staffno;
    std::optional<vcl::TDateTime> answdate;
  };
  StoredReply Stored(std::int64_t id);

  server::StoreAdministration& Administration() { return store_->Administration(); }

  std::unique_ptr<StoreUnderTest> store_;
  Session session_;
  server::FeedbackServer* server_ = nullptr;  // session_'s

 private:
  std::string savedShortDate_;
};

// The `id` column of a feedback packet, row by row.
std::vector<std::int64_t> Ids(const vcl::DataPacket& packet);
// The text of a named column of one packet row.
std::string Cell(const vcl::DataPacket& packet, std::size_t row, std::string_view column);

}  // namespace server_test
