#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

}  // namespace
}  // namespace workstation
