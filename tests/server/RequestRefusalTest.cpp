#include <gtest/gtest.h>

#include <functional>

#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using RequestRefusal = ServerFixture;

void ExpectRefused(const std::function<void()>& request, const std::string& message,
                   const std::string& what) {
  try {
    request();
    ADD_FAILURE() << "accepted: " << what;
  } catch (const server::RequestError& e) {
    EXPECT_EQ(std::string(e.what()), message) << what;
  }
}

// The session's worker is fixed when it starts; a request that names another
// worker is refused, whatever the other worker is.
TEST_F(RequestRefusal, RequestsNamingAnotherWorkerAreRefused) {
  server::FeedbackServer& server = *server_;
  for (const std::string worker : {"8002", "9999", "", "8001 ", "8001' OR '1'='1"}) {
    const std::string message = "请求中的工号“" + worker + "”与当前登录工号“8001”不一致";
    const struct {
      const char* what;
      std::function<void()> request;
    } requests[] = {
        {"query",
         [&] { server.OpenByServerFlag("USER_IDEA_QUERY", QueryText({.worker = worker})); }},
        {"update",
         [&] { server.UpdateByServerFlag("USER_IDEA_UPDATE", "好~01~" + worker + "~1"); }},
        {"profile", [&] { server.SPShouLi("ZEBSC_BOSS", "20027", "13800000001~" + worker); }},
    };
    for (const auto& r : requests) ExpectRefused(r.request, message, r.what + (" " + worker));
  }
  EXPECT_EQ(Stored(1).answ, "<NULL>");
  EXPECT_TRUE(Stored(1).exists);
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
            server_->UpdateByServerFlag(c.flag, "1");
          } else {
            server_->OpenByServerFlag(c.flag, "");
          }
        },
        c.message, c.flag);
  }
  EXPECT_TRUE(Stored(1).exists);
}

// Refusals quote a value only as far as a short prefix, so a huge or binary
// value neither floods the message nor cuts it short.
TEST_F(RequestRefusal, RefusalsQuoteAShortPrefixOfTheValue) {
  using namespace std::string_literals;
  const std::string longWorker(5'000, '9');
  const struct {
    std::string parameters;
    std::string message;
  } cases[] = {
      {"好~01~" + longWorker + "~1",
       "请求中的工号“99999999999999999999999999999999…”与当前登录工号“8001”不一致"},
      {"好~01~80\00001~1"s, "请求中的工号“80\\x0001”与当前登录工号“8001”不一致"},
      {"好~01~8001~1\x01"
       "2",
       "用户心语编号“1\\x012”无效，应为整数"},
      {"好~01~8001~1" + std::string(10'000, ' '),
       "USER_IDEA_UPDATE 的参数过长（10013 字节），最多 8192 字节"},
  };
  for (const auto& c : cases) {
    ExpectRefused([&] { server_->UpdateByServerFlag("USER_IDEA_UPDATE", c.parameters); }, c.message,
                  c.message);
  }
  EXPECT_EQ(Stored(1).answ, "<NULL>");
}

}  // namespace
}  // namespace server_test
