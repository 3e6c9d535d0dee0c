// Which kind of store a target names, and each kind's rules for its
// operators. A target's kind comes from its text and the files that exist,
// never from what a file's name happens to look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/store/OpenStore.h"
#include "tests/support/TempDir.h"
#if USERIDEA_WITH_POSTGRES
#include "server/postgres/PostgresKind.h"
#endif

namespace server {
namespace {

// Lets ordinary if statements choose the expectation, so both branches are compiled in either
// build. The macro must be defined with a value: #if would read a missing one as 0, but this line
// would not compile.
constexpr bool kWithPostgres = USERIDEA_WITH_POSTGRES != 0;

// One row for IsChosenFromTheTargetsText. Rows are filled by position, so one that gives a fault
// writes {} for kindWithout to reach it, and the others simply stop after location.
struct TargetCase {
  // Becomes the last part of the test's name, so it must be unique in its suite and use only
  // letters, digits and underscores.
  const char* name;
  std::string target;
  bool fileExists;               // a file of exactly this name is in the working directory
  std::string kind;              // with PostgreSQL built
  std::string location;          // what that kind opens
  std::string kindWithout = {};  // without PostgreSQL built (empty: as with it)
  // A target of the call centre's form that libpq cannot read: what the
  // refusal to open it says of the fault (with PostgreSQL built; without
  // it, that this build has none), and a part of its password, which the
  // refusal never shows.
  std::string fault = {};
  std::string secret = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// Runs in a folder of its own, so that relative names resolve there.
class TargetKind : public ::testing::TestWithParam<TargetCase> {
 protected:
  // The working directory belongs to the whole process, so the old one is saved before the move;
  // tests of this fixture cannot share a process with threads that use relative paths.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time dir_ goes.
  void TearDown() override { std::filesystem::current_path(previous_); }

  test_support::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_P(TargetKind, IsChosenFromTheTargetsText) {
  const TargetCase& c = GetParam();
  // The file has to exist before the target is resolved, because "host=x dbname=y" means a file if
  // there is one and a connection string otherwise. The stream is a temporary, closed at the end
  // of the statement.
  if (c.fileExists) std::ofstream(c.target) << "a file\n";
  const StoreTarget resolved = ResolveTarget(c.target);
  // No row below sets kindWithout, so a PostgreSQL target is expected to keep that kind's name
  // even in a build without it. Only opening it differs between the builds.
  const std::string& kind = kWithPostgres || c.kindWithout.empty() ? c.kind : c.kindWithout;
  EXPECT_EQ(resolved.kind.Name(), kind);
  EXPECT_EQ(resolved.location, c.location);
  // Compares addresses, not names: both lookups must lead to the very same kind object.
  EXPECT_EQ(&KindOf(c.target), &resolved.kind);
  // Rows without a fault end here and open nothing, so they may name hosts and folders that do not
  // exist.
  if (c.fault.empty()) return;
  // The three ways into a store must refuse alike. InitializeStore matters most for the check on
  // the empty folder below, since its work is to create a store.
  for (const auto& open : std::initializer_list<std::function<void()>>{
           [&] { OpenStore(c.target); }, [&] { InitializeStore(c.target, {}); },
           [&] { OpenAdministration(c.target); }}) {
    try {
      open();
      // Records the failure without leaving the test, so the remaining ways are still tried.
      ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
      // The message says what to check; libpq's words on the fault are its
      // detail, for the trace and the administrator.
      const std::string message = error.what();
      const std::string& detail = error.Detail();
      if (kWithPostgres) {
        EXPECT_NE(message.find("的写法不正确"), std::string::npos) << message;
        // Tells whose words the fault is by its characters. Text in plain ASCII, such as missing
        // "=" after "dbname", is libpq's and belongs in the detail alone. “host=x password=******”
        // has curly quotes, so it is the program's own and is looked for in the message. The cast
        // is needed because a signed char of a UTF-8 sequence is negative and would pass as below
        // 0x80.
        const bool libpqWords = std::all_of(c.fault.begin(), c.fault.end(), [](char ch) {
          return static_cast<unsigned char>(ch) < 0x80;
        });
        EXPECT_NE((libpqWords ? detail : message).find(c.fault), std::string::npos)
            << message << " / " << detail;
        if (libpqWords) {
          EXPECT_EQ(message.find(c.fault), std::string::npos) << message;
        }
      } else {
        EXPECT_NE(message.find("本程序未带 PostgreSQL 支持"), std::string::npos) << message;
      }
      // Checked in both builds and in both texts, since the detail is also written where people
      // read it. For the bad escape the part is "zzret", which would show even if only the
      // undecodable end of the password were quoted.
      if (!c.secret.empty()) {
        EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
        EXPECT_EQ(detail.find(c.secret), std::string::npos) << detail;
      }
    }
  }
  // No file may appear under the refused name. The rows that get this far all have fileExists
  // false; one that made its own file would fail here.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

// Some rows worked through: "sqlite:host=x" loses its prefix and opens "host=x", and
// "sqlite::memory:" becomes ":memory:", since only the first colon belongs to the prefix.
// Connection strings are passed on unchanged, down to the leading blank of " dbname = 'user idea'
// port=5432". "/srv/a=b/store.sqlite" stays a file although it contains "=" and does not exist.
INSTANTIATE_TEST_SUITE_P(
    Targets, TargetKind,
    ::testing::Values(
        // A copied store whose name has "=": "backup" is no libpq keyword.
        TargetCase{"file_named_like_a_keyword_that_exists", "backup=1.sqlite", true, "SQLite",
                   "backup=1.sqlite"},
        // A name of that form is a connection string unless the file exists:
        // refused as one that libpq cannot read, never made a new file.
        TargetCase{"file_named_like_a_keyword_that_does_not_exist",
                   "backup=1.sqlite",
                   false,
                   "PostgreSQL",
                   "backup=1.sqlite",
                   {},
                   "请写成 sqlite:文件路径"},
        // A name libpq would read as a connection string, but the file is there.
        TargetCase{"existing_file_that_reads_as_a_connection_string", "host=x dbname=y", true,
                   "SQLite", "host=x dbname=y"},
        TargetCase{"keyword_string", "host=x dbname=y", false, "PostgreSQL", "host=x dbname=y"},
        TargetCase{"keyword_string_with_blanks_and_quotes", " dbname = 'user idea' port=5432",
                   false, "PostgreSQL", " dbname = 'user idea' port=5432"},
        TargetCase{"keyword_string_with_a_keyword_libpq_does_not_know",
                   "host=x colour=blue",
                   false,
                   "PostgreSQL",
                   "host=x colour=blue",
                   {},
                   "invalid connection option \"colour\""},
        TargetCase{"unknown_keyword_after_a_password",
                   "host=/tmp dbname=x user=op password=s3cret colour=blue",
                   false,
                   "PostgreSQL",
                   "host=/tmp dbname=x user=op password=s3cret colour=blue",
                   {},
                   "invalid connection option \"colour\"",
                   "s3cret"},
        TargetCase{"keyword_without_value_separator",
                   "host=x dbname",
                   false,
                   "PostgreSQL",
                   "host=x dbname",
                   {},
                   "missing \"=\" after \"dbname\""},
        // libpq reads "secret" as the next keyword.
        TargetCase{"password_with_an_unquoted_blank",
                   "host=x password=my secret",
                   false,
                   "PostgreSQL",
                   "host=x password=my secret",
                   {},
                   "“host=x password=******”",
                   "secret"},
        TargetCase{"uri_with_a_password_and_an_unknown_parameter",
                   "postgresql://op:s3cret@db/useridea?colour=blue",
                   false,
                   "PostgreSQL",
                   "postgresql://op:s3cret@db/useridea?colour=blue",
                   {},
                   "invalid URI query parameter: \"colour\"",
                   "s3cret"},
        // libpq quotes the whole URI.
        TargetCase{"uri_with_a_password_and_an_unclosed_address",
                   "postgresql://op:s3cret@[::1/useridea",
                   false,
                   "PostgreSQL",
                   "postgresql://op:s3cret@[::1/useridea",
                   {},
                   "IPv6 host address in URI: \"postgresql://op:******@[::1/useridea\"",
                   "s3cret"},
        // libpq quotes the value it cannot decode: the password.
        TargetCase{"uri_with_a_bad_escape_in_the_password",
                   "postgresql://op:s3c%zzret@db/x",
                   false,
                   "PostgreSQL",
                   "postgresql://op:s3c%zzret@db/x",
                   {},
                   "invalid percent-encoded token: \"******\"",
                   "zzret"},
        TargetCase{"uri_with_a_password_in_its_query_and_an_unknown_parameter",
                   "postgres://db/x?password=s3cret&colour=1",
                   false,
                   "PostgreSQL",
                   "postgres://db/x?password=s3cret&colour=1",
                   {},
                   "invalid URI query parameter: \"colour\"",
                   "s3cret"},
        TargetCase{"uri", "postgresql://admin@db:5433/useridea?sslmode=disable", false,
                   "PostgreSQL", "postgresql://admin@db:5433/useridea?sslmode=disable"},
        TargetCase{"short_uri", "postgres://db/useridea", false, "PostgreSQL",
                   "postgres://db/useridea"},
        TargetCase{"sqlite_prefix_on_a_keyword_string", "sqlite:host=x", false, "SQLite", "host=x"},
        TargetCase{"sqlite_prefix_on_a_uri", "sqlite:postgresql://db/x", false, "SQLite",
                   "postgresql://db/x"},
        TargetCase{"sqlite_prefix_on_a_path", "sqlite:/var/lib/useridea/store.sqlite", false,
                   "SQLite", "/var/lib/useridea/store.sqlite"},
        TargetCase{"sqlite_memory", "sqlite::memory:", false, "SQLite", ":memory:"},
        TargetCase{"memory", ":memory:", false, "SQLite", ":memory:"},
        TargetCase{"plain_file", "store.sqlite", false, "SQLite", "store.sqlite"},
        TargetCase{"path_with_equals_in_a_folder", "/srv/a=b/store.sqlite", false, "SQLite",
                   "/srv/a=b/store.sqlite"}),
    [](const ::testing::TestParamInfo<TargetCase>& param) { return param.param.name; });

// SQLite takes an empty file name as a private temporary database, so without a refusal the data
// would vanish on closing. As a plain TEST this does not use the fixture, and the working
// directory stays as it was.
TEST(TargetKind, SqlitePrefixWithoutPathIsRefused) {
  try {
    OpenStore("sqlite:");
    FAIL() << "an empty SQLite path was opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("sqlite:文件路径"), std::string::npos) << error.what();
  }
}

// The name would read as a connection string, yet after the prefix it is a path like any other.
TEST(TargetKind, SqlitePrefixOpensTheFileItNames) {
  const test_support::TempDir dir;
  const std::filesystem::path file = dir.Path() / "host=x dbname=y";
  InitializeStore("sqlite:" + file.string(), {.demoData = true});
  EXPECT_TRUE(std::filesystem::exists(file));
  // The second opening has no prefix: the file now exists, so its bare path is enough. Finding
  // entries shows that the demo data went into this file.
  EXPECT_TRUE(OpenAdministration(file.string())->HasEntries());
}

// The rules of each kind for the operators an administrator adds.
struct OperatorCase {
  const char* name;
  std::string target;
  // The operator as an administrator would give it: number, region and database login, either of
  // the last two possibly empty.
  SeedData::Operator op;
  std::string refusal;  // empty: accepted
};

void PrintTo(const OperatorCase& c, std::ostream* out) { *out << c.name; }

class OperatorRules : public ::testing::TestWithParam<OperatorCase> {};

// Only the kind is asked and no store is opened, so the targets need neither a file nor a running
// database server.
TEST_P(OperatorRules, AreTheStoresOwn) {
  const OperatorCase& c = GetParam();
  const StoreKind& kind = KindOf(c.target);
  if (c.refusal.empty()) {
    // The accepted case must return here, or the code below would report the lack of an exception
    // as a failure.
    EXPECT_NO_THROW(kind.RequireOperatorsFit({c.op}));
    return;
  }
  try {
    kind.RequireOperatorsFit({c.op});
    FAIL() << "accepted";
  } catch (const StoreError& error) {
    // Looks for the refusal anywhere in the message, so the kind may put words before or after it.
    EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
  }
}

SeedData::Operator Op(std::string staffno, std::string cityid, std::string login) {
  SeedData::Operator op;
  // Assignment runs from right to left: name takes the moved string and staffno then copies it
  // from name, so both hold the number.
  op.staffno = op.name = std::move(staffno);
  op.cityid = std::move(cityid);
  op.login = std::move(login);
  return op;
}

// A function rather than a fixed list, because the rows for PostgreSQL depend on the build.
std::vector<OperatorCase> OperatorCases() {
  std::vector<OperatorCase> cases{
      {"sqlite_with_region", ":memory:", Op("8010", "01", ""), ""},
      {"sqlite_with_role", ":memory:", Op("8010", "01", "alice"),
       "SQLite 库没有数据库登录，操作员 8010 不能指定数据库角色“alice”；请写成 --add-operator "
       "工号,姓名,地市"},
      {"sqlite_without_region", "sqlite:store.sqlite", Op("8010", "", ""),
       "SQLite 库的操作员须有归属地市：请写成 --add-operator 8010,姓名,地市"},
  };
  // The kinds' rules are nearly opposite. Operator 8010 with region "01" and no login suits SQLite
  // but is refused by PostgreSQL, while 8010 with login "alice" and no region is accepted by
  // PostgreSQL.
  if (kWithPostgres) {
    cases.push_back({"postgres_with_role_and_no_region", "postgresql://db/useridea",
                     Op("8010", "", "alice"), ""});
    cases.push_back({"postgres_without_role", "host=db dbname=useridea", Op("8010", "01", ""),
                     "操作员 8010 没有数据库角色：PostgreSQL 库的操作员以自己的数据库角色登录，"
                     "请写成 --add-operator 角色=8010"});
  } else {
    // The same operator that a build with PostgreSQL accepts, so the refusal can only come from
    // the missing support.
    cases.push_back({"postgres_not_built", "postgresql://db/useridea", Op("8010", "", "alice"),
                     "本程序未带 PostgreSQL 支持"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OperatorRules, ::testing::ValuesIn(OperatorCases()),
                         [](const ::testing::TestParamInfo<OperatorCase>& param) {
                           return param.param.name;
                         });

// Which options each kind takes beside its target, asked of the kind.
struct TakesCase {
  const char* name;
  std::string target;
  std::string option;
  // Whether the kind takes the option; the test derives from it both the answer of Takes and the
  // number of entries in Options.
  bool taken;
};

void PrintTo(const TakesCase& c, std::ostream* out) { *out << c.name; }

class KindOptions : public ::testing::TestWithParam<TakesCase> {};

// The kind answers the same question in two ways, and the two must agree: a name it takes is
// listed, and a name it does not take is not.
TEST_P(KindOptions, AreTheKindsToSay) {
  const TakesCase& c = GetParam();
  const StoreKind& kind = KindOf(c.target);
  EXPECT_EQ(kind.Takes(c.option), c.taken);
  // A span does not own its elements, so the kind has to keep its options alive after the call
  // returns.
  const std::span<const StoreOption> options = kind.Options();
  // Exactly one entry for a taken option: a name listed twice would count 2 and fail, where a mere
  // search would pass.
  EXPECT_EQ(std::count_if(options.begin(), options.end(),
                          [&](const StoreOption& o) { return o.name == c.option; }),
            c.taken ? 1 : 0);
}

// A build without PostgreSQL reads the same options for its targets.
INSTANTIATE_TEST_SUITE_P(
    Options, KindOptions,
    ::testing::Values(
        TakesCase{"sqlite_no_list_target", ":memory:", "list-database", false},
        TakesCase{"sqlite_no_lag", "store.sqlite", "list-max-lag", false},
        TakesCase{"sqlite_no_listen_target", "sqlite:x", "listen-database", false},
        TakesCase{"postgres_list_target", "postgresql://db/x", "list-database", true},
        TakesCase{"postgres_lag", "postgres://db/x", "list-max-lag", true},
        TakesCase{"postgres_listen_target", "postgresql://db/x", "listen-database", true},
        TakesCase{"postgres_own_change_wait", "postgresql://db/x", "list-own-change-wait", true},
        TakesCase{"sqlite_no_own_change_wait", ":memory:", "list-own-change-wait", false},
        TakesCase{"postgres_no_other", "postgresql://db/x", "undo-minutes", false}),
    [](const ::testing::TestParamInfo<TakesCase>& param) { return param.param.name; });

// The values of the call centre's options, as its kind checks them.
struct SettingsCase {
  const char* name;
  // Option names, without leading dashes, with their values as typed; turning the text into
  // numbers is left to the kind.
  StoreSettings settings;
  std::string error;  // empty: right
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class CentreSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CentreSettings, AreCheckedByTheirKind) {
  const SettingsCase& c = GetParam();
  // CheckSettings returns its complaint instead of throwing, and an empty string means that the
  // settings are right. The host in the target is never contacted, and the same answers are
  // expected in a build without PostgreSQL.
  EXPECT_EQ(KindOf("postgresql://db/x").CheckSettings(c.settings), c.error);
}

// One message serves two faults: a lag that is not a whole number of at least 0, and a lag given
// without a list target.
const std::string kLagRefusal = "--list-max-lag 须是不小于 0 的秒数，并与 --list-database 同用";
const std::string kWaitRefusal =
    "list-own-change-wait 须是不小于 0 的毫秒数，并与 list-database 同用";

// The number may have blanks around it and a sign: " 3 ", "+3" and "-0" pass, the last because it
// is zero. "-1" is negative, "2.5" is not whole, and 99999999999 is beyond a 32-bit int, whose
// largest value is 2147483647. A lag or a wait without list-database is refused even when its own
// value is fine.
INSTANTIATE_TEST_SUITE_P(
    Settings, CentreSettings,
    ::testing::Values(
        SettingsCase{"none", {}, ""},
        SettingsCase{"a_list_target", {{"list-database", "host=s"}}, ""},
        SettingsCase{"a_listen_target", {{"listen-database", "host=l"}}, ""},
        SettingsCase{"a_lag", {{"list-database", "host=s"}, {"list-max-lag", "30"}}, ""},
        SettingsCase{"a_lag_with_blanks", {{"list-database", "h"}, {"list-max-lag", " 3 "}}, ""},
        SettingsCase{"a_lag_of_zero", {{"list-database", "h"}, {"list-max-lag", "-0"}}, ""},
        SettingsCase{"a_lag_with_a_plus", {{"list-database", "h"}, {"list-max-lag", "+3"}}, ""},
        SettingsCase{"a_lag_alone", {{"list-max-lag", "3"}}, kLagRefusal},
        SettingsCase{
            "a_negative_lag", {{"list-database", "h"}, {"list-max-lag", "-1"}}, kLagRefusal},
        SettingsCase{
            "a_lag_in_words", {{"list-database", "h"}, {"list-max-lag", "soon"}}, kLagRefusal},
        SettingsCase{"a_fraction", {{"list-database", "h"}, {"list-max-lag", "2.5"}}, kLagRefusal},
        SettingsCase{"an_empty_lag", {{"list-database", "h"}, {"list-max-lag", ""}}, kLagRefusal},
        SettingsCase{"a_lag_beyond_int",
                     {{"list-database", "h"}, {"list-max-lag", "99999999999"}},
                     kLagRefusal},
        SettingsCase{
            "an_own_change_wait", {{"list-database", "h"}, {"list-own-change-wait", "300"}}, ""},
        SettingsCase{"an_own_change_wait_alone", {{"list-own-change-wait", "300"}}, kWaitRefusal},
        SettingsCase{"an_own_change_wait_in_words",
                     {{"list-database", "h"}, {"list-own-change-wait", "soon"}},
                     kWaitRefusal}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) { return param.param.name; });

// A setting of an option its kind does not take, or with a value the kind
// refuses, stops the store from opening, with the kind's message.
TEST(KindSettings, AreRefusedBeforeTheStoreOpens) {
  const test_support::TempDir dir;
  const std::string file = (dir.Path() / "store.sqlite").string();
  // The third row expects the complaint about the lag in both builds, so settings must be checked
  // before a missing PostgreSQL support is reported. In the second, "colour" shows that an option
  // unknown to the kind is refused and not ignored.
  const struct {
    std::string target;
    StoreSettings settings;
    std::string refusal;
  } cases[] = {
      {file, {{"list-database", "postgresql://db/x"}}, "SQLite 库不使用 --list-database 选项"},
      {":memory:", {{"colour", "blue"}}, "SQLite 库不使用 --colour 选项"},
      {"postgresql://db/x", {{"list-max-lag", "3"}}, kLagRefusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const StoreOpening opening{.settings = c.settings};
    for (const auto& open : std::initializer_list<std::function<void()>>{
             [&] { OpenStore(c.target, opening); }, [&] { InitializeStore(c.target, {}, opening); },
             [&] { OpenAdministration(c.target, opening); }}) {
      try {
        open();
        ADD_FAILURE() << "opened";
      } catch (const StoreError& error) {
        // The whole message is compared, so nothing may be added to the kind's own words on the
        // way out.
        EXPECT_EQ(std::string(error.what()), c.refusal);
      }
    }
    // The settings are looked at before the file is touched: even InitializeStore must not have
    // created it.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// What a seat keeps its files of a store under: the kind's name for it.
TEST(KindIdentity, IsTheFilesPathOrTheTargetWithoutItsPassword) {
  const test_support::TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  std::ofstream("store.sqlite") << "";
  // Built from the current path and not from dir.Path(), because the system may report the folder
  // with its symbolic links resolved.
  const std::string absolute = (std::filesystem::current_path() / "store.sqlite").string();
  // A store in memory has no identity, and the three spellings of one file share a single one. A
  // target without a password is its own identity; one with a password is rewritten as keywords
  // that leave it out, which takes libpq to do.
  const struct {
    std::string target;
    std::optional<std::string> identity;
    std::optional<std::string> withoutPostgres = {};  // when it differs
  } cases[] = {
      {":memory:", std::nullopt},
      {"sqlite::memory:", std::nullopt},
      {"store.sqlite", absolute},
      {"sqlite:store.sqlite", absolute},
      {"sqlite:./store.sqlite", absolute},
      {"postgresql://op@db/x", "postgresql://op@db/x"},
      {"postgresql://op:pw-1@db/x", "user=op dbname=x host=db", "postgresql://op:pw-1@db/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const StoreTarget resolved = ResolveTarget(c.target);
    // An empty withoutPostgres means "the same as identity". Without PostgreSQL, the last row
    // therefore uses its own value and the others fall back. Both arms are lvalues of one type, so
    // the reference binds to the row and not to a temporary.
    const std::optional<std::string>& expected =
        kWithPostgres || !c.withoutPostgres ? c.identity : c.withoutPostgres;
    EXPECT_EQ(resolved.kind.Identity(resolved.location), expected);
  }
  // Restored before dir is destroyed at the end of the test. The checks above are EXPECTs, so a
  // failed one does not skip this.
  std::filesystem::current_path(previous);
}

// Only a kind whose targets can hold a password takes one out; the file
// store's names are names, whatever they read like.
TEST(KindPassword, IsTakenOutOfATargetOfAKindThatHasOne) {
  // After the prefix, "password=pw" is a file name. Cutting it would make the target name a
  // different file.
  EXPECT_EQ(KindOf("sqlite:password=pw").TakePassword("sqlite:password=pw"), std::nullopt);
  EXPECT_EQ(KindOf(":memory:").TakePassword(":memory:"), std::nullopt);
  const std::optional<TargetAndPassword> split =
      KindOf("postgresql://op:pw-2@db/x").TakePassword("postgresql://op:pw-2@db/x");
  // Without PostgreSQL there is nothing to take the URI apart, so an empty result is the right one
  // there.
  ASSERT_EQ(split.has_value(), kWithPostgres);
  if (split) {
    EXPECT_EQ(split->password, "pw-2");
    // Only the absence of the password is required; the form in which the rest of the target comes
    // back is left open.
    EXPECT_EQ(split->target.find("pw-2"), std::string::npos) << split->target;
  }
}

#if USERIDEA_WITH_POSTGRES
// The call centre's kind reads its settings by name, each over its default.
TEST(CentreOpening, ReadsTheSettingsGivenByName) {
  StoreOpening opening;
  opening.settings = {{"list-database", "host=typed"},
                      {"list-own-change-wait", "700"},
                      {"listen-database", "host=typed-listen"}};
  const PostgresOpening given = ReadOpening(opening);
  EXPECT_EQ(given.lists.target, "host=typed");
  // No lag was given, so the default of five seconds stands although the other settings are
  // replaced: each value falls back on its own.
  EXPECT_EQ(given.lists.maxLag, std::chrono::seconds(5));
  EXPECT_EQ(given.lists.ownChangeWait, std::chrono::milliseconds(700));
  EXPECT_EQ(given.listenTarget, "host=typed-listen");

  // Assigns a whole new set, so nothing of the first one can carry over into the second reading.
  opening.settings = {{"list-database", "host=s"},
                      {"list-max-lag", " 30"},
                      {"listen-database", "host=l"},
                      {"list-own-change-wait", "700"}};
  const PostgresOpening named = ReadOpening(opening);
  EXPECT_EQ(named.lists.target, "host=s");
  // " 30" is accepted with its leading blank and read as seconds, while the wait below is in
  // milliseconds.
  EXPECT_EQ(named.lists.maxLag, std::chrono::seconds(30));
  EXPECT_EQ(named.lists.ownChangeWait, std::chrono::milliseconds(700));
  EXPECT_EQ(named.listenTarget, "host=l");

  // Without a lag or a wait, the kind's own defaults.
  const PostgresOpening lagless = ReadOpening({.settings = {{"list-database", "host=s"}}});
  EXPECT_EQ(lagless.lists.target, "host=s");
  EXPECT_EQ(lagless.lists.maxLag, std::chrono::seconds(5));
  EXPECT_EQ(lagless.listenTarget, "");
  // std::chrono converts before comparing, so a default held as 2000 milliseconds equals these two
  // seconds.
  EXPECT_EQ(lagless.lists.ownChangeWait, std::chrono::seconds(2));
}
#endif

#if !USERIDEA_WITH_POSTGRES
// Without PostgreSQL every use of a PostgreSQL target is refused with one
// message, and no SQLite file of its name appears.
TEST(WithoutPostgres, EveryUseOfAPostgresTargetIsRefused) {
  const test_support::TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  // A relative file name would be created here, which is what makes the check for an empty folder
  // meaningful.
  std::filesystem::current_path(dir.Path());
  // The two forms of a PostgreSQL target. The second is also a valid file name, so falling back to
  // SQLite would leave a file called "host=db dbname=useridea".
  for (const std::string target : {"postgresql://admin@db/useridea", "host=db dbname=useridea"}) {
    SCOPED_TRACE(target);
    const auto expectRefusal = [](auto&& use) {
      try {
        use();
        ADD_FAILURE() << "not refused";
      } catch (const StoreError& error) {
        // Only the start is fixed, so the message may go on with advice.
        EXPECT_EQ(std::string(error.what()).rfind("本程序未带 PostgreSQL 支持", 0), 0u)
            << error.what();
      }
    };
    expectRefusal([&] { OpenStore(target); });
    expectRefusal([&] { InitializeStore(target, {.demoData = true}); });
    expectRefusal([&] { OpenAdministration(target); });
    // Checked after each target, so SCOPED_TRACE names the one that left something behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  std::filesystem::current_path(previous);
}
#endif

}  // namespace
}  // namespace server
