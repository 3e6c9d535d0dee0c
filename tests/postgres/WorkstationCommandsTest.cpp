// The workstation executable on a PostgreSQL store: the administrator's
// commands end to end, and the starts it refuses before any window opens.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/postgres/PostgresSchema.h"
#include "server/store/OpenStore.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"
#include "tests/support/FeedbackRequests.h"
#include "tests/support/ProgramRun.h"

namespace postgres_test {
namespace {

constexpr const char* kPassword = "operator-pw";

// fromStdString reads the bytes as UTF-8, which keeps the Chinese operator names intact on their
// way to the program's arguments.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Qt's own warnings about the session (no runtime directory) are kept out of
// what the workstation prints.
ProgramRun Workstation(const QStringList& arguments) {
  // Being static, the directory is made on the first run, shared by the later ones and removed
  // when the test program exits, so no child process loses it while running.
  static const QTemporaryDir runtime;
  return RunProgram(QStringLiteral(WORKSTATION_EXECUTABLE), arguments,
                    {QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()});
}

// Each test gets a fixture object of its own, and with it a newly created database that holds no
// store until the test runs --init-store on database_.conninfo. That connection string stands for
// the administrator; As() builds the strings for other roles.
class WorkstationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = server_.CreateDatabase();
    ASSERT_TRUE(dir_.isValid());
  }

  // With passfile=/dev/null libpq can't fall back on a password file of the user running the
  // tests, so a wrong password really fails.
  std::string As(const std::string& role, const std::string& password = kPassword) const {
    return server_.Conninfo(database_.name, role, password) + " passfile=/dev/null";
  }

  std::string AsSuperuser(const std::string& sql) {
    Connection admin = Connect(database_.conninfo);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(admin.get(), sql.c_str()),
                                                         &PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(admin.get());
    return PQntuples(result.get()) == 1 && !PQgetisnull(result.get(), 0, 0)
               ? PQgetvalue(result.get(), 0, 0)
               : "<none>";
  }

  // Initialises the store with the demo data and operator 8010 on `role`.
  void InitWithOperator(const std::string& role) {
    const ProgramRun init = Workstation({"--init-store", Q(database_.conninfo), "--demo-data",
                                         "--add-operator", Q(role + "=8010,王五,01")});
    // ASSERT_EQ leaves only this helper: after a failed initialisation the calling test still goes
    // on, and its later checks fail as well.
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  }

  // Members are destroyed in reverse order, so the server, declared first, outlives the database
  // taken from it.
  PostgresTestServer server_;
  TestDatabase database_;
  QTemporaryDir dir_;
};

// Follows one entry through its whole life: imported, deleted by an operator, listed and restored
// by the administrator. Each step relies on the state the one before it left, so the order
// matters.
TEST_F(WorkstationCommands, InitDeleteListAndRestore) {
  const std::string role = server_.CreateRole("op_ws", kPassword);
  // Only a name is taken here, no role is created: --add-operator has to make the missing role
  // itself. Its argument also covers the short form, role=worker without a name and region.
  const std::string created = server_.NewRoleName("op_ws_new");
  const ProgramRun init =
      Workstation({"--init-store", Q(database_.conninfo), "--demo-data", "--add-operator",
                   Q(role + "=8010,王五,01"), "--add-operator", Q(created + "=8011")});
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  EXPECT_TRUE(init.err.isEmpty()) << init.err.toStdString();
  for (const QString& line :
       {QStringLiteral("用户心语库已就绪"), QStringLiteral("已导入演示数据"),
        QStringLiteral("已添加操作员：工号 8010，数据库角色“%1”").arg(Q(role)),
        QStringLiteral("已添加操作员：工号 8011，数据库角色“%1”").arg(Q(created))}) {
    EXPECT_TRUE(init.out.contains(line)) << init.out.toStdString();
  }
  // The missing role was made, able to log in, with no password.
  EXPECT_EQ(AsSuperuser("SELECT rolcanlogin::text || ' ' || (rolpassword IS NULL)::text "
                        "FROM pg_authid WHERE rolname = '" +
                        created + "'"),
            "true true");
  EXPECT_EQ(
      AsSuperuser("SELECT staffno FROM useridea.operator_logins WHERE login = '" + created + "'"),
      "8011");
  // The count is kept as text and compared again after the restore and after the second
  // initialisation. It must not be zero, as the test needs an entry to delete.
  const std::string entries = AsSuperuser("SELECT count(*) FROM useridea.user_idea");
  ASSERT_NE(entries, "0");

  // Operator 8010 deletes the newest entry in a session of its own.
  const std::string id =
      AsSuperuser("SELECT id FROM useridea.user_idea ORDER BY logdate DESC, id LIMIT 1");
  {
    // The block ends the operator's session before the administrator's commands run. No worker is
    // passed, so 8010 can only come from the login's row in the map.
    const std::unique_ptr<server::Store> store = server::OpenStore(As(role));
    server::FeedbackServer session(*store, std::nullopt);
    ASSERT_EQ(session.WorkerNo(), "8010");
    // A delete is made on the version the session has listed, so the query has to come first.
    session.OpenByServerFlag(std::string(protocol::kQueryFlag),
                             feedback_requests::QueryAll("8010"));
    session.UpdateByServerFlag(std::string(protocol::kDeleteFlag),
                               feedback_requests::Delete(std::stoll(id)));
  }

  const ProgramRun listed = Workstation({"--list-deleted", "--database", Q(database_.conninfo)});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  // trimmed() drops the last line break, which would otherwise yield an empty extra element. The 2
  // lines are the header and the one deleted entry.
  const QStringList lines = listed.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("编号\t手机号码\t删除工号")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(Q(id) + QLatin1Char('\t'))) << lines[1].toStdString();
  // section() counts fields from 0, so 2 to 2 is the third field, the one the header calls 删除工号.
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 2, 2), QStringLiteral("8010"));

  // An operator's login may not read the archive.
  const ProgramRun asOperator = Workstation({"--list-deleted", "--database", Q(As(role))});
  EXPECT_EQ(asOperator.exitCode, 1);
  EXPECT_TRUE(asOperator.err.contains(QStringLiteral("当前登录没有这项权限")))
      << asOperator.err.toStdString();

  const ProgramRun restored =
      Workstation({"--restore-entry", Q(id), "--database", Q(database_.conninfo)});
  ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
  EXPECT_TRUE(restored.out.contains(QStringLiteral("已从已删除的留言中恢复编号 %1").arg(Q(id))))
      << restored.out.toStdString();
  // The total alone would not show which entry came back, so the next check looks for the same id,
  // present exactly once.
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea"), entries);
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea WHERE id = " + id), "1");

  // Having nothing to list is no failure: the exit code stays 0 and a sentence replaces the table.
  // Restoring the same id a second time, in contrast, is an error with exit code 1.
  const ProgramRun empty = Workstation({"--list-deleted", "--database", Q(database_.conninfo)});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out.trimmed(), QStringLiteral("没有已删除的留言。"));
  const ProgramRun again =
      Workstation({"--restore-entry", Q(id), "--database", Q(database_.conninfo)});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("已删除的留言中没有编号 %1").arg(Q(id))))
      << again.err.toStdString();

  // Initialising again changes nothing, demo data included.
  const ProgramRun reinit = Workstation({"--init-store", Q(database_.conninfo), "--demo-data"});
  EXPECT_EQ(reinit.exitCode, 0) << reinit.err.toStdString();
  EXPECT_TRUE(reinit.out.contains(QStringLiteral("库中已有留言，未导入演示数据")))
      << reinit.out.toStdString();
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea"), entries);

  // The operator's workstation starts on its login.
  const QString shot = dir_.filePath(QStringLiteral("operator.png"));
  // With --screenshot the program writes a picture of its window and exits, so the run ends
  // without a user. size() is 0 for a missing file too, so one check covers both a missing and an
  // empty picture.
  const ProgramRun start = Workstation({"--database", Q(As(role)), "--screenshot", shot});
  EXPECT_EQ(start.exitCode, 0) << start.err.toStdString();
  EXPECT_TRUE(QFileInfo(shot).size() > 0);
}

// The line of `pid` in a listing of sessions; empty when there is none.
QStringList LineOf(const QString& listing, const std::string& pid) {
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // The whole first field is compared, so process 12 is not taken for 123. value(0) gives an
    // empty string where an index out of range would fail.
    if (fields.value(0) == Q(pid)) return fields;
  }
  return {};
}

// Two sessions hold locks in the store's database and a third sits in another database. The
// listing must show the first two only, and --end-session must refuse the third, end the
// operator's and leave the DBA's alone.
TEST_F(WorkstationCommands, ListsTheSessionsHoldingLocksAndEndsOne) {
  const std::string role = server_.CreateRole("op_ws", kPassword);
  InitWithOperator(role);
  // Ordering by id after logdate makes the order unambiguous, so OFFSET 1 below surely gives a
  // different entry. The operator and the DBA each lock one of the two; on the same row the second
  // would wait for the first.
  const std::string first =
      AsSuperuser("SELECT id FROM useridea.user_idea ORDER BY logdate DESC, id LIMIT 1");
  const std::string second =
      AsSuperuser("SELECT id FROM useridea.user_idea ORDER BY logdate DESC, id OFFSET 1 LIMIT 1");
  const std::string version =
      AsSuperuser("SELECT version FROM useridea.user_idea WHERE id = " + first);
  const std::string stored =
      "SELECT coalesce(answ, '<NULL>') || '/' || version "
      "FROM useridea.user_idea WHERE id = " +
      first;
  const std::string before = AsSuperuser(stored);

  // Operator 8010's reply left uncommitted, and a DBA's row lock.
  const Connection op = Connect(As(role));
  ASSERT_EQ(PQstatus(op.get()), CONNECTION_OK) << PQerrorMessage(op.get());
  // Without an explicit transaction the reply would be committed at once and its locks released
  // before the listing runs.
  Sql(op.get(), "BEGIN");
  Sql(op.get(), "SELECT r_outcome FROM useridea.reply_to_entry(" + first + ", " + version +
                    ", '未提交的回复', '01')");
  // The process number is asked for on the same connection, since each connection has a server
  // process of its own.
  const std::string opPid = Sql(op.get(), "SELECT pg_backend_pid()");
  const Connection dba = Connect(database_.conninfo);
  Sql(dba.get(), "BEGIN");
  // FOR UPDATE locks the row and takes RowShareLock on its table, the mode expected in the DBA's
  // line below.
  Sql(dba.get(), "SELECT id FROM useridea.user_idea WHERE id = " + second + " FOR UPDATE");
  const std::string dbaPid = Sql(dba.get(), "SELECT pg_backend_pid()");
  // A session of another database is none of this store's.
  const Connection elsewhere = Connect(server_.Conninfo("postgres"));
  const std::string otherPid = Sql(elsewhere.get(), "SELECT pg_backend_pid()");

  const ProgramRun listed = Workstation({"--list-locks", "--database", Q(database_.conninfo)});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  EXPECT_TRUE(listed.out.startsWith(QStringLiteral("进程\t角色\t工号\t事务开始时间\t状态")))
      << listed.out.toStdString();
  // Two line breaks in the trimmed text mean three lines: the header and one for each session
  // holding locks. The session in the other database and the one doing the listing add none.
  EXPECT_EQ(listed.out.trimmed().count(QLatin1Char('\n')), 2) << listed.out.toStdString();
  const QStringList opLine = LineOf(listed.out.trimmed(), opPid);
  // The size is asserted before the fields are read, as indexing a shorter list would be out of
  // range.
  ASSERT_EQ(opLine.size(), 7) << listed.out.toStdString();
  EXPECT_EQ(opLine[1], Q(role));
  EXPECT_EQ(opLine[2], QStringLiteral("8010"));
  // The test doesn't know the exact start of the transaction, so only the leading year is
  // compared.
  EXPECT_TRUE(opLine[3].startsWith(QString::number(QDate::currentDate().year())))
      << opLine[3].toStdString();
  EXPECT_EQ(opLine[4], QStringLiteral("idle in transaction"));
  // The lock mode on user_idea is left open here. For reply_history it is fixed, as writing rows
  // to a table takes RowExclusiveLock.
  EXPECT_TRUE(opLine[5].contains(QStringLiteral("user_idea ("))) << opLine[5].toStdString();
  EXPECT_TRUE(opLine[5].contains(QStringLiteral("reply_history (RowExclusiveLock)")))
      << opLine[5].toStdString();
  // The last field names the entry whose row the session has locked, which tells the administrator
  // what is being held up.
  EXPECT_EQ(opLine[6], Q(first));
  const QStringList dbaLine = LineOf(listed.out.trimmed(), dbaPid);
  ASSERT_EQ(dbaLine.size(), 7) << listed.out.toStdString();
  EXPECT_EQ(dbaLine[1], Q(server_.Superuser()));
  // The superuser has no row in the map of operators. The worker field stays empty but keeps its
  // place, so the line still has 7 fields.
  EXPECT_EQ(dbaLine[2], QString());
  EXPECT_EQ(dbaLine[5], QStringLiteral("user_idea (RowShareLock)"));
  EXPECT_EQ(dbaLine[6], Q(second));
  EXPECT_TRUE(LineOf(listed.out.trimmed(), otherPid).isEmpty());

  const ProgramRun refused =
      Workstation({"--end-session", Q(otherPid), "--database", Q(database_.conninfo)});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(
      refused.err.contains(QStringLiteral("进程 %1 不是此数据库的其他会话").arg(Q(otherPid))))
      << refused.err.toStdString();
  // A query that still gets its answer proves the refused command did not end the session before
  // reporting the error.
  EXPECT_EQ(Sql(elsewhere.get(), "SELECT 1"), "1") << "the other database's session lives on";

  const ProgramRun ended =
      Workstation({"--end-session", Q(opPid), "--database", Q(database_.conninfo)});
  ASSERT_EQ(ended.exitCode, 0) << ended.err.toStdString();
  EXPECT_EQ(
      ended.out.trimmed(),
      QStringLiteral("已结束进程 %1 的数据库会话（工号 8010，角色 %2），它未提交的改动已撤销。")
          .arg(Q(opPid), Q(role)));
  // libpq notices that the server has closed the connection only when it is next used. The query
  // is sent for that effect alone; its result is freed unread, and the status then turns to
  // CONNECTION_BAD.
  PQclear(PQexec(op.get(), "SELECT 1"));
  EXPECT_EQ(PQstatus(op.get()), CONNECTION_BAD) << "the operator's session is gone";
  // Answer and version both equal the values read before the reply, so ending the session rolled
  // the transaction back.
  EXPECT_EQ(AsSuperuser(stored), before) << "its reply was never committed";

  const ProgramRun after = Workstation({"--list-locks", "--database", Q(database_.conninfo)});
  ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
  // One line break is left: the header and the DBA's line. Ending one session doesn't touch the
  // other's locks.
  EXPECT_EQ(after.out.trimmed().count(QLatin1Char('\n')), 1) << after.out.toStdString();
  EXPECT_FALSE(LineOf(after.out.trimmed(), dbaPid).isEmpty());
  // The rollback releases the last locks, after which a sentence takes the place of the whole
  // table, header included.
  Sql(dba.get(), "ROLLBACK");
  const ProgramRun none = Workstation({"--list-locks", "--database", Q(database_.conninfo)});
  EXPECT_EQ(none.out.trimmed(), QStringLiteral("没有会话占用用户心语库的表。"));
}

// The database's owner who is no superuser, as the README's setup makes
// it: the sessions are listed, but what the server shows only to those
// with the right to see it is marked so, and ending a session names the
// right it takes.
TEST_F(WorkstationCommands, AnAdministratorWithoutServerRightsIsToldWhatItTakes) {
  const std::string admin = server_.CreateRole("ws_admin", kPassword);
  // Owning the database lets the role create the store's schema in it. Neither this nor CREATEROLE
  // shows it the activity of other roles' sessions or lets it end them.
  server_.Exec(database_.name, "ALTER ROLE " + admin + " CREATEROLE; ALTER DATABASE " +
                                   database_.name + " OWNER TO " + admin);
  const std::string role = server_.CreateRole("op_ws", kPassword);
  const ProgramRun init = Workstation(
      {"--init-store", Q(As(admin)), "--demo-data", "--add-operator", Q(role + "=8010,王五,01")});
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  const std::string id =
      AsSuperuser("SELECT id FROM useridea.user_idea ORDER BY logdate DESC, id LIMIT 1");
  // The version is written as 1 because nothing has changed the entry since the demo data was
  // imported. The outcome isn't checked here; the entry's id in the listing below shows that the
  // call locked the row.
  const Connection op = Connect(As(role));
  Sql(op.get(), "BEGIN");
  Sql(op.get(), "SELECT r_outcome FROM useridea.reply_to_entry(" + id + ", 1, '回复', '01')");
  const std::string opPid = Sql(op.get(), "SELECT pg_backend_pid()");

  const ProgramRun listed = Workstation({"--list-locks", "--database", Q(As(admin))});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  const QStringList line = LineOf(listed.out.trimmed(), opPid);
  ASSERT_EQ(line.size(), 7) << listed.out.toStdString();
  // Worker and entry are still shown. PostgreSQL hides the transaction's start and the state of
  // other roles' sessions from an ordinary role, so these two fields carry the marker instead of
  // looking empty.
  EXPECT_EQ(line[2], QStringLiteral("8010"));
  EXPECT_EQ(line[3], QStringLiteral("（无权查看）"));
  EXPECT_EQ(line[4], QStringLiteral("（无权查看）"));
  EXPECT_EQ(line[6], Q(id));

  const ProgramRun ended = Workstation({"--end-session", Q(opPid), "--database", Q(As(admin))});
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_TRUE(
      ended.err.contains(QStringLiteral("没有结束进程 %1（角色 %2）的权限").arg(Q(opPid), Q(role))))
      << ended.err.toStdString();
  // The message gives the statement to run with the administrator's own role filled in, not just
  // the name of the missing right.
  EXPECT_TRUE(ended.err.contains(QStringLiteral("GRANT pg_signal_backend TO %1").arg(Q(admin))))
      << ended.err.toStdString();
  // The answer comes from within the open transaction, so both the session and its uncommitted
  // reply are still there.
  EXPECT_EQ(Sql(op.get(), "SELECT 1"), "1") << "the session lives on";
  Sql(op.get(), "ROLLBACK");
}

TEST_F(WorkstationCommands, RestoresEveryEntryAWorkerDeletedAfterADryRun) {
  const std::string role = server_.CreateRole("op_ws", kPassword);
  InitWithOperator(role);
  const std::string entries = AsSuperuser("SELECT count(*) FROM useridea.user_idea");
  {
    const std::unique_ptr<server::Store> store = server::OpenStore(As(role));
    server::FeedbackServer session(*store, std::nullopt);
    session.OpenByServerFlag(std::string(protocol::kQueryFlag),
                             feedback_requests::QueryAll("8010"));
    // Each id is read from the entries still in the table, so the offsets skip over some. With
    // entries e0 to e4 in order, offset 0 takes e0, offset 1 of the remaining takes e2, and offset
    // 2 takes e4. The table therefore needs at least five entries.
    for (const char* offset : {"0", "1", "2"}) {
      const std::string id = AsSuperuser(
          std::string("SELECT id FROM useridea.user_idea ORDER BY logdate DESC, id OFFSET ") +
          offset + " LIMIT 1");
      session.UpdateByServerFlag(std::string(protocol::kDeleteFlag),
                                 feedback_requests::Delete(std::stoll(id)));
    }
  }
  // The dry run and the real run share these arguments, so both select the same entries. The start
  // date lies far before the deletions made above and excludes none of them.
  const QStringList restore = {"--restore-deleted",  "--deleted-by", "8010",
                               "--deleted-from",     "2000-01-01",   "--database",
                               Q(database_.conninfo)};
  const ProgramRun dry = Workstation(restore + QStringList{"--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
  QStringList lines = dry.out.trimmed().split(QLatin1Char('\n'));
  // Five lines are a header, the three entries and the closing sentence at index 4.
  ASSERT_EQ(lines.size(), 5) << dry.out.toStdString();
  EXPECT_EQ(lines[4], QStringLiteral("试运行：以上 3 条留言将被恢复，未作任何改动。"));
  // An archived entry counts as deleted while restored_at is null. The dry run must leave all 3
  // that way; the real run further down brings the number to 0.
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.deleted_entries WHERE restored_at IS NULL"),
            "3");

  // The operator is refused while there are still three entries to restore, so the failure can
  // only come from the missing right.
  const ProgramRun asOperator =
      Workstation({"--restore-deleted", "--deleted-by", "8010", "--database", Q(As(role))});
  EXPECT_EQ(asOperator.exitCode, 1);
  EXPECT_TRUE(asOperator.err.contains(QStringLiteral("当前登录没有这项权限")))
      << asOperator.err.toStdString();

  const ProgramRun done = Workstation(restore);
  ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
  lines = done.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5) << done.out.toStdString();
  EXPECT_EQ(lines[4], QStringLiteral("已恢复以上 3 条留言。"));
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.user_idea"), entries);
  EXPECT_EQ(AsSuperuser("SELECT count(*) FROM useridea.deleted_entries WHERE restored_at IS NULL"),
            "0");
}

// Each refused start must end with exit code 1 and one line on the error output, with nothing on
// the standard output and no window.
TEST_F(WorkstationCommands, RefusedStartsSayWhyAndOpenNoWindow) {
  const std::string role = server_.CreateRole("op_ws", kPassword);
  InitWithOperator(role);
  const std::string unmapped = server_.CreateRole("op_ws_unmapped", kPassword);
  // This database is never initialised, so it has no schema to find.
  const TestDatabase bare = server_.CreateDatabase();
  const TestDatabase newer = server_.CreateDatabase();
  server::InitializeStore(newer.conninfo, {});
  // Version 99 stands for a store made by a later program. The map and the rights are left as they
  // are; only the number is raised.
  server_.Exec(newer.name, "UPDATE useridea.schema_version SET version = 99");
  // The role gets its rights on this database too. Without them the start would be refused for the
  // missing rights and never reach the version check.
  server_.Exec(newer.name, "SELECT useridea.add_login('" + role + "')");

  struct Case {
    const char* what;
    QStringList arguments;
    QString message;
  };
  // Each message is only a part of the expected text, enough to tell the reasons apart. In the
  // first case the login belongs to 8010 while --worker asks for 8001.
  const std::vector<Case> cases = {
      {"a worker other than the login's",
       {"--database", Q(As(role)), "--worker", "8001"},
       "指定的工号“8001”与登录身份的工号 8010 不一致"},
      {"a role that is no operator", {"--database", Q(As(unmapped))}, "不是用户心语的操作员"},
      {"a wrong password", {"--database", Q(As(role, "wrong"))}, "用户名或密码不正确"},
      {"an unreachable server",
       {"--database", "postgresql:///useridea?host=/tmp/no-such-server"},
       "无法连接数据库服务器"},
      {"a database without the schema",
       {"--database", Q(server_.Conninfo(bare.name))},
       "数据库中没有用户心语的库结构"},
      {"a newer schema",
       {"--database", Q(server_.Conninfo(newer.name, role, kPassword) + " passfile=/dev/null")},
       QString::fromStdString("库结构版本为 99，本程序只支持版本 " +
                              std::to_string(server::postgres::kSchemaVersion))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shot = dir_.filePath(QStringLiteral("refused.png"));
    // A program that did start would write this picture, so its absence shows that no window was
    // opened. The cases share one file name, which works as long as none of them writes it.
    const ProgramRun run = Workstation(c.arguments + QStringList{"--screenshot", shot});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    // No line break in the trimmed text means a single line; that it isn't empty follows from the
    // check above.
    EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0)
        << "one message: " << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(shot)) << "a window was shown";
  }
  // After all the refusals the first database still accepts a connection and answers.
  EXPECT_EQ(AsSuperuser("SELECT 1"), "1");
}

}  // namespace
}  // namespace postgres_test
