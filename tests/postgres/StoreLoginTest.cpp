// Who may open a session on a PostgreSQL store: the worker comes from the
// login through the store's map of roles, and every other start is refused
// with one message, before a session exists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

// A store with two operators who log in as roles of their own.
class StoreLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    first_ = server_.CreateRole("op_first", kPassword);
    second_ = server_.CreateRole("op_second", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", first_}, {"8002", "乙", "01", second_}};
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
  }

  std::string As(const std::string& role, const std::string& password = kPassword) const {
    // No password file: only the password given counts.
    return server_.Conninfo(database_.name, role, password) + " passfile=/dev/null";
  }

  // The session's worker, or the refusal's message.
  struct Start {
    std::optional<std::string> worker;
    std::string refusal;
  };
  static Start StartSession(const std::string& target, const std::optional<std::string>& worker) {
    try {
      const std::unique_ptr<server::Store> store = server::OpenStore(target);
      return {server::FeedbackServer(*store, worker).WorkerNo(), {}};
    } catch (const server::StoreError& error) {
      return {std::nullopt, error.what()};
    } catch (const server::LoginError& error) {
      return {std::nullopt, error.what()};
    }
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string first_, second_;
};

TEST_F(StoreLogin, MappedRoleGetsItsWorkerAndAgreeingWorkerIsAccepted) {
  EXPECT_EQ(StartSession(As(first_), std::nullopt).worker, "8001");
  EXPECT_EQ(StartSession(As(second_), std::nullopt).worker, "8002");
  EXPECT_EQ(StartSession(As(first_), "8001").worker, "8001");
}

TEST_F(StoreLogin, EveryOtherStartIsRefusedWithItsOwnMessage) {
  const std::string unmapped = server_.CreateRole("op_unmapped", kPassword);
  // An operator who left: the role keeps its rights, the map no longer has it.
  const std::string former = server_.CreateRole("op_former", kPassword);
  server_.Exec(database_.name, "SELECT useridea.add_login('" + former + "')");
  const TestDatabase bare = server_.CreateDatabase();
  const std::string bareRole = server_.CreateRole("op_bare", kPassword);

  struct Case {
    const char* what;
    std::function<std::string()> target;
    std::optional<std::string> worker;
    std::string message;        // the refusal contains it
    std::string notShown = {};  // and never shows this
  };
  const std::vector<Case> cases = {
      {"a worker other than the login's", [&] { return As(first_); }, "8002",
       "指定的工号“8002”与登录身份的工号 8001 不一致"},
      {"a worker the store does not know", [&] { return As(first_); }, "9999",
       "与登录身份的工号 8001 不一致"},
      {"a role without rights on the database", [&] { return As(unmapped); }, std::nullopt,
       "数据库角色“" + unmapped + "”没有连接此数据库的权限，不是用户心语的操作员"},
      {"a role not in the map", [&] { return As(former); }, std::nullopt,
       "数据库角色“" + former + "”没有对应的工号"},
      {"a wrong password", [&] { return As(first_, "wrong"); }, std::nullopt, "用户名或密码不正确"},
      {"no password", [&] { return As(first_, ""); }, std::nullopt, "用户名或密码不正确"},
      {"an unreachable server",
       [] { return std::string("postgresql://op:secret-pw@/useridea?host=/tmp/no-such-server"); },
       std::nullopt, "无法连接数据库服务器“op@/tmp/no-such-server:5432/useridea”", "secret-pw"},
      {"a database that does not exist", [&] { return server_.Conninfo("no_such_database_here"); },
       std::nullopt, "数据库或用户不存在"},
      {"a database without the schema",
       [&] { return server_.Conninfo(bare.name, bareRole, kPassword) + " passfile=/dev/null"; },
       std::nullopt, "数据库中没有用户心语的库结构，请先由管理员运行 workstation --init-store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Start start = StartSession(c.target(), c.worker);
    EXPECT_FALSE(start.worker) << "started as " << start.worker.value_or("");
    EXPECT_NE(start.refusal.find(c.message), std::string::npos) << start.refusal;
    if (!c.notShown.empty()) {
      EXPECT_EQ(start.refusal.find(c.notShown), std::string::npos) << start.refusal;
    }
  }
}

}  // namespace
}  // namespace postgres_test
