#include <gtest/gtest.h>

#include <functional>

#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using RequestRefusal = ServerFixture;

void ExpectRefused(const std::function<void()>& request, const std::string& message,
                   const char* what) {
  try {
    request();
    ADD_FAILURE() << "accepted: " << what;
  } catch (const server::RequestError& e) {
    EXPECT_EQ(std::string(e.what()), message) << what;
  }
}

TEST_F(RequestRefusal, UnknownWorkersAreRefusedOnEveryRequest) {
  server::FeedbackServer& server = *server_;
  for (const std::string worker : {"9999", "", "8001 ", "8001' OR '1'='1"}) {
    const std::string query = QueryText({.worker = worker});
    const struct {
      const char* what;
      std::function<void()> request;
    } requests[] = {
        {"query", [&] { server.OpenByServerFlag(worker, "USER_IDEA_QUERY", query); }},
        {"regions", [&] { server.OpenByServerFlag(worker, "USER_IDEA_CITY_QUERY", ""); }},
        {"update",
         [&] { server.UpdateByServerFlag(worker, "USER_IDEA_UPDATE", "好~01~" + worker + "~1"); }},
        {"delete", [&] { server.UpdateByServerFlag(worker, "USER_IDEA_DELETE", "1"); }},
        {"profile",
         [&] { server.SPShouLi(worker, "ZEBSC_BOSS", "20027", "13800000001~" + worker); }},
        {"work order",
         [&] {
           server.RecordWorkOrder({worker, "13800000001", "问一", {}, "2024-06-01 10:00:00"});
         }},
        {"unknown flag", [&] { server.OpenByServerFlag(worker, "NO_SUCH_FLAG", ""); }},
    };
    for (const auto& r : requests) {
      ExpectRefused(r.request, "工号 " + worker + " 无权访问", r.what);
    }
    EXPECT_FALSE(server.IsKnownWorker(worker)) << worker;
  }
  EXPECT_EQ(Stored(1).answ, "<NULL>");
  EXPECT_TRUE(Stored(1).exists);
  EXPECT_TRUE(server.WorkOrders().empty());
}

TEST_F(RequestRefusal, KnownWorkersAreTheStoresOperators) {
  for (const char* worker : {"8001", "8002", "8003"}) {
    EXPECT_TRUE(server_->IsKnownWorker(worker)) << worker;
  }
  Exec("DELETE FROM operators WHERE staffno = '8001'");
  EXPECT_FALSE(server_->IsKnownWorker("8001"));
}

TEST_F(RequestRefusal, UnknownFlagsAreNamed) {
  const struct {
    bool update;
    const char* flag;
    const char* message;
  } cases[] = {
      {false, "USER_IDEA_QUERYX", "查询请求不支持服务标志“USER_IDEA_QUERYX”"},
      {false, "user_idea_query", "查询请求不支持服务标志“user_idea_query”"},
      {false, "", "查询请求不支持服务标志“”"},
      {false, "USER_IDEA_UPDATE", "查询请求不支持服务标志“USER_IDEA_UPDATE”"},
      {false, "USER_IDEA_DELETE", "查询请求不支持服务标志“USER_IDEA_DELETE”"},
      {true, "USER_IDEA_QUERY", "更新请求不支持服务标志“USER_IDEA_QUERY”"},
      {true, "USER_IDEA_CITY_QUERY", "更新请求不支持服务标志“USER_IDEA_CITY_QUERY”"},
      {true, "USER_IDEA_REMOVE", "更新请求不支持服务标志“USER_IDEA_REMOVE”"},
  };
  for (const auto& c : cases) {
    ExpectRefused(
        [&] {
          if (c.update) {
            server_->UpdateByServerFlag(kWorker, c.flag, "1");
          } else {
            server_->OpenByServerFlag(kWorker, c.flag, "");
          }
        },
        c.message, c.flag);
  }
  EXPECT_TRUE(Stored(1).exists);
}

}  // namespace
}  // namespace server_test
