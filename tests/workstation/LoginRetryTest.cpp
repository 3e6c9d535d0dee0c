// The workstation's start on a PostgreSQL store whose operator logs in with
// a password typed into the login dialog (a script here): a wrong password
// is asked again, up to three in all; a cancelled dialog ends the start
// without a refusal; every other refusal ends it at once.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "workstation/LoginDialog.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

// The operator at the login dialog: types each answer in turn, nullopt
// being Cancel.
struct Operator {
  std::deque<std::optional<std::string>> answers;
  std::vector<QString> retries = {};  // why each ask was made: empty at the first

  workstation::LoginPrompt Prompt() {
    return [this](const std::string& /*server*/, const QString& retry) {
      retries.push_back(retry);
      if (answers.empty()) {
        ADD_FAILURE() << "asked once more than the operator answers";
        return std::optional<std::string>();
      }
      std::optional<std::string> answer = answers.front();
      answers.pop_front();
      return answer;
    };
  }
};

class LoginRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    role_ = server_.CreateRole("op_login", kPassword);
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", role_}};
    server::InitializeStore(database_.conninfo, {})->Seed(seed);
  }

  // The target names the role and no password (nor a password file), so
  // the server's demand for one goes to the login dialog.
  std::string Target(const std::string& role, const std::string& password = "") const {
    return server_.Conninfo(database_.name, role, password) + " passfile=/dev/null";
  }

  // Starts the workstation; the worker it runs for, or what ended the start.
  struct Start {
    std::optional<QString> worker;
    std::string refusal;
    bool cancelled = false;
  };
  static Start StartAs(const std::string& target, Operator& person) {
    workstation::Options options;
    options.databasePath = QString::fromStdString(target);
    try {
      workstation::Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"),
                                    person.Prompt());
      return {host.Session().WorkerNo(), {}, false};
    } catch (const workstation::LoginCancelled&) {
      return {std::nullopt, {}, true};
    } catch (const std::exception& error) {
      return {std::nullopt, error.what(), false};
    }
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string role_;
};

TEST_F(LoginRetryTest, AWrongPasswordIsAskedAgainAndTheRightOneStarts) {
  Operator person{{"wrong", "also wrong", kPassword}};
  const Start start = StartAs(Target(role_), person);
  EXPECT_EQ(start.worker, QStringLiteral("8001")) << start.refusal;
  ASSERT_EQ(person.retries.size(), 3u);
  EXPECT_TRUE(person.retries[0].isEmpty()) << "the first ask gives no reason";
  EXPECT_EQ(person.retries[1], QStringLiteral("密码不正确，请重新输入（还可输入 2 次）。"));
  EXPECT_EQ(person.retries[2], QStringLiteral("密码不正确，请重新输入（还可输入 1 次）。"));
}

TEST_F(LoginRetryTest, TheThirdWrongPasswordRefusesTheStart) {
  Operator person{{"wrong", "wrong", "wrong", kPassword}};
  const Start start = StartAs(Target(role_), person);
  EXPECT_FALSE(start.worker);
  EXPECT_FALSE(start.cancelled);
  EXPECT_NE(start.refusal.find("数据库登录失败：用户名或密码不正确"), std::string::npos)
      << start.refusal;
  EXPECT_EQ(person.retries.size(), 3u) << "asked a fourth time";
}

TEST_F(LoginRetryTest, CancelEndsTheStartWithoutARefusal) {
  for (const std::size_t wrongFirst : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << wrongFirst << " wrong passwords before Cancel");
    Operator person;
    person.answers.assign(wrongFirst, std::optional<std::string>("wrong"));
    person.answers.emplace_back(std::nullopt);
    const Start start = StartAs(Target(role_), person);
    EXPECT_TRUE(start.cancelled) << start.refusal;
    EXPECT_FALSE(start.worker);
    EXPECT_EQ(person.retries.size(), wrongFirst + 1);
  }
}

TEST_F(LoginRetryTest, RefusalsOfWhatTheOperatorDidNotTypeAreNotAskedAgain) {
  // A password in the target is the target's: the dialog is never asked.
  Operator inTarget;
  const Start wrongTarget = StartAs(Target(role_, "wrong"), inTarget);
  EXPECT_NE(wrongTarget.refusal.find("用户名或密码不正确"), std::string::npos)
      << wrongTarget.refusal;
  EXPECT_TRUE(inTarget.retries.empty());

  // The right password of a role that is no operator: its refusal stands.
  const std::string stranger = server_.CreateRole("op_stranger", kPassword);
  Operator typed{{kPassword, kPassword}};
  const Start notOperator = StartAs(Target(stranger), typed);
  EXPECT_NE(notOperator.refusal.find("不是用户心语的操作员"), std::string::npos)
      << notOperator.refusal;
  EXPECT_EQ(typed.retries.size(), 1u);
}

}  // namespace
}  // namespace postgres_test
