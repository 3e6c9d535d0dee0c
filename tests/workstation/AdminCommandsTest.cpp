// The administrator's commands of the workstation: how the command line
// reads them, and the executable running them on a SQLite store, with the
// starts it refuses before any window opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/support/FeedbackRequests.h"
#include "tests/support/ProgramRun.h"
#include "workstation/Options.h"

namespace workstation {
namespace {

using Outcome = ParsedOptions::Outcome;
using Kind = AdminCommand::Kind;

// The expected pieces of one --add-operator value. A piece the command line leaves out is expected
// as the parser fills it in, which is not in each case an empty string.
struct OperatorText {
  std::string login, staffno, name, cityid;
};

// One command line and what the parser should make of it. The rows of the table fill this
// aggregate by position, so the order of the fields is binding: a new field belongs at the end
// with a default, or existing rows would put their values into the wrong fields. The defaults let
// a row stop after the last field it cares about.
struct AdminOptionsCase {
  const char* name;
  QStringList arguments;
  Outcome outcome;
  Kind kind = Kind::InitStore;
  QString target = {};
  bool demoData = false;
  std::vector<OperatorText> operators = {};
  std::int64_t entryId = 0;
  QString error = {};  // with Error: the message contains it
  // Filled as worker, from, to. The default is an empty filter, which is what commands other than
  // --restore-deleted are expected to carry.
  server::DeletedFilter deleted = {};
  bool dryRun = false;
  int pid = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be printed as a dump of its bytes.
void PrintTo(const AdminOptionsCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own; the whole input of a test is its parameter.
class AdminOptions : public ::testing::TestWithParam<AdminOptionsCase> {};

// Compares the parsed command field by field with the row. Fields a row does not mention are
// compared too, against their defaults, so an option that leaks into a command it does not belong
// to is noticed.
TEST_P(AdminOptions, ReadsTheCommand) {
  const AdminOptionsCase& expected = GetParam();
  // The parser expects a full argument list, so a program name goes in front of the options under
  // test.
  const ParsedOptions parsed = ParseOptions(QStringList{"workstation"} + expected.arguments);
  // Fatal, because the outcome decides which half of the result has a meaning: the message for an
  // error, the command otherwise.
  ASSERT_EQ(parsed.outcome, expected.outcome) << parsed.message.toStdString();
  // An error row ends here. Its kind and target are placeholders and are not compared.
  if (expected.outcome == Outcome::Error) {
    EXPECT_TRUE(parsed.message.contains(expected.error)) << parsed.message.toStdString();
    return;
  }
  const AdminCommand& command = parsed.admin;
  EXPECT_EQ(command.kind, expected.kind);
  EXPECT_EQ(command.target, expected.target);
  EXPECT_EQ(command.demoData, expected.demoData);
  EXPECT_EQ(command.entryId, expected.entryId);
  EXPECT_EQ(command.deleted.deletedBy, expected.deleted.deletedBy);
  EXPECT_EQ(command.deleted.from, expected.deleted.from);
  EXPECT_EQ(command.deleted.to, expected.deleted.to);
  EXPECT_EQ(command.dryRun, expected.dryRun);
  EXPECT_EQ(command.pid, expected.pid);
  // Fatal, because the loop below indexes the parsed operators by the expected count and would
  // read past the end of a shorter list.
  ASSERT_EQ(command.operators.size(), expected.operators.size());
  for (std::size_t i = 0; i < expected.operators.size(); ++i) {
    const server::SeedData::Operator& op = command.operators[i];
    EXPECT_EQ(op.login, expected.operators[i].login);
    EXPECT_EQ(op.staffno, expected.operators[i].staffno);
    EXPECT_EQ(op.name, expected.operators[i].name);
    EXPECT_EQ(op.cityid, expected.operators[i].cityid);
  }
}

// Rows expect this text back unchanged in the target, so the parser must hand a connection URI on
// as it was typed.
const QString kUri = QStringLiteral("postgresql://admin@db/useridea");

// Cases worth knowing: "8012,赵六,02" has no "=" and gives an empty login, while "bob=8011" gives
// the worker number as the name and no city. A bare date in --deleted-to stands for the whole day,
// so 2026-12-24 becomes 23:59:59 of that day; a bare date in --deleted-from carries no time part,
// and "08:30" gets zero seconds. Entry id 0 is refused like a non-number, and an 11-character
// worker number exceeds the limit of 10. The row names become test names, so they must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, AdminOptions,
    ::testing::Values(
        AdminOptionsCase{"init", {"--init-store", kUri}, Outcome::Admin, Kind::InitStore, kUri},
        AdminOptionsCase{
            "init_with_everything",
            {"--init-store", kUri, "--demo-data", "--add-operator", "alice=8010,王五,01",
             "--add-operator", "bob=8011", "--add-operator", "8012,赵六,02"},
            Outcome::Admin,
            Kind::InitStore,
            kUri,
            true,
            {{"alice", "8010", "王五", "01"},
             {"bob", "8011", "8011", ""},
             {"", "8012", "赵六", "02"}}},
        AdminOptionsCase{"restore",
                         {"--restore-entry", "42", "--database", "a.sqlite"},
                         Outcome::Admin,
                         Kind::RestoreEntry,
                         "a.sqlite",
                         false,
                         {},
                         42},
        AdminOptionsCase{"list_deleted",
                         {"--list-deleted", "--database", kUri},
                         Outcome::Admin,
                         Kind::ListDeleted,
                         kUri},
        AdminOptionsCase{
            "restore_deleted_by_worker_dry_run",
            {"--restore-deleted", "--deleted-by", "8003", "--dry-run", "--database", kUri},
            Outcome::Admin,
            Kind::RestoreDeleted,
            kUri,
            false,
            {},
            0,
            {},
            {"8003", {}, {}},
            true},
        AdminOptionsCase{"restore_deleted_in_a_range",
                         {"--restore-deleted", "--deleted-from", "2026-12-24 08:30", "--deleted-to",
                          "2026-12-24", "--database", "a.sqlite"},
                         Outcome::Admin,
                         Kind::RestoreDeleted,
                         "a.sqlite",
                         false,
                         {},
                         0,
                         {},
                         {{},
                          vcl::TDateTime::FromParts(2026, 12, 24, 8, 30, 0),
                          vcl::TDateTime::FromParts(2026, 12, 24, 23, 59, 59)}},
        AdminOptionsCase{"restore_deleted_from_a_day_to_a_second",
                         {"--restore-deleted", "--deleted-from", "2026-12-01", "--deleted-to",
                          "2026-12-24 09:15:07", "--deleted-by", "8001", "--database", kUri},
                         Outcome::Admin,
                         Kind::RestoreDeleted,
                         kUri,
                         false,
                         {},
                         0,
                         {},
                         {"8001", vcl::TDateTime::FromParts(2026, 12, 1),
                          vcl::TDateTime::FromParts(2026, 12, 24, 9, 15, 7)}},
        AdminOptionsCase{"restore_deleted_without_filter",
                         {"--restore-deleted", "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "需要用 --deleted-by、--deleted-from 或 --deleted-to 指定"},
        AdminOptionsCase{"restore_deleted_bad_time",
                         {"--restore-deleted", "--deleted-from", "24.12.2026", "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--deleted-from 的时间写法为"},
        AdminOptionsCase{"restore_deleted_range_backwards",
                         {"--restore-deleted", "--deleted-from", "2026-12-24", "--deleted-to",
                          "2026-12-23", "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "晚于 --deleted-to"},
        AdminOptionsCase{"filter_without_restore_deleted",
                         {"--list-deleted", "--dry-run", "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "只能与 --restore-deleted 一起使用"},
        AdminOptionsCase{"list_locks",
                         {"--list-locks", "--database", kUri},
                         Outcome::Admin,
                         Kind::ListLocks,
                         kUri},
        AdminOptionsCase{"end_session",
                         {"--end-session", "4711", "--database", kUri},
                         Outcome::Admin,
                         Kind::EndSession,
                         kUri,
                         false,
                         {},
                         0,
                         {},
                         {},
                         false,
                         4711},
        AdminOptionsCase{"end_session_not_a_number",
                         {"--end-session", "op8001", "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--end-session 需要会话的进程号"},
        AdminOptionsCase{"end_session_without_database",
                         {"--end-session", "4711"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--end-session 需要用 --database 指定数据库"},
        AdminOptionsCase{
            "locks_and_restore",
            {"--list-locks", "--restore-deleted", "--deleted-by", "8001", "--database", kUri},
            Outcome::Error,
            {},
            {},
            false,
            {},
            0,
            "一次只能用一个"},
        AdminOptionsCase{"two_commands",
                         {"--init-store", kUri, "--list-deleted"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "一次只能用一个"},
        AdminOptionsCase{"demo_data_alone",
                         {"--demo-data"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "只能与 --init-store 一起使用"},
        AdminOptionsCase{"operator_alone",
                         {"--database", kUri, "--add-operator", "a=8010"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "只能与 --init-store 一起使用"},
        AdminOptionsCase{"init_with_database",
                         {"--init-store", kUri, "--database", kUri},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "不能再用 --database"},
        AdminOptionsCase{"admin_with_worker",
                         {"--list-deleted", "--database", kUri, "--worker", "8001"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "管理命令不打开工作台"},
        AdminOptionsCase{"list_without_database",
                         {"--list-deleted"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--list-deleted 需要用 --database 指定数据库"},
        AdminOptionsCase{"restore_not_a_number",
                         {"--restore-entry", "x1", "--database", "a.sqlite"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "需要留言的编号"},
        AdminOptionsCase{"restore_zero",
                         {"--restore-entry", "0", "--database", "a.sqlite"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "需要留言的编号"},
        AdminOptionsCase{"operator_empty_role",
                         {"--init-store", kUri, "--add-operator", "=8010"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--add-operator 的格式为"},
        AdminOptionsCase{"operator_too_many_parts",
                         {"--init-store", kUri, "--add-operator", "a=8010,x,01,extra"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "--add-operator 的格式为"},
        AdminOptionsCase{"operator_separator_in_worker",
                         {"--init-store", kUri, "--add-operator", "a=80~10"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "工号“80~10”不正确"},
        AdminOptionsCase{"operator_worker_too_long",
                         {"--init-store", kUri, "--add-operator", "a=12345678901"},
                         Outcome::Error,
                         {},
                         {},
                         false,
                         {},
                         0,
                         "工号为 1 至 10 位字母或数字"}),
    [](const ::testing::TestParamInfo<AdminOptionsCase>& param) { return param.param.name; });

// The executable on SQLite files of a temporary folder.
class SqliteAdminCommands : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
  // folder that could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Runs the built executable, whose path is a string literal supplied by the build, and hands
  // back its exit code and both output streams. Qt on Linux prints a warning to the error stream
  // when XDG_RUNTIME_DIR is not set; the tests check that stream for emptiness or for a single
  // line, so the variable points at the temporary folder.
  ProgramRun Workstation(const QStringList& arguments) {
    return RunProgram(QStringLiteral(WORKSTATION_EXECUTABLE), arguments,
                      {QStringLiteral("XDG_RUNTIME_DIR=") + dir_.path()});
  }
  // Only builds the path inside the temporary folder and creates nothing, so it also serves for
  // files that are expected not to exist. Names must be Latin-1.
  QString File(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  // GoogleTest makes a new fixture for each test, so each starts with an empty folder. The folder
  // is deleted with its contents when the fixture goes.
  QTemporaryDir dir_;
};

// The ids of a store's entries, newest first.
std::vector<std::int64_t> EntryIds(server::Store& store) {
  // The store hands rows over one at a time; this sink keeps just the ids, in the order they
  // arrive. Nothing is sorted here, so the order callers rely on is the store's own.
  struct Ids final : server::EntrySink {
    virtual ~Ids() = default;
    std::vector<std::int64_t> ids;
    void Add(const server::EntryRow& row) override { ids.push_back(row.id); }
  } sink;
  server::EntryFilter filter;
  // The filter works on a time range, so it is made wide enough to take in the test data. An entry
  // dated outside 2000 to 2099 would be missing from the counts the tests compare.
  filter.begin = vcl::TDateTime::FromParts(2000, 1, 1);
  filter.end = vcl::TDateTime::FromParts(2099, 12, 31, 23, 59, 59);
  store.ListEntries(filter, sink);
  return sink.ids;
}

// Takes one store through the whole cycle: the executable creates it, a session inside the test
// deletes an entry, and the executable then lists and restores it. Each step depends on the state
// the previous one left in the file, so they cannot be reordered.
TEST_F(SqliteAdminCommands, InitDeleteListAndRestore) {
  const QString store = File("store.sqlite");
  // The operator is given without a login in front, because a SQLite store refuses one;
  // FailuresSayWhyOnOneLineAndChangeNothing covers that refusal.
  const ProgramRun init =
      Workstation({"--init-store", store, "--demo-data", "--add-operator", "8010,王五,01"});
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  EXPECT_TRUE(init.err.isEmpty()) << init.err.toStdString();
  EXPECT_TRUE(init.out.contains(QStringLiteral("已导入演示数据：操作员工号 8001 至 8005")))
      << init.out.toStdString();
  EXPECT_TRUE(init.out.contains(QStringLiteral("已添加操作员：工号 8010。")))
      << init.out.toStdString();

  // Declared outside the block because the id and the count are needed after the store is let go.
  // The block makes the test drop its session and its store handle before the executable opens the
  // same file.
  std::int64_t id = 0;
  std::size_t entries = 0;
  {
    const auto opened = server::OpenStore(store.toStdString());
    const std::vector<std::int64_t> ids = EntryIds(*opened);
    // Fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(ids.empty());
    id = ids.front();
    entries = ids.size();
    // Deleting through a session of worker 8010 is what puts that number in the deleted list
    // checked below. The session refers to the store, so it is declared after it and destroyed
    // before it.
    server::FeedbackServer session(*opened, std::string("8010"));
    session.OpenByServerFlag(std::string(protocol::kQueryFlag),
                             feedback_requests::QueryAll("8010"));
    session.UpdateByServerFlag(std::string(protocol::kDeleteFlag), feedback_requests::Delete(id));
  }
  // The executable takes and prints ids as decimal text, so the same string serves as an argument
  // and as expected output.
  const QString key = QString::number(id);

  const ProgramRun listed = Workstation({"--list-deleted", "--database", store});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  // Trimming drops the final newline, which would otherwise give an extra empty element. Two lines
  // remain: the column heading and the one deleted entry.
  const QStringList lines = listed.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
  EXPECT_TRUE(lines[1].startsWith(key + QLatin1Char('\t'))) << lines[1].toStdString();
  // section() counts from 0, so field 2 is the third column, the number of the worker who deleted
  // the entry.
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 2, 2), QStringLiteral("8010"));

  const ProgramRun restored = Workstation({"--restore-entry", key, "--database", store});
  ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
  EXPECT_TRUE(restored.out.contains(QStringLiteral("已从已删除的留言中恢复编号 ") + key));
  {
    const auto opened = server::OpenStore(store.toStdString());
    const std::vector<std::int64_t> ids = EntryIds(*opened);
    // The entry must return under its old id and in its old place. A copy inserted with a new id
    // would bring the count back but fail the comparison with front().
    EXPECT_EQ(ids.size(), entries);
    EXPECT_EQ(ids.front(), id);
  }
  // Restoring also takes the entry off the deleted list. An empty list is reported as a sentence
  // without the column heading.
  EXPECT_EQ(Workstation({"--list-deleted", "--database", store}).out.trimmed(),
            QStringLiteral("没有已删除的留言。"));
  // A second restore finds nothing under that id and counts as a failure with status 1, unlike
  // --restore-deleted, which ends with 0 when nothing matches.
  const ProgramRun again = Workstation({"--restore-entry", key, "--database", store});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("已删除的留言中没有编号 ") + key))
      << again.err.toStdString();

  // The new operator works on it; a worker it does not know is refused.
  const QString shot = File("operator.png");
  // With --screenshot the program starts as the given worker, leaves a picture and ends, which
  // lets a test check a real start by exit code and file.
  const ProgramRun start =
      Workstation({"--database", store, "--worker", "8010", "--screenshot", shot});
  EXPECT_EQ(start.exitCode, 0) << start.err.toStdString();
  // QFileInfo gives size 0 for a file that does not exist, so this covers a missing picture as
  // well as an empty one.
  EXPECT_GT(QFileInfo(shot).size(), 0);
}

// Every entry one worker deleted goes back in one command, a dry run first.
TEST_F(SqliteAdminCommands, RestoreDeletedByAWorkerAfterADryRun) {
  const QString store = File("store.sqlite");
  ASSERT_EQ(Workstation({"--init-store", store, "--demo-data", "--add-operator", "8010,王五,01"})
                .exitCode,
            0);
  // The ids as they were before any deletion. Later checks use both their positions and their
  // count as the reference.
  std::vector<std::int64_t> ids;
  {
    const auto opened = server::OpenStore(store.toStdString());
    ids = EntryIds(*opened);
    // Four entries are deleted below, three by one worker and one by another, and ids[i] is not
    // range-checked.
    ASSERT_GE(ids.size(), 4u);
    // The second worker's deletion is the control: a restore that ignored --deleted-by would bring
    // it back too.
    for (const char* worker : {"8010", "8001"}) {
      server::FeedbackServer session(*opened, std::string(worker));
      session.OpenByServerFlag(std::string(protocol::kQueryFlag),
                               feedback_requests::QueryAll(worker));
      // Worker 8010 starts at 0 and deletes ids[0], ids[1] and ids[2]; worker 8001 starts at 3 and
      // deletes just ids[3].
      const std::size_t first = std::string(worker) == "8010" ? 0 : 3;
      for (std::size_t i = first; i < (first == 0 ? 3 : 4); ++i) {
        session.UpdateByServerFlag(std::string(protocol::kDeleteFlag),
                                   feedback_requests::Delete(ids[i]));
      }
    }
  }
  // Kept as one list so that the dry run and the real run differ in nothing but the added
  // --dry-run.
  const QStringList restore = {"--restore-deleted", "--deleted-by", "8010", "--database", store};
  const ProgramRun dry = Workstation(restore + QStringList{"--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
  QStringList lines = dry.out.trimmed().split(QLatin1Char('\n'));
  // Five lines: the heading, three entries and the closing sentence.
  ASSERT_EQ(lines.size(), 5) << dry.out.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("编号\t手机号码\t删除工号")));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 0, 0), QString::number(ids[3 - i]))
        << "most recently deleted first";
    EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 2, 2), QStringLiteral("8010"));
  }
  EXPECT_EQ(lines[4], QStringLiteral("试运行：以上 3 条留言将被恢复，未作任何改动。"));
  // All four entries are still missing after the dry run. One restored by mistake would make the
  // count larger.
  EXPECT_EQ(EntryIds(*server::OpenStore(store.toStdString())).size(), ids.size() - 4);

  const ProgramRun done = Workstation(restore);
  ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
  lines = done.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5) << done.out.toStdString();
  EXPECT_EQ(lines[4], QStringLiteral("已恢复以上 3 条留言。"));
  // Three of the four are back, and the one deleted by 8001 stays deleted.
  EXPECT_EQ(EntryIds(*server::OpenStore(store.toStdString())).size(), ids.size() - 1);
  // What is left is the heading and ids[3], which shows that the worker filter held and that the
  // restored entries were taken off the list.
  const QStringList left =
      Workstation({"--list-deleted", "--database", store}).out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(left.size(), 2);
  EXPECT_TRUE(left[1].startsWith(QString::number(ids[3]) + QLatin1Char('\t')));

  // The same command again has nothing to match. That is reported on the output stream with status
  // 0, so the command can be repeated without harm.
  const ProgramRun none = Workstation(restore);
  EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
  EXPECT_EQ(none.out.trimmed(), QStringLiteral("没有符合条件的已删除留言，未作任何改动。"));
}

// The template commands as the command line reads them: a title before
// the first "=", the text after it (which may hold "=" itself).
TEST(TemplateOptions, ReadsTheCommand) {
  // The first "=" ends the title and later ones belong to the text: "致谢=感谢{昵称}=您" gives the title
  // 致谢 and the text "感谢{昵称}=您". For --change-template the id comes off first, so "7=致歉=敬请谅解" has
  // three parts and "7=没有内容" is one short. An empty title is refused. A row with a non-empty error
  // expects a refusal, and its other fields are not compared.
  const struct {
    QStringList arguments;
    Kind kind;
    std::int64_t id;
    QString title, text, error;
  } cases[] = {
      {{"--add-template", "致谢=感谢{昵称}=您", "--database", "a.sqlite"},
       Kind::AddTemplate,
       0,
       "致谢",
       "感谢{昵称}=您",
       {}},
      {{"--list-templates", "--database", "a.sqlite"}, Kind::ListTemplates, 0, {}, {}, {}},
      {{"--change-template", "7=致歉=敬请谅解", "--database", "a.sqlite"},
       Kind::ChangeTemplate,
       7,
       "致歉",
       "敬请谅解",
       {}},
      {{"--remove-template", "7", "--database", "a.sqlite"}, Kind::RemoveTemplate, 7, {}, {}, {}},
      {{"--add-template", "没有等号", "--database", "a.sqlite"}, {}, 0, {}, {}, "标题=内容"},
      {{"--add-template", "=内容", "--database", "a.sqlite"}, {}, 0, {}, {}, "标题=内容"},
      {{"--change-template", "x=a=b", "--database", "a.sqlite"}, {}, 0, {}, {}, "正整数"},
      {{"--change-template", "7=没有内容", "--database", "a.sqlite"},
       {},
       0,
       {},
       {},
       "编号=标题=内容"},
      {{"--remove-template", "-1", "--database", "a.sqlite"}, {}, 0, {}, {}, "正整数"},
      {{"--remove-template", "1"}, {}, 0, {}, {}, "--remove-template 需要用 --database"},
      {{"--list-templates", "--list-deleted", "--database", "a"}, {}, 0, {}, {}, "一次只能用一个"},
  };
  for (const auto& c : cases) {
    // Names the command line in a failure message, since the loop runs all rows inside a single
    // test.
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ParsedOptions parsed = ParseOptions(QStringList{"workstation"} + c.arguments);
    if (!c.error.isEmpty()) {
      // An ASSERT leaves the whole test function, not just this turn of the loop, so rows after a
      // failing one are not run.
      ASSERT_EQ(parsed.outcome, Outcome::Error);
      EXPECT_TRUE(parsed.message.contains(c.error)) << parsed.message.toStdString();
      continue;
    }
    ASSERT_EQ(parsed.outcome, Outcome::Admin) << parsed.message.toStdString();
    EXPECT_EQ(parsed.admin.kind, c.kind);
    // Each row that parses names a.sqlite, so the target needs no column in the table.
    EXPECT_EQ(parsed.admin.target, QStringLiteral("a.sqlite"));
    EXPECT_EQ(parsed.admin.templateId, c.id);
    EXPECT_EQ(parsed.admin.title, c.title);
    EXPECT_EQ(parsed.admin.text, c.text);
  }
}

// The centre's shared templates, kept by the administrator's commands, as
// an operator's session lists them.
TEST_F(SqliteAdminCommands, SharedTemplatesAreAddedListedChangedAndRemoved) {
  // The ids in this test come from the order of the commands: the store starts without templates,
  // the first one added gets 1 and the second 2. Later steps address them by these numbers.
  const QString store = File("store.sqlite");
  ASSERT_EQ(Workstation({"--init-store", store}).exitCode, 0);
  EXPECT_EQ(Workstation({"--list-templates", "--database", store}).out.trimmed(),
            QStringLiteral("没有共用常用回复。"));
  const ProgramRun added =
      Workstation({"--add-template", "致谢={昵称}，感谢您的反馈。", "--database", store});
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  EXPECT_EQ(added.out.trimmed(), QStringLiteral("已添加共用常用回复 1：致谢。"));
  ASSERT_EQ(Workstation({"--add-template", "致歉=敬请谅解", "--database", store}).exitCode, 0);
  // The new text holds a line break on purpose, for the check of the listing that follows.
  const ProgramRun changed =
      Workstation({"--change-template", "2=致歉=给您带来不便，\n敬请谅解", "--database", store});
  ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
  // The listing keeps a template on one line, so the line break in the text of template 2 is shown
  // as a space. Line counts of this output therefore equal the heading plus the number of
  // templates.
  EXPECT_EQ(Workstation({"--list-templates", "--database", store}).out.trimmed(),
            QStringLiteral("编号\t标题\t内容\n1\t致谢\t{昵称}，感谢您的反馈。\n"
                           "2\t致歉\t给您带来不便， 敬请谅解"));
  {
    const auto opened = server::OpenStore(store.toStdString());
    const server::TemplateList list = opened->ReplyTemplates("8002");
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(list.templates.size(), 2u);
    EXPECT_EQ(list.templates[0].text, "{昵称}，感谢您的反馈。");
  }
  const ProgramRun removed = Workstation({"--remove-template", "1", "--database", store});
  ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_EQ(removed.out.trimmed(), QStringLiteral("已删除共用常用回复 1。"));

  // What cannot be done says why on one line, with status 1.
  const struct {
    // These command lines get past the parser and are refused when they run: ids 1 and 9 do not
    // exist, the first because it was just removed; "空= " has a text of nothing but a blank; and a
    // title of 21 letters is too long.
    QStringList arguments;
    QString message;
  } refusals[] = {
      {{"--remove-template", "1", "--database", store}, "没有编号为 1 的共用常用回复，未删除"},
      {{"--change-template", "9=a=b", "--database", store}, "没有编号为 9 的共用常用回复，未修改"},
      {{"--add-template", "空= ", "--database", store}, "常用回复内容不能为空"},
      {{"--add-template", QString(21, QLatin1Char('t')) + "=b", "--database", store},
       "常用回复标题"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.arguments.join(' ').toStdString());
    const ProgramRun run = Workstation(r.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(r.message)) << run.err.toStdString();
  }
  // One line break means two lines, the heading and template 2. None of the refused commands added
  // or removed a template.
  EXPECT_EQ(Workstation({"--list-templates", "--database", store}).out.trimmed().count('\n'), 1);
}

// A copy of a store named with "=" is a SQLite file, whatever libpq would
// make of the name; "sqlite:" names a SQLite file outright. Both relative to
// the working directory, as an administrator types them.
TEST_F(SqliteAdminCommands, FileNamesWithEqualsSignsAreSqliteFiles) {
  // The deleted entry made here is the mark by which the copy is recognised: the executable can
  // list it from the copy only if it really opened that file.
  const QString store = File("store.sqlite");
  ASSERT_EQ(Workstation({"--init-store", store, "--demo-data"}).exitCode, 0);
  std::int64_t id = 0;
  {
    const auto opened = server::OpenStore(store.toStdString());
    id = EntryIds(*opened).front();
    server::FeedbackServer session(*opened, std::string("8001"));
    session.OpenByServerFlag(std::string(protocol::kQueryFlag),
                             feedback_requests::QueryAll("8001"));
    session.UpdateByServerFlag(std::string(protocol::kDeleteFlag), feedback_requests::Delete(id));
  }
  // Copied after the block above, when the test no longer holds the store open.
  ASSERT_TRUE(QFile::copy(store, File("backup=1.sqlite")));

  // The working directory belongs to the whole test process, so it is put back for the tests that
  // follow.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  // Both runs come before any check on them. An ASSERT returns at once and would otherwise leave
  // the process in a folder that is about to be deleted.
  const ProgramRun listed = Workstation({"--list-deleted", "--database", "backup=1.sqlite"});
  // Without the prefix this text has the form of a libpq connection string. With it, the rest is
  // taken whole as a file name, blank included.
  const ProgramRun created = Workstation({"--init-store", "sqlite:host=x dbname=y", "--demo-data"});
  QDir::setCurrent(previous);

  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  const QStringList lines = listed.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
  EXPECT_TRUE(lines[1].startsWith(QString::number(id) + QLatin1Char('\t')))
      << lines[1].toStdString();

  ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
  EXPECT_TRUE(created.out.contains(QStringLiteral("已导入演示数据：操作员工号 8001 至 8005。")))
      << created.out.toStdString();
  // Opened by its full path and without the prefix, which shows that "sqlite:" did not become part
  // of the file name. HasEntries then confirms that the demo data landed in that file.
  EXPECT_TRUE(server::OpenAdministration(File("host=x dbname=y").toStdString())->HasEntries());
}

// Runs --init-store three times on one file: bare, with demo data while the store is empty, and
// with demo data once it has entries. Initialising an existing store is expected to succeed each
// time.
TEST_F(SqliteAdminCommands, DemoDataGoesIntoAnInitialisedStoreWithoutEntriesOnly) {
  const QString store = File("empty.sqlite");
  const ProgramRun bare = Workstation({"--init-store", store});
  ASSERT_EQ(bare.exitCode, 0) << bare.err.toStdString();
  EXPECT_FALSE(bare.out.contains(QStringLiteral("演示数据")));
  EXPECT_FALSE(server::OpenAdministration(store.toStdString())->HasEntries());

  const ProgramRun demo = Workstation({"--init-store", store, "--demo-data"});
  ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
  EXPECT_TRUE(demo.out.contains(QStringLiteral("已导入演示数据"))) << demo.out.toStdString();
  // The store is a temporary that goes at the end of the statement, so the test does not hold the
  // file open when the executable runs again.
  const std::size_t entries = EntryIds(*server::OpenStore(store.toStdString())).size();
  EXPECT_GT(entries, 0u);

  // Asking for demo data twice is no error: the run ends with 0 and says why nothing was imported.
  // The unchanged count shows that the entries were not doubled.
  const ProgramRun twice = Workstation({"--init-store", store, "--demo-data"});
  ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
  EXPECT_TRUE(twice.out.contains(QStringLiteral("库中已有留言，未导入演示数据")));
  EXPECT_EQ(EntryIds(*server::OpenStore(store.toStdString())).size(), entries);
}

// Each refusal must end with status 1, put its reason on a single line of the error stream and
// print nothing on the output stream, so that a calling script can tell it from a result.
TEST_F(SqliteAdminCommands, FailuresSayWhyOnOneLineAndChangeNothing) {
  const QString store = File("store.sqlite");
  ASSERT_EQ(Workstation({"--init-store", store, "--demo-data"}).exitCode, 0);
  struct Case {
    const char* what;
    QStringList arguments;
    QString message;
    QString untouched = {};  // a file that must still not exist
  };
  // The parser takes an operator without a region, as the bob=8011 row of its table shows; it is
  // the SQLite store that needs one. The first two cases name a new file and expect it not to
  // exist afterwards, so operators have to be checked before the store is created. No entry has
  // been deleted in this store, so any id would do for the restore case.
  const std::vector<Case> cases = {
      {"a database role on SQLite",
       {"--init-store", File("new.sqlite"), "--add-operator", "alice=8010,王五,01"},
       "SQLite 库没有数据库登录",
       File("new.sqlite")},
      {"an operator without a region",
       {"--init-store", File("new.sqlite"), "--add-operator", "8010"},
       "SQLite 库的操作员须有归属地市",
       File("new.sqlite")},
      {"an operator who exists",
       {"--init-store", store, "--add-operator", "8001,甲,01"},
       "添加操作员 8001 失败"},
      {"a store file that does not exist",
       {"--list-deleted", "--database", File("missing.sqlite")},
       "不存在",
       File("missing.sqlite")},
      {"an entry that was never deleted",
       {"--restore-entry", "999999", "--database", store},
       "已删除的留言中没有编号 999999"},
      {"the sessions of a SQLite store",
       {"--list-locks", "--database", store},
       "没有数据库会话：这个命令只用于 PostgreSQL 库"},
      {"ending a session of a SQLite store",
       {"--end-session", "4711", "--database", store},
       "没有数据库会话：这个命令只用于 PostgreSQL 库"},
      {"a worker the store does not know",
       {"--database", store, "--worker", "9999", "--screenshot", File("refused.png")},
       "工号“9999”不是本库的操作员，无法登录",
       File("refused.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Workstation(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    // The trailing newline is trimmed first, so a count of 0 means exactly one line.
    EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // Cases that work on the existing store name no file here and skip this check.
    if (!c.untouched.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.untouched));
    }
  }
}

#if !USERIDEA_WITH_POSTGRES
// A build without PostgreSQL refuses a PostgreSQL target before anything
// starts, and makes no SQLite file of its name.
TEST_F(SqliteAdminCommands, WithoutPostgresAPostgresTargetIsRefused) {
  // The commands run inside the temporary folder because a target mistaken for a relative file
  // name would leave its file there, where the last check finds it.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  // Three ways to name a PostgreSQL store: both URI schemes and the key=value form of libpq. They
  // are spread over listing, initialising and an ordinary start, so the refusal has to cover all
  // three paths.
  const std::vector<QStringList> commands = {
      {"--list-deleted", "--database", "postgresql://admin@db/useridea"},
      {"--init-store", "host=db dbname=useridea", "--add-operator", "alice=8010"},
      {"--database", "postgres://db/useridea", "--screenshot", File("refused.png")},
  };
  for (const QStringList& arguments : commands) {
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
    const ProgramRun run = Workstation(arguments);
    EXPECT_EQ(run.exitCode, 1);
    // The message must come first in the error stream, so nothing else may have been reported
    // before it.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("本程序未带 PostgreSQL 支持")))
        << run.err.toStdString();
    EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0) << run.err.toStdString();
  }
  // The loop uses EXPECT and not ASSERT, so this line is reached even when a command fails its
  // checks.
  QDir::setCurrent(previous);
  // An empty folder rules out a SQLite file and the screenshot at once. The folder is also the
  // program's XDG_RUNTIME_DIR, so files left there would fail the check too.
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}
#endif

}  // namespace
}  // namespace workstation
