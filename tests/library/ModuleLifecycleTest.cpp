// The module as a host sees it: its one export and the window's lifecycle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>
#include <regex>
#include <set>

#include "platform/ui/Handles.h"
#include "tests/support/ErrorKinds.h"
#include "tests/support/LoadedModule.h"
#include "tests/support/Packets.h"
#include "tests/support/TestHost.h"

namespace {

using testing_host::LoadedModule;

// Loads the built module and drives it through ShowUserIdea, which returns a window handle or 0.
// The constructor prepares the session's answers before any call, and tests then compare the
// handle, the open subwindows, the logged requests and the errors the host was shown. Closing a
// window only schedules its deletion, so tests deliver the deferred deletions before looking for
// what is left. A separate test reads the module's symbol table with nm and checks what it
// exports.
class ModuleLifecycleTest : public ::testing::Test {
 protected:
  ModuleLifecycleTest() {
    host.session.AnswerOpen(
        "USER_IDEA_CITY_QUERY",
        vcl::Variant(testing_host::RegionPacket(testing_host::SampleRegions())));
    host.session.AnswerOpen(
        "USER_IDEA_QUERY",
        vcl::Variant(testing_host::FeedbackPacket(testing_host::SampleEntries(4))));
  }

  void TearDown() override {
    // The host's main window owns the module's windows: they go before the
    // module does.
    host.mainWindow.reset();
    // Destructors of windows still waiting for deletion run the module's code, so they have to
    // finish before it is unloaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(module.Unload()) << "the module stayed loaded";
  }

  std::size_t Queries() const {
    std::size_t n = 0;
    for (const auto& r : host.session.requests) {
      // The comparison adds 1 for a match and 0 otherwise.
      n += r.flag == "USER_IDEA_QUERY";
    }
    return n;
  }
  int OpenWindows() const { return static_cast<int>(host.mdiArea->subWindowList().size()); }

  // Declared before the module, so the host is already in place when the module loads and outlives
  // it on destruction.
  testing_host::TestHost host;
  LoadedModule module{USERIDEA_MODULE_PATH};
};

TEST_F(ModuleLifecycleTest, SecondCallBringsTheSameWindowWithoutQuerying) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const std::uint32_t first = module.ShowUserIdea(0x1111);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(host.application.Handle(), 0x1111u);
  EXPECT_EQ(Queries(), 1u);
  QWidget* window = vcl::FindControl(first);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "frmUserIdea");

  // A different handle is passed on purpose: the second call must return the first window and
  // leave the application's handle at 0x1111.
  EXPECT_EQ(module.ShowUserIdea(0x2222), first);
  EXPECT_EQ(host.application.Handle(), 0x1111u);
  EXPECT_EQ(Queries(), 1u);
  EXPECT_EQ(OpenWindows(), 1);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(ModuleLifecycleTest, ClosedWindowIsFreedAndTheNextCallStartsAfresh) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const std::uint32_t first = module.ShowUserIdea(0x1111);
  ASSERT_NE(first, 0u);
  host.mdiArea->subWindowList().front()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The old handle must no longer resolve to a widget once the window is gone.
  EXPECT_EQ(vcl::FindControl(first), nullptr);
  EXPECT_EQ(OpenWindows(), 0);

  const std::uint32_t second = module.ShowUserIdea(0x1111);
  ASSERT_NE(second, 0u);
  EXPECT_NE(vcl::FindControl(second), nullptr);
  EXPECT_EQ(Queries(), 2u);
  // Two requests per opening, regions and feedback, so two openings make four.
  EXPECT_EQ(host.session.RequestsOf("OpenByServerFlag").size(), 4u);  // regions loaded again
  EXPECT_EQ(OpenWindows(), 1);
}

TEST_F(ModuleLifecycleTest, FailingFirstQueryLeavesNoWindowAndALaterCallRetries) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  for (const testing_host::ErrorKind& kind : testing_host::ErrorKinds()) {
    SCOPED_TRACE(kind.name);
    // Queries() counts the whole log, so it is emptied for each kind; the 2 expected below is the
    // failed query plus the retry.
    host.session.ClearLog();
    host.session.Fail("USER_IDEA_QUERY", kind.raise);
    // A failed feedback query is reported by the 0 alone: neither an error nor a message may reach
    // the host.
    EXPECT_EQ(module.ShowUserIdea(0x1111), 0u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenWindows(), 0);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.messages.empty());

    host.session.StopFailing("USER_IDEA_QUERY");
    const std::uint32_t handle = module.ShowUserIdea(0x1111);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(OpenWindows(), 1);
    EXPECT_EQ(Queries(), 2u);
    EXPECT_TRUE(host.errors.empty());
    // Closed again, so the next kind starts with no window.
    host.mdiArea->subWindowList().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ModuleLifecycleTest, MainWindowThatCannotHoldChildrenGivesZero) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  QWidget plain;
  // Two ways to have no place for a child window: a plain widget as main form, then no main form.
  // Both must give 0 before any request is sent.
  host.application.SetMainForm(&plain);
  EXPECT_EQ(module.ShowUserIdea(0x1111), 0u);
  // Also drops the pointer to the local widget before it goes out of scope.
  host.application.SetMainForm(nullptr);
  EXPECT_EQ(module.ShowUserIdea(0x1111), 0u);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(ModuleLifecycleTest, FailingRegionQueryIsShownAndCreationGoesOn) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  host.session.Fail("USER_IDEA_CITY_QUERY", "地区查询失败");
  // Unlike a failing feedback query, this one still yields a window; the error is shown once and
  // the feedback is queried as usual.
  EXPECT_NE(module.ShowUserIdea(0x1111), 0u);
  EXPECT_EQ(host.errors, std::vector<std::string>{"地区查询失败"});
  EXPECT_EQ(Queries(), 1u);
}

TEST_F(ModuleLifecycleTest, UnloadRestoresTheRecordedApplication) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  ASSERT_NE(module.ShowUserIdea(0x1111), 0u);
  vcl::TApplication other;
  // Another application is made current, so the final check can only pass if unloading puts the
  // host's back.
  vcl::SetApplication(&other);
  host.mainWindow.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // TearDown() unloads again afterwards, so a repeated Unload() has to report success too.
  ASSERT_TRUE(module.Unload());
  EXPECT_EQ(vcl::Application(), &host.application);
}

TEST_F(ModuleLifecycleTest, LoadingAloneCreatesNothing) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(OpenWindows(), 0);
  // The handle the host has before any call; loading must leave it alone.
  EXPECT_EQ(host.application.Handle(), 0x1234u);
}

// Every symbol the module defines in its dynamic table, demangled.
std::set<std::string> ExportedSymbols() {
  // Stays empty if nm cannot be started, which the caller's first assertion turns into a failure.
  std::set<std::string> names;
  const std::string command =
      std::string("nm -D -C --defined-only --format=posix '") + USERIDEA_MODULE_PATH + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return names;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // posix format: "name type value [size]"; demangled names hold spaces
    static const std::regex entry(R"(^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?\s*$)");
    std::cmatch match;
    // The greedy first group runs up to the last type and value, so spaces in a name survive:
    // "operator new(unsigned long) T 1a2b 40" gives "operator new(unsigned long)". Lines of
    // another shape are skipped.
    if (std::regex_match(line, match, entry)) {
      names.insert(match[1].str());
    }
  }
  pclose(pipe);
  return names;
}

TEST(ModuleExports, ShowUserIdeaIsTheOnlyExportOfItsOwn) {
  const std::set<std::string> names = ExportedSymbols();
  // Guards the loop below, which would pass on an empty set.
  ASSERT_TRUE(names.count("ShowUserIdea")) << "nm found no ShowUserIdea";
  for (const std::string& name : names) {
    if (name == "ShowUserIdea") {
      continue;
    }
    // Other exported names are tolerated, such as library template instances; a name fails only if
    // it contains one of these fragments, wherever it stands.
    for (const char* own : {"TfrmUserIdea", "TfrmAnsw", "frmUserIdea", "frmAnsw",
                            "SavedApplication", "DllUnloadProc", "feedback::", "Ui::"}) {
      EXPECT_EQ(name.find(own), std::string::npos) << "exported: " << name;
    }
  }
}

}  // namespace
