// A password in the store target of the workstation's command line is not
// readable in the process list (/proc/PID/cmdline is open to every user)
// while the workstation runs, and the login still uses it. Each run is held
// in the middle by a lock on the store's tables, so its process can be read.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/postgres/PostgresTestServer.h"
#include "tests/support/ProgramRun.h"

namespace postgres_test {
namespace {

// Spaces, "%" and "@" need percent-encoding in a URI, quotes in key=value.
constexpr const char* kPassword = "s3 cr%t@pw'x";

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string PercentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 15];
    }
  }
  return encoded;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The process's arguments as /proc shows them to anyone, NULs as spaces.
std::string CommandLineOf(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

class PasswordArgument : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    role_ = server_.CreateRole("op_pw", kPassword);
    ASSERT_TRUE(dir_.isValid());
    const ProgramRun init = RunProgram(QStringLiteral(WORKSTATION_EXECUTABLE),
                                       {"--init-store", Q(database_.conninfo), "--demo-data",
                                        "--add-operator", Q(role_ + "=8010,王五,01")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  }

  // The role's URI to the test database, the password in it.
  std::string Uri(const std::string& role, const std::string& extra) const {
    return "postgresql://" + PercentEncoded(role) + ":" + PercentEncoded(kPassword) + "@" +
           PercentEncoded(Environment("USERIDEA_TEST_PGHOST")) + ":" +
           Environment("USERIDEA_TEST_PGPORT") + "/" + PercentEncoded(database_.name) +
           "?passfile=%2Fdev%2Fnull&" + extra;
  }

  // Whether a session named `application` waits for a lock, within a minute.
  bool WaitsForLock(PGconn* watcher, const std::string& application) {
    const char* values[] = {application.c_str()};
    for (int i = 0; i < 3000; ++i) {
      const std::unique_ptr<PGresult, decltype(&PQclear)> result(
          PQexecParams(watcher,
                       "SELECT 1 FROM pg_stat_activity WHERE application_name = $1 "
                       "AND wait_event_type = 'Lock'",
                       1, nullptr, values, nullptr, nullptr, 0),
          &PQclear);
      if (PQntuples(result.get()) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  PostgresTestServer server_;
  TestDatabase database_;
  std::string role_;
  QTemporaryDir dir_;
};

TEST_F(PasswordArgument, IsNotInTheProcessListWhileTheWorkstationRuns) {
  struct Case {
    std::string what;
    std::function<QStringList(const std::string& application)> arguments;
    std::string shown;  // what the arguments still show of the target
  };
  const std::string superuser = server_.Superuser();
  const std::vector<Case> cases = {
      {"a URI, the window",
       [&](const std::string& app) {
         return QStringList{"--database", Q(Uri(role_, "application_name=" + app)), "--screenshot",
                            dir_.filePath(QStringLiteral("shot.png"))};
       },
       "user=" + role_},
      {"a key=value string after --database=, an administrator's command",
       [&](const std::string& app) {
         return QStringList{
             "--list-deleted",
             Q("--database=" + server_.Conninfo(database_.name, superuser, kPassword) +
               " passfile=/dev/null application_name=" + app)};
       },
       "--database=user=" + superuser},
      {"a URI of --init-store",
       [&](const std::string& app) {
         return QStringList{"--init-store", Q(Uri(superuser, "application_name=" + app))};
       },
       "user=" + superuser},
  };
  Connection watcher = Connect(database_.conninfo);
  ASSERT_EQ(PQstatus(watcher.get()), CONNECTION_OK);
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string application = "pwtest" + std::to_string(++run);
    // Every table of the store, locked until the command line has been read.
    Connection locker = Connect(database_.conninfo);
    ASSERT_EQ(PQstatus(locker.get()), CONNECTION_OK);
    PQclear(PQexec(locker.get(), "BEGIN"));
    const std::unique_ptr<PGresult, decltype(&PQclear)> locked(
        PQexec(locker.get(),
               "DO $$ DECLARE t record; BEGIN FOR t IN SELECT schemaname, tablename FROM pg_tables "
               "WHERE schemaname NOT IN ('pg_catalog', 'information_schema') LOOP "
               "EXECUTE format('LOCK TABLE %I.%I IN ACCESS EXCLUSIVE MODE', t.schemaname, "
               "t.tablename); END LOOP; END $$"),
        &PQclear);
    ASSERT_EQ(PQresultStatus(locked.get()), PGRES_COMMAND_OK) << PQerrorMessage(locker.get());

    QProcess workstation;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.remove(QStringLiteral("PGPASSWORD"));
    workstation.setProcessEnvironment(environment);
    workstation.start(QStringLiteral(WORKSTATION_EXECUTABLE), c.arguments(application));
    ASSERT_TRUE(workstation.waitForStarted());
    const bool waiting = WaitsForLock(watcher.get(), application);
    const std::string commandLine = CommandLineOf(workstation.processId());
    PQclear(PQexec(locker.get(), "ROLLBACK"));
    const bool finished = workstation.waitForFinished(60'000);
    if (!finished) workstation.kill();
    const std::string errors = workstation.readAllStandardError().toStdString();
    ASSERT_TRUE(waiting) << "the workstation never reached the store: " << errors;

    EXPECT_EQ(commandLine.find(kPassword), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find(PercentEncoded(kPassword)), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("s3"), std::string::npos) << commandLine;
    EXPECT_NE(commandLine.find(c.shown), std::string::npos) << commandLine;
    // The operator's login took the password from where it went (the
    // superuser, who owns the schema for the administrator's commands, is
    // trusted without one).
    EXPECT_TRUE(finished);
    EXPECT_EQ(workstation.exitCode(), 0) << errors;
    EXPECT_EQ(errors.find("s3"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace postgres_test
