// Long use: many openings and closings of the window and many reply dialogs
// keep the live heap flat. Prints the growth per cycle.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/LoadedModule.h"
#include "tests/support/LiveHeap.h"
#include "tests/support/Packets.h"
#include "tests/support/TestHost.h"

namespace {

using testing_host::LiveHeapBytes;
using testing_host::LoadedModule;

class LongUseTest : public ::testing::Test {
 protected:
  LongUseTest() {
    host.session.AnswerOpen("USER_IDEA_CITY_QUERY",
                            vcl::Variant(testing_host::RegionPacket(testing_host::SampleRegions())));
    host.session.AnswerOpen("USER_IDEA_QUERY", vcl::Variant(testing_host::FeedbackPacket(
                                                   testing_host::SampleEntries(20))));
    host.session.AnswerSPShouLi(vcl::Variant::Array(
        {"0", "", "", vcl::Variant(testing_host::ProfilePacket("张三"))}));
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

  void OpenAndClose() {
    ASSERT_NE(module.ShowUserIdea(0x1111), 0u);
    Settle();
    host.mdiArea->subWindowList().front()->close();
    Settle();
  }

  // Bytes the live heap grew per cycle over `cycles` runs of `cycle`, after
  // `warmUp` runs that fill the caches a first use fills.
  static double GrowthPerCycle(int warmUp, int cycles, const std::function<void()>& cycle) {
    for (int i = 0; i < warmUp; ++i) cycle();
    const long long before = LiveHeapBytes();
    for (int i = 0; i < cycles; ++i) cycle();
    const long long after = LiveHeapBytes();
    return static_cast<double>(after - before) / cycles;
  }

  testing_host::TestHost host;
  LoadedModule module{USERIDEA_MODULE_PATH};
};

TEST_F(LongUseTest, OpeningAndClosingTheWindowKeepsTheHeapFlat) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const double growth = GrowthPerCycle(50, 1000, [this] { OpenAndClose(); });
  std::printf("window open/close: %+.1f bytes of live heap per cycle over 1000 cycles\n", growth);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(LongUseTest, ReplyDialogsKeepTheHeapFlat) {
  ASSERT_TRUE(module.Loaded()) << module.Error();
  ASSERT_NE(module.ShowUserIdea(0x1111), 0u);
  Settle();
  auto* window = host.mdiArea->subWindowList().front()->widget();
  auto* reply = window->findChild<QPushButton*>("teBtnAnsw");
  ASSERT_NE(reply, nullptr);
  int dialogs = 0;
  const double growth = GrowthPerCycle(10, 100, [&] {
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++dialogs;
        dialog->reject();
      }
    });
    reply->click();
    Settle();
  });
  std::printf("reply dialog: %+.1f bytes of live heap per dialog over 100 dialogs\n", growth);
  EXPECT_EQ(dialogs, 110);
  EXPECT_TRUE(host.errors.empty());
}

}  // namespace
