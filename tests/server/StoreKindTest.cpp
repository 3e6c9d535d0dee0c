// Which kind of store a target names, and each kind's rules for its
// operators. A target's kind comes from its text and the files that exist,
// never from what a file's name happens to look like.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/store/OpenStore.h"
#include "tests/support/TempDir.h"

namespace server {
namespace {

// The macro is needed as a number here and in the #if near the end. As a plain constant it lets
// both sets of expectations compile in every build, and the choice between them is made when the
// tests run.
constexpr bool kWithPostgres = USERIDEA_WITH_POSTGRES != 0;

// One target with the kind and location expected of it. The location has no second value for
// builds without PostgreSQL, because the text to open must come out the same even where the kind
// differs.
struct TargetCase {
  const char* name;
  std::string target;
  bool fileExists;               // a file of exactly this name is in the working directory
  std::string kind;              // with PostgreSQL built
  std::string location;          // what that kind opens
  // The default lets a row leave this out. It is filled where the build changes the answer:
  // "host=x colour=blue" is SQLite when libpq can reject the keyword, and PostgreSQL when
  // PostgreSQL is not built.
  std::string kindWithout = {};  // without PostgreSQL built (empty: as with it)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TargetCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// Runs in a folder of its own, so that relative names resolve there.
class TargetKind : public ::testing::TestWithParam<TargetCase> {
 protected:
  // The old directory is saved before the change, since TearDown has no other way back. The
  // working directory belongs to the whole process, so tests of this fixture cannot share a
  // process in parallel threads.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  // The fixture's members are destroyed only after TearDown, so the process has left the folder by
  // the time dir_ goes away.
  void TearDown() override { std::filesystem::current_path(previous_); }

  test_support::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_P(TargetKind, IsChosenFromTheTargetsText) {
  const TargetCase& c = GetParam();
  // The file has to exist before the target is resolved: "host=x dbname=y" is SQLite with the file
  // there and PostgreSQL without it. The temporary stream closes at the end of the statement.
  if (c.fileExists) std::ofstream(c.target) << "a file\n";
  const StoreTarget resolved = ResolveTarget(c.target);
  // The || binds tighter than the ?:, so the second kind is used only when PostgreSQL is not built
  // and the row gives one. For the missing "backup=1.sqlite" that means SQLite with PostgreSQL and
  // PostgreSQL without it.
  const std::string& kind = kWithPostgres || c.kindWithout.empty() ? c.kind : c.kindWithout;
  EXPECT_EQ(resolved.kind.Name(), kind);
  EXPECT_EQ(resolved.location, c.location);
  // Compares addresses, not names: both ways of asking must lead to the same kind object, so
  // ResolveTarget may not hand out a copy.
  EXPECT_EQ(&KindOf(c.target), &resolved.kind);
}

// Rows come in pairs that differ in one point, such as the same text with and without a file, or
// with and without "sqlite:". The lambda makes each row's name part of the test name, so names
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Targets, TargetKind,
    ::testing::Values(
        // A copied store whose name has "=": "backup" is no libpq keyword.
        TargetCase{"file_named_like_a_keyword_that_exists", "backup=1.sqlite", true, "SQLite",
                   "backup=1.sqlite"},
        TargetCase{"file_named_like_a_keyword_that_does_not_exist", "backup=1.sqlite", false,
                   "SQLite", "backup=1.sqlite", "PostgreSQL"},
        // A name libpq would read as a connection string, but the file is there.
        TargetCase{"existing_file_that_reads_as_a_connection_string", "host=x dbname=y", true,
                   "SQLite", "host=x dbname=y"},
        TargetCase{"keyword_string", "host=x dbname=y", false, "PostgreSQL", "host=x dbname=y"},
        TargetCase{"keyword_string_with_blanks_and_quotes", " dbname = 'user idea' port=5432",
                   false, "PostgreSQL", " dbname = 'user idea' port=5432"},
        TargetCase{"keyword_string_with_a_keyword_libpq_does_not_know", "host=x colour=blue", false,
                   "SQLite", "host=x colour=blue", "PostgreSQL"},
        TargetCase{"keyword_without_value_separator", "host=x dbname", false, "SQLite",
                   "host=x dbname", "PostgreSQL"},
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

// A plain TEST, so it does not get the fixture's folder. The parameterized tests are registered as
// Targets/TargetKind, which keeps the two suites apart.
TEST(TargetKind, SqlitePrefixWithoutPathIsRefused) {
  try {
    OpenStore("sqlite:");
    FAIL() << "an empty SQLite path was opened";
  } catch (const StoreError& error) {
    // Only the part of the message that shows the expected form is compared, so the wording around
    // it may change.
    EXPECT_NE(std::string(error.what()).find("sqlite:文件路径"), std::string::npos) << error.what();
  }
}

TEST(TargetKind, SqlitePrefixOpensTheFileItNames) {
  const test_support::TempDir dir;
  // The file name alone would read as a connection string, which makes the prefix matter when the
  // store is created.
  const std::filesystem::path file = dir.Path() / "host=x dbname=y";
  InitializeStore("sqlite:" + file.string(), {.demoData = true});
  EXPECT_TRUE(std::filesystem::exists(file));
  // Opened without the prefix this time: the file now exists, so its bare path must lead to the
  // same store, and the demo entries prove that it does.
  EXPECT_TRUE(OpenAdministration(file.string())->HasEntries());
}

// The rules of each kind for the operators an administrator adds.
struct OperatorCase {
  const char* name;
  std::string target;
  SeedData::Operator op;
  std::string refusal;  // empty: accepted
};

void PrintTo(const OperatorCase& c, std::ostream* out) { *out << c.name; }

class OperatorRules : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorRules, AreTheStoresOwn) {
  const OperatorCase& c = GetParam();
  // Only the kind is looked up and no store is opened, so the rows can name a host such as "db"
  // without a server behind it.
  const StoreKind& kind = KindOf(c.target);
  if (c.refusal.empty()) {
    EXPECT_NO_THROW(kind.RequireOperatorsFit({c.op}));
    return;
  }
  try {
    kind.RequireOperatorsFit({c.op});
    FAIL() << "accepted";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
  }
}

SeedData::Operator Op(std::string staffno, std::string cityid, std::string login) {
  SeedData::Operator op;
  // Assignment runs from right to left: name takes the moved string, then staffno copies it from
  // name. Moving into both separately would leave one of them without the value.
  op.staffno = op.name = std::move(staffno);
  op.cityid = std::move(cityid);
  op.login = std::move(login);
  return op;
}

// A function instead of a fixed list, because the PostgreSQL rows depend on the build.
std::vector<OperatorCase> OperatorCases() {
  std::vector<OperatorCase> cases{
      {"sqlite_with_region", ":memory:", Op("8010", "01", ""), ""},
      {"sqlite_with_role", ":memory:", Op("8010", "01", "alice"),
       "SQLite 库没有数据库登录，操作员 8010 不能指定数据库角色“alice”；请写成 --add-operator "
       "工号,姓名,地市"},
      {"sqlite_without_region", "sqlite:store.sqlite", Op("8010", "", ""),
       "SQLite 库的操作员须有归属地市：请写成 --add-operator 8010,姓名,地市"},
  };
  if (kWithPostgres) {
    cases.push_back({"postgres_with_role_and_no_region", "postgresql://db/useridea",
                     Op("8010", "", "alice"), ""});
    // The same operator that SQLite accepts, with region "01" and no login, is refused here: a
    // region does not make up for the missing role.
    cases.push_back({"postgres_without_role", "host=db dbname=useridea", Op("8010", "01", ""),
                     "操作员 8010 没有数据库角色：PostgreSQL 库的操作员以自己的数据库角色登录，"
                     "请写成 --add-operator 角色=8010"});
  } else {
    // This operator is accepted when PostgreSQL is built, so the refusal can only come from the
    // missing support and not from the operator.
    cases.push_back({"postgres_not_built", "postgresql://db/useridea", Op("8010", "", "alice"),
                     "本程序未带 PostgreSQL 支持"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OperatorRules, ::testing::ValuesIn(OperatorCases()),
                         [](const ::testing::TestParamInfo<OperatorCase>& param) {
                           return param.param.name;
                         });

#if !USERIDEA_WITH_POSTGRES
// Without PostgreSQL every use of a PostgreSQL target is refused with one
// message, and no SQLite file of its name appears.
TEST(WithoutPostgres, EveryUseOfAPostgresTargetIsRefused) {
  const test_support::TempDir dir;
  // There is no fixture here to restore the directory, so the test keeps the old one itself.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  for (const std::string target : {"postgresql://admin@db/useridea", "host=db dbname=useridea"}) {
    SCOPED_TRACE(target);
    const auto expectRefusal = [](auto&& use) {
      try {
        use();
        ADD_FAILURE() << "not refused";
      } catch (const StoreError& error) {
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test: the message may go on after these words but must begin with them.
        EXPECT_EQ(std::string(error.what()).rfind("本程序未带 PostgreSQL 支持", 0), 0u)
            << error.what();
      }
    };
    expectRefusal([&] { OpenStore(target); });
    expectRefusal([&] { InitializeStore(target, {.demoData = true}); });
    expectRefusal([&] { OpenAdministration(target); });
    // Checked after the three uses of each target. A fallback to SQLite would have left a file
    // such as "host=db dbname=useridea" in this folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  // Goes back before dir is destroyed at the end of the scope.
  std::filesystem::current_path(previous);
}
#endif

}  // namespace
}  // namespace server
