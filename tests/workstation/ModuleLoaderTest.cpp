/*
 * Checks how the module loader reports a module it cannot use and where it looks for one. The
 * first suite feeds ShowUserIdea a missing file, a file that is no library and libraries whose
 * entry is not exported, returns zero or throws; each must come back as a result with a reason,
 * not as an exception. The second lays out empty files under a temporary prefix and asks
 * FindModule which path it picks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "workstation/ModuleLoader.h"

namespace workstation {
namespace {

struct BrokenModule {
  const char* name;
  QString path;
  QStringList reasonContains;
};

// GoogleTest finds this by overload and prints the name in failure messages instead of the bytes
// of the struct.
void PrintTo(const BrokenModule& module, std::ostream* out) { *out << module.name; }

class BrokenModuleTest : public ::testing::TestWithParam<BrokenModule> {};

TEST_P(BrokenModuleTest, ReportsWhyTheWindowDidNotOpen) {
  // One loader serves both attempts, so anything it keeps from the first failure would show in the
  // second.
  ModuleLoader loader(GetParam().path);
  // Twice: a failed load is tried again and fails the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ShowResult result = loader.ShowUserIdea(42);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.window, 0u);
    // Only parts of the reason are compared, so the wording around them may change while cause
    // and, where listed, path must stay.
    for (const QString& part : GetParam().reasonContains) {
      EXPECT_TRUE(result.error.contains(part)) << "reason \"" << result.error.toStdString()
                                               << "\" lacks \"" << part.toStdString() << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, BrokenModuleTest,
    ::testing::Values(
        BrokenModule{"missing_file",
                     "/nonexistent/UserIdea.so",
                     {"找不到模块文件", "/nonexistent/UserIdea.so"}},
        BrokenModule{"not_a_library", MODULE_NOT_A_LIBRARY, {"无法加载模块", MODULE_NOT_A_LIBRARY}},
        BrokenModule{"entry_without_c_linkage",
                     MODULE_ENTRY_NOT_EXPORTED,
                     {"没有导出 ShowUserIdea", MODULE_ENTRY_NOT_EXPORTED}},
        BrokenModule{"entry_returns_zero", MODULE_ENTRY_RETURNS_ZERO, {"用户心语窗口未能打开"}},
        BrokenModule{"entry_throws", MODULE_ENTRY_THROWS, {"用户心语模块出错", "模块内部错误"}}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

// An installed tree under a temporary prefix: bin/ and the module folder,
// each holding UserIdea.so or not.
struct ModuleLocation {
  const char* name;
  bool inModuleFolder;
  bool besideExecutable;
  bool expectModuleFolder;  // else beside the executable
};

void PrintTo(const ModuleLocation& location, std::ostream* out) { *out << location.name; }

class ModuleSearchTest : public ::testing::TestWithParam<ModuleLocation> {};

TEST_P(ModuleSearchTest, PrefersTheInstalledModuleFolder) {
  // The tree is removed when prefix goes out of scope, so each layout starts empty.
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = prefix.filePath(QStringLiteral(INSTALL_BINDIR));
  const QString modules = prefix.filePath(QStringLiteral(INSTALL_MODULEDIR));
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QDir().mkpath(modules));
  const QString installed = modules + QStringLiteral("/UserIdea.so");
  const QString beside = bin + QStringLiteral("/UserIdea.so");
  // An empty file is enough, as FindModule is tested for the path it chooses and nothing is
  // loaded.
  const auto touch = [](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  };
  if (GetParam().inModuleFolder) {
    touch(installed);
  }
  if (GetParam().besideExecutable) {
    touch(beside);
  }
  // FindModule is given only the bin folder and has to reach the module folder from there. With
  // both files present the installed one wins; the one beside the executable is chosen only when
  // it is the sole one.
  EXPECT_EQ(ModuleLoader::FindModule(bin), GetParam().expectModuleFolder ? installed : beside);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModuleSearchTest,
                         ::testing::Values(ModuleLocation{"installed", true, false, true},
                                           ModuleLocation{"build_tree", false, true, false},
                                           ModuleLocation{"both", true, true, true},
                                           // The error then names the folder the module belongs in.
                                           ModuleLocation{"neither", false, false, true}),
                         [](const auto& testParam) { return std::string(testParam.param.name); });

}  // namespace
}  // namespace workstation
