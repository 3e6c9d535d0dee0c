// The workstation's start on a PostgreSQL store whose operator logs in with
// a password typed into the login dialog (a script here): a wrong password
// is asked again, up to three in all; a cancelled dialog ends the start
// without a refusal; every other refusal ends it at once. Each refusal is
// told in Chinese, and the server's own words go to the request trace only.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/RequestProtocol.h"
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
  static Start StartAs(const std::string& target, Operator& person, bool trace = false) {
    workstation::Options options;
    options.databasePath = QString::fromStdString(target);
    options.trace = trace;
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

// The request trace while it lives: every line of "workstation.requests",
// from whichever thread logs it. The trace is off again afterwards.
class TraceRecorder {
 public:
  TraceRecorder() {
    Current() = this;
    previous_ = qInstallMessageHandler(&TraceRecorder::Record);
  }
  ~TraceRecorder() {
    qInstallMessageHandler(previous_);
    Current() = nullptr;
    QLoggingCategory::setFilterRules(QString());
  }
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::string Text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  static TraceRecorder*& Current() {
    static TraceRecorder* current = nullptr;
    return current;
  }
  static void Record(QtMsgType /*type*/, const QMessageLogContext& context, const QString& line) {
    TraceRecorder* recorder = Current();
    if (recorder == nullptr || qstrcmp(context.category, "workstation.requests") != 0) return;
    const std::lock_guard lock(recorder->mutex_);
    recorder->text_ += line.toStdString() + "\n";
  }

  QtMessageHandler previous_ = nullptr;
  std::mutex mutex_;
  std::string text_;
};

// libpq's and the server's words, which the operator is never shown.
bool HoldsServerText(const std::string& text) {
  for (const char* word :
       {"FATAL", "ERROR", "connection to server", "socket", "failed:", "server closed"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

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

// Whatever ends the start, the operator reads what happened and what to do
// in Chinese; with --trace the trace has the server's own words, and no
// password the operator typed is in either.
TEST_F(LoginRetryTest, EachRefusalIsToldInChineseAndTheServersWordsOnlyInTheTrace) {
  const std::string nologin = server_.CreateRole("op_nologin", kPassword);
  server_.Exec("postgres", "ALTER ROLE " + nologin + " NOLOGIN");
  struct Case {
    const char* what;
    std::string target;
    std::deque<std::optional<std::string>> typed;
    std::string told;    // the refusal holds it
    std::string server;  // the trace holds it, the refusal not
  };
  const std::vector<Case> cases = {
      {"three wrong passwords",
       Target(role_),
       {"typed-secret-1", "typed-secret-2", "typed-secret-3"},
       "数据库登录失败：用户名或密码不正确。",
       "password authentication failed for user"},
      {"a role that may not log in",
       Target(nologin),
       {kPassword},
       "这样登录（该角色不可登录",
       "is not permitted to log in"},
      {"no such database",
       server_.Conninfo("no_such_database"),
       {},
       "数据库或用户不存在",
       "database \"no_such_database\" does not exist"},
      {"no server at the address",
       "host=/tmp/no-such-server dbname=x",
       {},
       "请检查服务器是否运行、地址是否正确",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Operator person{c.typed};
    TraceRecorder trace;
    const Start start = StartAs(c.target, person, true);
    const std::string traced = trace.Text();
    EXPECT_FALSE(start.worker);
    EXPECT_NE(start.refusal.find(c.told), std::string::npos) << start.refusal;
    EXPECT_FALSE(HoldsServerText(start.refusal)) << start.refusal;
    EXPECT_EQ(start.refusal.find(c.server), std::string::npos) << start.refusal;
    EXPECT_NE(traced.find(c.server), std::string::npos) << traced;
    for (const auto& password : c.typed) {
      EXPECT_EQ(start.refusal.find(*password), std::string::npos) << start.refusal;
      EXPECT_EQ(traced.find(*password), std::string::npos) << traced;
    }
  }
}

// A request whose store fails (its session gone, and the server refusing
// the role a new one): the module shows the Chinese message, and the trace
// has the server's words.
TEST_F(LoginRetryTest, ARequestsStoreErrorIsToldInChineseAndTheServersWordsOnlyInTheTrace) {
  Operator person{{kPassword}};
  TraceRecorder trace;
  workstation::Options options;
  options.databasePath = QString::fromStdString(Target(role_));
  options.trace = true;
  workstation::Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"),
                                person.Prompt());
  server_.Exec("postgres", "ALTER ROLE " + role_ + " NOLOGIN");
  server_.Exec("postgres",
               "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = '" +
                   role_ + "'");
  std::string refusal;
  try {
    host.Session().OpenByServerFlag(std::string(protocol::kCityQueryFlag), "", 1, -1);
  } catch (const std::exception& error) {
    refusal = error.what();
  }
  const std::string traced = trace.Text();
  EXPECT_NE(refusal.find("不允许角色“" + role_ + "”这样登录"), std::string::npos) << refusal;
  EXPECT_FALSE(HoldsServerText(refusal)) << refusal;
  EXPECT_NE(traced.find("is not permitted to log in"), std::string::npos) << traced;
  EXPECT_EQ(traced.find(kPassword), std::string::npos) << traced;
}

}  // namespace
}  // namespace postgres_test
