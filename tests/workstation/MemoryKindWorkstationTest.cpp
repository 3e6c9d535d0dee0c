// The workstation over a kind of store it was built without: the test kind
// of tests/server/MemoryKind.h, registered here. Its command line, its
// options and its store are the kind's to answer; nothing in the
// workstation names it.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "protocol/Offers.h"
#include "server/store/OpenStore.h"
#include "tests/server/MemoryKind.h"
#include "workstation/Options.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace workstation {
namespace {

using Outcome = ParsedOptions::Outcome;

struct LineCase {
  const char* name;
  QStringList arguments;  // after the program name
  Outcome outcome;
  QString messageContains;  // help or error text
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class MemoryKindCommandLine : public ::testing::TestWithParam<LineCase> {
 protected:
  static void SetUpTestSuite() { server::RegisterStoreKind(server_test::MemoryStoreKind()); }
};

TEST_P(MemoryKindCommandLine, IsReadWithTheKindsAnswers) {
  const LineCase& c = GetParam();
  const ParsedOptions parsed =
      ParseOptions(QStringList{QStringLiteral("workstation")} + c.arguments);
  ASSERT_EQ(parsed.outcome, c.outcome) << parsed.message.toStdString();
  // The help wraps its lines: read with its blanks as single spaces.
  EXPECT_TRUE(parsed.message.simplified().contains(c.messageContains))
      << parsed.message.toStdString();
  if (c.outcome == Outcome::Run) {
    EXPECT_EQ(parsed.options.databasePath, c.arguments.value(1));
    EXPECT_TRUE(parsed.options.storeSettings.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MemoryKindCommandLine,
    ::testing::Values(LineCase{"its_target", {"--database", "memory:x"}, Outcome::Run, {}},
                      LineCase{
                          "its_target_with_the_window_options",
                          {"--database", "memory:x", "--worker", "8002", "--undo-minutes", "3"},
                          Outcome::Run,
                          {}},
                      // The options it does not take are refused as the kind that has
                      // them words it.
                      LineCase{"a_list_target_beside_it",
                               {"--database", "memory:x", "--list-database", "memory:y"},
                               Outcome::Error,
                               "--list-database 只用于"},
                      LineCase{"a_listen_target_beside_it",
                               {"--database", "memory:x", "--listen-database", "host=db"},
                               Outcome::Error,
                               "--listen-database 只用于"},
                      LineCase{"a_lag_beside_it",
                               {"--database", "memory:x", "--list-max-lag", "3"},
                               Outcome::Error,
                               "--list-max-lag 须是"},
                      LineCase{"its_targets_in_the_help",
                               {"--help"},
                               Outcome::Help,
                               ", or a store kept in memory for a test (memory:NAME)"}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return param.param.name; });

TEST(MemoryKindWorkstation, OpensSeedsAndServesTheStoreAndKeepsNoDrafts) {
  server::RegisterStoreKind(server_test::MemoryStoreKind());
  Options options;
  options.databasePath = QStringLiteral("memory:x");
  Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"));
  // A new store: the demo data went in, as into a new file.
  bool seeded = false;
  host.OnStore([&seeded](server::Store& store) {
    seeded = dynamic_cast<server::StoreAdministration&>(store).HasEntries();
  });
  EXPECT_TRUE(seeded);
  EXPECT_EQ(host.Session().WorkerNo(), QStringLiteral("8001"));
  // The kind gives it no name to keep drafts under: none are offered.
  EXPECT_EQ(host.Session().Offers() & protocol::kOfferReplyDrafts, 0u);
  EXPECT_NE(host.Session().Offers() & protocol::kOfferUndoDelete, 0u);
}

}  // namespace
}  // namespace workstation
