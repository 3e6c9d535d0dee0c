// A kind of store from outside the registry (MemoryKind.h), registered by
// the test itself: chosen by its prefix, opened and served as the built-in
// kinds are, and refusing an option it does not take with its own message.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/server/MemoryKind.h"
#include "tests/support/FeedbackRequests.h"

namespace server_test {
namespace {

void Register() { server::RegisterStoreKind(MemoryStoreKind()); }

struct TargetCase {
  const char* name;
  std::string target;
  std::string kind;
  std::string location;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class MemoryKindTargets : public ::testing::TestWithParam<TargetCase> {
 protected:
  static void SetUpTestSuite() { Register(); }
};

TEST_P(MemoryKindTargets, AreChosenByItsPrefixBesideTheBuiltInKinds) {
  const TargetCase& c = GetParam();
  const server::StoreTarget resolved = server::ResolveTarget(c.target);
  EXPECT_EQ(resolved.kind.Name(), c.kind);
  EXPECT_EQ(resolved.location, c.location);
  // Listed after the built-in kinds; the file store stays the first.
  EXPECT_EQ(server::StoreKinds().back(), &MemoryStoreKind());
  EXPECT_EQ(server::StoreKinds().front()->Name(), "SQLite");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MemoryKindTargets,
    ::testing::Values(TargetCase{"memory_prefix", "memory:x", "Memory", "x"},
                      TargetCase{"memory_prefix_without_a_name", "memory:", "Memory", ""},
                      TargetCase{"sqlite_memory", ":memory:", "SQLite", ":memory:"},
                      TargetCase{"sqlite_memory_prefix", "sqlite::memory:", "SQLite", ":memory:"},
                      TargetCase{"sqlite_prefix_on_a_memory_name", "sqlite:memory:x", "SQLite",
                                 "memory:x"},
                      TargetCase{"plain_file", "store.sqlite", "SQLite", "store.sqlite"},
                      TargetCase{"uri", "postgresql://db/x", "PostgreSQL", "postgresql://db/x"}),
    [](const ::testing::TestParamInfo<TargetCase>& param) { return param.param.name; });

class MemoryKindTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Register(); }
  void SetUp() override {
    savedShortDate_ = vcl::FormatSettings().ShortDateFormat;
    vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  }
  void TearDown() override { vcl::FormatSettings().ShortDateFormat = savedShortDate_; }

  // The replies listed by a query of every entry, by id (empty: none).
  static std::map<std::int64_t, std::string> List(server::FeedbackServer& server) {
    const vcl::Variant packet = server.OpenByServerFlag(std::string(protocol::kQueryFlag),
                                                        feedback_requests::QueryAll("8001"));
    const vcl::DataPacket& rows = *packet.AsPacket();
    const std::size_t id = *rows.ColumnIndex("id");
    const std::size_t answ = *rows.ColumnIndex("answ");
    std::map<std::int64_t, std::string> replies;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
      replies[static_cast<std::int64_t>(rows.Number(r, id))] =
          rows.IsNull(r, answ) ? "" : std::string(rows.Text(r, answ));
    }
    return replies;
  }

 private:
  std::string savedShortDate_;
};

server::SeedData TwoEntries() {
  server::SeedData data;
  data.regions = {{"01", "甲市"}};
  data.operators = {{"8001", "甲", "01", ""}};
  data.subscribers = {{"13800000001", "01"}};
  const vcl::TDateTime at = vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0);
  data.entries = {{1, at, "13800000001", "小鱼", "问一", std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt},
                  {2, at, "13800000001", "小鱼", "问二", std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt}};
  return data;
}

TEST_F(MemoryKindTest, IsOpenedByTargetAndServedByTheFeedbackServer) {
  const std::unique_ptr<server::Store> store = server::OpenStore("memory:x");
  ASSERT_NE(store, nullptr);
  // A new store, as a new file is: the host seeds it through its
  // administration.
  ASSERT_TRUE(MemoryStoreKind().MakesNewStore("x"));
  auto* admin = dynamic_cast<server::StoreAdministration*>(store.get());
  ASSERT_NE(admin, nullptr);
  admin->Seed(TwoEntries());

  server::FeedbackServer server(*store, std::string("8001"));
  EXPECT_EQ(List(server), (std::map<std::int64_t, std::string>{{1, ""}, {2, ""}}));

  server.UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                            feedback_requests::Reply("已处理", "01", "8001", 1));
  server.UpdateByServerFlag(std::string(protocol::kDeleteFlag), feedback_requests::Delete(2));
  EXPECT_EQ(List(server), (std::map<std::int64_t, std::string>{{1, "已处理"}}));
  // The guarded changes hold as on every kind: a deleted entry takes no reply.
  EXPECT_THROW(server.UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                         feedback_requests::Reply("再答", "01", "8001", 2)),
               server::RequestError);
  EXPECT_EQ(admin->Archive().size(), 1u);

  // Nothing of it is kept for the seat, and each open is a store of its own.
  EXPECT_EQ(MemoryStoreKind().Identity("x"), std::nullopt);
  EXPECT_FALSE(
      dynamic_cast<server::StoreAdministration&>(*server::OpenStore("memory:x")).HasEntries());
}

struct OptionCase {
  const char* name;
  std::string option;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class MemoryKindOptions : public ::testing::TestWithParam<OptionCase> {
 protected:
  static void SetUpTestSuite() { Register(); }
};

// Refused before anything opens, by every way a store is opened, with the
// kind's own message; the built-in kind that takes the option is not asked.
TEST_P(MemoryKindOptions, AnOptionItDoesNotTakeIsRefusedWithItsOwnMessage) {
  const OptionCase& c = GetParam();
  EXPECT_FALSE(MemoryStoreKind().Takes(c.option));
  const server::StoreOpening opening{.settings = {{c.option, "memory:y"}}};
  const std::string refusal = "内存库不接受 --" + c.option + " 选项：它只为测试而有，什么也不用设";
  EXPECT_EQ(MemoryStoreKind().RefusesSetting(c.option), refusal);
  const auto expectRefusal = [&](const char* how, auto&& open) {
    try {
      open();
      ADD_FAILURE() << how << ": not refused";
    } catch (const server::StoreError& error) {
      EXPECT_EQ(std::string(error.what()), refusal) << how;
    }
  };
  expectRefusal("OpenStore", [&] { server::OpenStore("memory:x", opening); });
  expectRefusal("InitializeStore", [&] { server::InitializeStore("memory:x", {}, opening); });
  expectRefusal("OpenAdministration", [&] { server::OpenAdministration("memory:x", opening); });
}

INSTANTIATE_TEST_SUITE_P(Options, MemoryKindOptions,
                         ::testing::Values(OptionCase{"list_database", "list-database"},
                                           OptionCase{"listen_database", "listen-database"},
                                           OptionCase{"list_max_lag", "list-max-lag"},
                                           OptionCase{"an_option_no_kind_has", "colour"}),
                         [](const ::testing::TestParamInfo<OptionCase>& param) {
                           return param.param.name;
                         });

// A kind that is no kind of store: only its name matters here.
class NamedKind final : public server::StoreKind {
 public:
  explicit NamedKind(std::string name) : name_(std::move(name)) {}
  std::string_view Name() const override { return name_; }
  std::string_view TargetSyntax() const override { return {}; }
  std::optional<std::string> PrefixedLocation(const std::string& /*target*/) const override {
    return std::nullopt;
  }
  std::optional<std::string> Identity(const std::string& /*location*/) const override {
    return std::nullopt;
  }
  void RequireOperatorsFit(const std::vector<server::SeedData::Operator>& /*ops*/) const override {}
  std::string DemoDataSeeded() const override { return {}; }
  std::unique_ptr<server::Store> Open(const std::string& /*location*/,
                                      const server::StoreOpening& /*opening*/) const override {
    throw server::StoreError("not a store");
  }
  std::unique_ptr<server::StoreAdministration> Initialize(
      const std::string& /*location*/, const server::StoreOpening& /*opening*/) const override {
    throw server::StoreError("not a store");
  }
  std::unique_ptr<server::StoreAdministration> OpenAdministration(
      const std::string& /*location*/, const server::StoreOpening& /*opening*/) const override {
    throw server::StoreError("not a store");
  }

 private:
  std::string name_;
};

TEST(RegisterStoreKind, ListsAKindOnceAndRefusesAnotherOfANameListedAlready) {
  Register();
  const std::size_t listed = server::StoreKinds().size();
  Register();
  EXPECT_EQ(server::StoreKinds().size(), listed);
  for (const char* name : {"SQLite", "PostgreSQL", "Memory"}) {
    SCOPED_TRACE(name);
    const NamedKind other(name);
    EXPECT_THROW(server::RegisterStoreKind(other), std::invalid_argument);
    EXPECT_EQ(server::StoreKinds().size(), listed);
  }
  EXPECT_EQ(listed, 3u);  // the two built in, and this one
}

}  // namespace
}  // namespace server_test
