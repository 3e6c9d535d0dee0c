#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "server/postgres/PostgresKind.h"
#include "workstation/Options.h"

namespace workstation {
namespace {

using Outcome = ParsedOptions::Outcome;

const QString kDefaultDatabase = QStringLiteral("<default>");

struct OptionsCase {
  const char* name;
  QStringList arguments;  // after the program name
  Outcome outcome;
  QString database;  // kDefaultDatabase: the application-data file
  QString workerNo;
  QString screenshot;
  bool trace;
  QString messageContains;  // help or error text
};

void PrintTo(const OptionsCase& testCase, std::ostream* out) { *out << testCase.name; }

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
  void TearDown() override { QStandardPaths::setTestModeEnabled(false); }
};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& expected = GetParam();
  const ParsedOptions parsed =
      ParseOptions(QStringList{QStringLiteral("workstation")} + expected.arguments);

  ASSERT_EQ(parsed.outcome, expected.outcome) << parsed.message.toStdString();
  EXPECT_TRUE(parsed.message.contains(expected.messageContains)) << parsed.message.toStdString();
  if (expected.outcome != Outcome::Run) {
    return;
  }
  const Options& options = parsed.options;
  if (expected.database == kDefaultDatabase) {
    const QFileInfo file(options.databasePath);
    EXPECT_EQ(file.fileName(), QStringLiteral("useridea.sqlite"));
    EXPECT_EQ(file.absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_TRUE(file.absoluteDir().exists()) << "the folder is created";
  } else {
    EXPECT_EQ(options.databasePath, expected.database);
  }
  EXPECT_EQ(options.workerNo, expected.workerNo);
  EXPECT_EQ(options.screenshotPath, expected.screenshot);
  EXPECT_EQ(options.trace, expected.trace);
}

// No --worker: the store decides (its login, or 8001 on the embedded store).
const QString kWorker;

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    ::testing::Values(
        OptionsCase{"defaults", {}, Outcome::Run, kDefaultDatabase, kWorker, {}, false, {}},
        OptionsCase{
            "every_option",
            {"--database", ":memory:", "--worker", "1234", "--screenshot", "/tmp/a.png", "--trace"},
            Outcome::Run,
            ":memory:",
            "1234",
            "/tmp/a.png",
            true,
            {}},
        OptionsCase{"database_file",
                    {"--database=/tmp/store.sqlite"},
                    Outcome::Run,
                    "/tmp/store.sqlite",
                    kWorker,
                    {},
                    false,
                    {}},
        OptionsCase{"worker_trimmed",
                    {"--worker", " 9002 "},
                    Outcome::Run,
                    kDefaultDatabase,
                    "9002",
                    {},
                    false,
                    {}},
        OptionsCase{
            "blank_worker", {"--worker", "  "}, Outcome::Error, {}, {}, {}, false, "--worker"},
        OptionsCase{
            "empty_database", {"--database", ""}, Outcome::Error, {}, {}, {}, false, "--database"},
        OptionsCase{"empty_screenshot",
                    {"--screenshot="},
                    Outcome::Error,
                    {},
                    {},
                    {},
                    false,
                    "--screenshot"},
        OptionsCase{"missing_value", {"--database"}, Outcome::Error, {}, {}, {}, false, "database"},
        OptionsCase{"unknown_option", {"--bogus"}, Outcome::Error, {}, {}, {}, false, "bogus"},
        OptionsCase{"stray_argument", {"extra"}, Outcome::Error, {}, {}, {}, false, "extra"},
        OptionsCase{"help", {"--help"}, Outcome::Help, {}, {}, {}, false, "--screenshot"}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

// A command line as main() gets it: argument bytes of its own to overwrite.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> arguments) : bytes_(std::move(arguments)) {
    bytes_.insert(bytes_.begin(), "workstation");
    for (std::string& argument : bytes_) argv_.push_back(argument.data());
  }
  int Argc() const { return static_cast<int>(argv_.size()); }
  char** Argv() { return argv_.data(); }
  // What the process list shows of argument i: its bytes up to the first NUL.
  std::string Shown(std::size_t i) const { return bytes_[i].c_str(); }
  std::size_t Room(std::size_t i) const { return bytes_[i].size(); }

 private:
  std::vector<std::string> bytes_;
  std::vector<char*> argv_;
};

std::optional<std::string> PgPassword() {
  const char* value = std::getenv("PGPASSWORD");
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(UndoMinutes, FiveByDefaultAndAnyWholeNumberUpToADay) {
  const auto parse = [](QStringList arguments) {
    return ParseOptions(QStringList{QStringLiteral("workstation")} + arguments);
  };
  EXPECT_EQ(parse({}).options.undoMinutes, 5);
  const struct {
    const char* value;
    int minutes;  // -1: refused
  } cases[] = {{"0", 0},   {" 30 ", 30}, {"1440", 1440}, {"1441", -1},
               {"-1", -1}, {"2.5", -1},  {"", -1},       {"abc", -1}};
  for (const auto& c : cases) {
    const ParsedOptions parsed = parse({"--undo-minutes", c.value});
    if (c.minutes < 0) {
      EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Error) << c.value;
      EXPECT_TRUE(parsed.message.contains("--undo-minutes 需要 0 至 1440 之间的分钟数")) << c.value;
    } else {
      ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << c.value;
      EXPECT_EQ(parsed.options.undoMinutes, c.minutes) << c.value;
    }
  }
}

TEST(TakeArguments, MovesThePasswordOfAPostgresTargetOutOfTheArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t target;                // the argument that names the store
    std::string password;              // it holds; empty: none to take
    std::optional<std::string> libpq;  // PGPASSWORD afterwards
  };
  const std::vector<Case> cases = {
      {"a URI", {"--database", "postgresql://op:pw-1@db.example.com/useridea"}, 2, "pw-1", "pw-1"},
      {"a percent-encoded password",
       {"--database", "postgresql://op:p%40w%25-2@db/x"},
       2,
       "p@w%-2",
       "p@w%-2"},
      {"a key=value string after =",
       {"--database=host=db password='pw 3' dbname=x"},
       1,
       "pw 3",
       "pw 3"},
      {"the store --init-store makes",
       {"--init-store", "postgresql://op:pw-4@db/x", "--demo-data"},
       2,
       "pw-4",
       "pw-4"},
      {"a target longer without its password than with it (cut short)",
       {"--database", "postgresql://u:p5@h:5432/d?sslmode=require"},
       2,
       "p5",
       "p5"},
      {"an earlier --database when the last has none",
       {"--database", "postgresql://op:pw-6@db/x", "--database", "postgresql://op@db/x"},
       2,
       "pw-6",
       std::nullopt},
      {"an argument after --",
       {"--", "--database", "postgresql://op:pw-7@db/x"},
       3,
       "",
       std::nullopt},
      {"the value of another option",
       {"--screenshot", "postgresql://op:pw-8@db/x"},
       2,
       "",
       std::nullopt},
      {"a SQLite file", {"--database", "sqlite:password=pw-9"}, 2, "", std::nullopt},
      {"a --list-database target, the store's without one",
       {"--database", "postgresql://op@db/x", "--list-database", "postgresql://op:pw-11@db2/x"},
       4,
       "pw-11",
       "pw-11"},
      {"a --list-database target beside a store's with its own",
       {"--database", "postgresql://op:pw-12@db/x", "--list-database",
        "postgresql://op:pw-13@db2/x"},
       4,
       "pw-13",
       "pw-12"},
      {"a --listen-database target's password",
       {"--database", "postgresql://op@pool/x", "--listen-database", "postgresql://op:pw-14@db1"},
       4,
       "pw-14",
       "pw-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsetenv("PGPASSWORD");
    const std::vector<std::string> original = c.arguments;
    CommandLine line(c.arguments);
    const QStringList arguments = TakeArguments(line.Argc(), line.Argv());
    ASSERT_EQ(arguments.size(), line.Argc());
    const std::string shown = line.Shown(c.target);
    const std::string passedOn = arguments[static_cast<qsizetype>(c.target)].toStdString();
    const std::string given = original[c.target - 1];
#if USERIDEA_WITH_POSTGRES
    EXPECT_EQ(PgPassword(), c.libpq);
    if (c.password.empty()) {
      EXPECT_EQ(shown, given);
      EXPECT_EQ(passedOn, given);
      continue;
    }
    EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
    EXPECT_EQ(passedOn.find(c.password), std::string::npos) << passedOn;
    EXPECT_NE(shown, given);
    // The process list shows what is passed on, cut short where it is longer.
    EXPECT_LE(shown.size(), line.Room(c.target));
    const bool cut = passedOn.size() > line.Room(c.target);
    EXPECT_EQ(shown.ends_with("..."), cut) << shown;
    EXPECT_EQ(shown.substr(0, cut ? shown.size() - 3 : shown.size()),
              passedOn.substr(0, cut ? shown.size() - 3 : passedOn.size()));
#else
    // Without PostgreSQL no target is one: the command line is refused as given.
    EXPECT_EQ(shown, given);
    EXPECT_EQ(passedOn, given);
    EXPECT_EQ(PgPassword(), std::nullopt);
#endif
  }
  unsetenv("PGPASSWORD");
}

#if USERIDEA_WITH_POSTGRES
TEST(ParseOptions, TakesAListTargetBesideAPostgresStoreOnly) {
  struct Case {
    const char* name;
    QStringList arguments;
    QString error;  // empty: runs
    int maxLag;
  };
  const QString pg = QStringLiteral("postgresql://op@db1/x");
  const QString standby = QStringLiteral("postgresql://op@db2/x");
  const std::vector<Case> cases = {
      {"a standby", {"--database", pg, "--list-database", standby}, {}, 5},
      {"its lag", {"--database", pg, "--list-database", standby, "--list-max-lag", "30"}, {}, 30},
      {"beside a SQLite store",
       {"--database", "sqlite:a.sqlite", "--list-database", standby},
       "只用于 PostgreSQL",
       0},
      {"a SQLite file as the list target",
       {"--database", pg, "--list-database", "b.sqlite"},
       "只用于 PostgreSQL",
       0},
      {"a lag without a list target",
       {"--database", pg, "--list-max-lag", "3"},
       "--list-max-lag",
       0},
      {"a lag that is no number",
       {"--database", pg, "--list-database", standby, "--list-max-lag", "soon"},
       "--list-max-lag",
       0},
      {"a listen target beside a SQLite store",
       {"--database", "sqlite:a.sqlite", "--listen-database", "host=db1"},
       "--listen-database 只用于 PostgreSQL",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions parsed =
        ParseOptions(QStringList{QStringLiteral("workstation")} + c.arguments);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(parsed.outcome, Outcome::Error);
      EXPECT_TRUE(parsed.message.contains(c.error)) << parsed.message.toStdString();
      continue;
    }
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.message.toStdString();
    // The settings go to the store's kind as given; without a lag the
    // kind's own default, 5 seconds, holds.
    const server::StoreSettings& settings = parsed.options.storeSettings;
    EXPECT_EQ(settings.at("list-database"), standby.toStdString());
    const auto lag = settings.find("list-max-lag");
    EXPECT_EQ(lag == settings.end() ? 5 : std::stoi(lag->second), c.maxLag);
    EXPECT_EQ(server::ListReplica{}.maxLag, std::chrono::seconds(5));
  }
  const ParsedOptions listening =
      ParseOptions({"workstation", "--database", pg, "--listen-database", "postgresql://db1:5432"});
  ASSERT_EQ(listening.outcome, Outcome::Run) << listening.message.toStdString();
  EXPECT_EQ(listening.options.storeSettings.at("listen-database"), "postgresql://db1:5432");
}
#endif

// A store's target given without --database is named by its kind, not
// quoted: it may hold a password. Any other stray argument is quoted.
TEST(ParseOptions, NamesAStrayTargetWithoutQuotingIt) {
  for (const char* target : {"postgresql://op:pw-s1@db/x", "host=db password=pw-s1 colour=blue"}) {
    SCOPED_TRACE(target);
    const ParsedOptions parsed = ParseOptions({"workstation", target});
    EXPECT_EQ(parsed.outcome, Outcome::Error);
    EXPECT_TRUE(parsed.message.contains("PostgreSQL")) << parsed.message.toStdString();
    EXPECT_TRUE(parsed.message.contains("--database")) << parsed.message.toStdString();
    EXPECT_FALSE(parsed.message.contains("pw-s1")) << parsed.message.toStdString();
  }
}

// A setting only code gives (the list standby's own-change wait) is no
// option: the help does not list it and the command line does not take it.
TEST(ParseOptions, OffersNoSettingThatOnlyCodeGives) {
  const ParsedOptions help = ParseOptions({"workstation", "--help"});
  ASSERT_EQ(help.outcome, Outcome::Help);
  EXPECT_TRUE(help.message.contains("--list-database")) << help.message.toStdString();
  EXPECT_FALSE(help.message.contains("own-change-wait")) << help.message.toStdString();
  const ParsedOptions given =
      ParseOptions({"workstation", "--database", "postgresql://op@db1/x", "--list-database",
                    "postgresql://op@db2/x", "--list-own-change-wait", "700"});
  EXPECT_EQ(given.outcome, Outcome::Error);
  EXPECT_TRUE(given.message.contains("list-own-change-wait")) << given.message.toStdString();
}

// A file of that name is a SQLite store, whatever it reads like: its name
// is left alone.
TEST(TakeArguments, LeavesTheNameOfAnExistingFileAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::string name = "host=db password=pw-10";
  std::ofstream(name) << "";
  unsetenv("PGPASSWORD");
  CommandLine line({"--database", name});
  const QStringList arguments = TakeArguments(line.Argc(), line.Argv());
  QDir::setCurrent(before);
  EXPECT_EQ(line.Shown(2), name);
  EXPECT_EQ(arguments.value(2).toStdString(), name);
  EXPECT_EQ(PgPassword(), std::nullopt);
}

}  // namespace
}  // namespace workstation
