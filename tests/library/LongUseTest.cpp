// Long use: a thousand openings and closings of the window and a hundred
// reply dialogs leave the live heap flat. Prints the growth per cycle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "tests/support/LiveHeap.h"
#include "tests/support/LoadedModule.h"
#include "tests/support/Packets.h"
#include "tests/support/TestHost.h"

namespace {

using testing_host::LiveHeapBytes;
using testing_host::LoadedModule;

// Live heap growth over a run of cycles, in bytes per cycle: over the whole
// run, and over its second half only. A cache that fills up on first use
// shows in the first figure; memory kept for every cycle shows in both.
struct Growth {
  double whole = 0;
  double secondHalf = 0;
};

// More than this per cycle in the second half of a run is memory kept for
// every cycle. Keeping one frame's title-bar icon per window opened cost
// about 1,700 bytes; allocator noise stays well below this.
constexpr double kKeptPerCycle = 200;

class LongUseTest : public ::testing::Test {
 protected:
  LongUseTest() {
    host.session.AnswerOpen(
        "USER_IDEA_CITY_QUERY",
        vcl::Variant(testing_host::RegionPacket(testing_host::SampleRegions())));
    host.session.AnswerOpen(
        "USER_IDEA_QUERY",
        vcl::Variant(testing_host::FeedbackPacket(testing_host::SampleEntries(20))));
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({"0", "", "", vcl::Variant(testing_host::ProfilePacket("张三"))}));
    host.mainWindow->show();
  }

  void TearDown() override {
    host.mainWindow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(module.Unload()) << "the module stayed loaded";
  }

  static void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // The recording session keeps every request it saw; a cycle drops them,
  // so that only the module's and Qt's memory is measured.
  void OpenAndClose() {
    ASSERT_NE(module.ShowUserIdea(0x1111), 0u);
    Settle();
    host.mdiArea->subWindowList().front()->close();
    Settle();
    host.session.ClearLog();
  }

  // Growth over `cycles` runs of `cycle`, after `warmUp` runs that load what
  // a first use loads (fonts, styles, the module's statics).
  static Growth Measure(int warmUp, int cycles, const std::function<void()>& cycle) {
    for (int i = 0; i < warmUp; ++i) cycle();
    const long long start = LiveHeapBytes();
    for (int i = 0; i < cycles / 2; ++i) cycle();
    const long long middle = LiveHeapBytes();
    for (int i = cycles / 2; i < cycles; ++i) cycle();
    const long long end = LiveHeapBytes();
    const int secondHalf = cycles - cycles / 2;
    return {static_cast<double>(end - start) / cycles,
            static_cast<double>(end - middle) / secondHalf};
  }

  testing_host::TestHost host;
  LoadedModule module{USERIDEA_MODULE_PATH};
};

TEST_F(LongUseTest, OpeningAndClosingTheWindowKeepsNothingPerCycle) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const Growth growth = Measure(20, 1000, [this] { OpenAndClose(); });
  std::printf(
      "window open/close, 1000 cycles: %+.1f bytes of live heap per cycle "
      "(second half %+.1f)\n",
      growth.whole, growth.secondHalf);
  EXPECT_LT(growth.secondHalf, kKeptPerCycle);
  EXPECT_TRUE(host.mdiArea->subWindowList().isEmpty());
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(LongUseTest, ReplyDialogsKeepNothingPerDialog) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  ASSERT_NE(module.ShowUserIdea(0x1111), 0u);
  Settle();
  auto* window = host.mdiArea->subWindowList().front()->widget();
  auto* reply = window->findChild<QPushButton*>("teBtnAnsw");
  ASSERT_NE(reply, nullptr);
  int dialogs = 0;
  // The first few hundred dialogs fill caches of Qt's up to about 35 KB in
  // all (25 KB after 200 dialogs, 34 KB after 1000, 35 KB after 3000): the
  // warm-up fills them before the hundred measured.
  const Growth growth = Measure(300, 100, [&] {
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++dialogs;
        dialog->reject();
      }
    });
    reply->click();
    Settle();
    host.session.ClearLog();
  });
  std::printf(
      "reply dialog, 100 dialogs: %+.1f bytes of live heap per dialog "
      "(second half %+.1f)\n",
      growth.whole, growth.secondHalf);
  EXPECT_EQ(dialogs, 400);
  EXPECT_LT(growth.secondHalf, kKeptPerCycle);
  EXPECT_TRUE(host.errors.empty());
}

}  // namespace
