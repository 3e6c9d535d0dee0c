// The workstation's first start on common laptop, office and high-density
// screens (the offscreen platform's screens, Screens.json): the window with
// its frame fits the screen's available area, the status bar with the
// worker number in sight, and on the common office sizes the feedback list
// keeps every column and at least ten rows in sight with the docks open.
// Each screen is saved as a PNG beside the test for a look.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "tests/workstation/ModuleHost.h"
#include "workstation/MainWindow.h"
#include "workstation/WindowLayout.h"

namespace workstation_testing {
namespace {

// Names are compared exactly; null tells the caller that the platform was configured without that
// screen.
QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// The widget's own area without any window frame, in the same global coordinates as a screen's
// available geometry, so the two can be compared directly.
QRect GlobalRect(const QWidget& widget) {
  return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

struct Screen {
  const char* name;
  // For "2560x1440@2" this is 1280 by 720, as two device pixels make one logical pixel in each
  // direction. SetUp checks the value against the real screen first.
  QSize available;  // logical pixels, as the screen's configuration gives it
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

// A first start: no saved layout, on the screen under test.
class FirstStartTest : public ::testing::TestWithParam<Screen> {
 protected:
  // The window moves to its screen while hidden and goes through RestoreWindowLayout with empty
  // settings before it shows, so the tests measure it as a first start leaves it. A failed ASSERT
  // here keeps the test body from running, which is why the bodies use the screen without a null
  // check.
  void SetUp() override {
    screen = ScreenNamed(QString::fromLatin1(GetParam().name));
    ASSERT_NE(screen, nullptr) << "the offscreen platform has no screen " << GetParam().name;
    ASSERT_EQ(screen->availableGeometry().size(), GetParam().available);
    ASSERT_TRUE(folder.isValid());
    workstation::MainWindow& window = module.host.Window();
    window.hide();
    window.setScreen(screen);
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings)) << "nothing saved yet";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets pending resize and layout events run, so that the sizes measured later are settled
    // ones.
    QApplication::processEvents();
  }

  // The suffix tells apart several pictures of one screen: "-list" on 800x600 gives
  // workstation-800x600-list.png, and an empty one gives workstation-800x600.png.
  void SaveScreenshot(const char* what) {
    const QString file = QStringLiteral("%1/workstation-%2%3.png")
                             .arg(QStringLiteral(SCREENSHOT_DIR),
                                  QString::fromLatin1(GetParam().name), QString::fromLatin1(what));
    EXPECT_TRUE(module.host.Window().grab().save(file, "PNG")) << file.toStdString();
  }

  ModuleHost module;
  QScreen* screen = nullptr;
  // Must stay declared before the settings, whose initializer takes its path from here.
  // Destruction runs the other way round, so the settings are finished with their file before the
  // folder is removed.
  QTemporaryDir folder;
  QSettings settings{folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat};
};

// GoogleTest accepts only letters, digits and underscores in parameter names, so "2560x1440@2"
// becomes 2560x1440_2 and "office-1920x1200" becomes office_1920x1200.
std::string ScreenTestName(const ::testing::TestParamInfo<Screen>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-' || c == '@') c = '_';
  }
  return name;
}

// GoogleTest ties a parameter list to a suite, so each group of tests that needs its own set of
// screens gets its own class, even an empty one.
class FirstStartFitTest : public FirstStartTest {};

TEST_P(FirstStartFitTest, WindowAndItsFrameFitTheAvailableArea) {
  workstation::MainWindow& window = module.host.Window();
  const QRect available = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(window.screen(), screen);
  // Without a frame the containment check below would pass without having tested the frame at all.
  EXPECT_NE(frame, window.geometry()) << "the platform drew no frame: nothing to tell";
  EXPECT_TRUE(available.contains(frame))
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " leaves the available area " << available.x() << "," << available.y() << " "
      << available.width() << "x" << available.height();
  // The room there is, up to the first-run size of 1280 by 800; a window
  // fitted while its frame was still measured at another screen's scale may
  // keep a few pixels more.
  const QSize room = QSize(1280, 800).boundedTo(available.size() - (frame.size() - window.size()));
  // Width and height are bounded separately. On 1920x1080 the full 1280 by 800 should fit, so at
  // least 1276 by 796 is asked for; on 1024x768 both sides are limited by the screen less the
  // frame.
  EXPECT_GE(window.width(), room.width() - 4);
  EXPECT_GE(window.height(), room.height() - 4);

  const auto* worker = window.findChild<QLabel*>(QStringLiteral("workerLabel"));
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->isVisible());
  EXPECT_TRUE(available.contains(GlobalRect(*worker))) << "工号 is off the screen";
  EXPECT_TRUE(available.contains(GlobalRect(*window.statusBar())));
  // The checks on position and size above do not stop the test, so a window that fits badly still
  // gets its picture.
  SaveScreenshot("");
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartFitTest,
                         ::testing::Values(Screen{"1024x768", QSize(1024, 768)},
                                           Screen{"1366x768", QSize(1366, 768)},
                                           Screen{"800x600", QSize(800, 600)},
                                           Screen{"2560x1440@2", QSize(1280, 720)},
                                           Screen{"1920x1080", QSize(1920, 1080)},
                                           Screen{"office-1920x1200", QSize(1920, 1200)}),
                         ScreenTestName);

// On office screens the list is whole; on 800 by 600 it scrolls.
class FirstStartListTest : public FirstStartTest {};

TEST_P(FirstStartListTest, ListShowsEveryColumnAndTenRows) {
  workstation::MainWindow& window = module.host.Window();
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  // The new window and its list are laid out by queued events; row and column positions read
  // before this could be out of date.
  QApplication::processEvents();
  for (const char* dock : {"customerInfoDock", "workOrderDock"}) {
    const auto* widget = window.findChild<QDockWidget*>(QString::fromLatin1(dock));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible()) << dock;
  }
  // Taken before the measuring, so a list that turns out too small can be looked at.
  SaveScreenshot("-list");

  auto* grid = form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
  ASSERT_NE(grid, nullptr);
  const QAbstractItemModel* model = grid->model();
  ASSERT_GE(model->rowCount(), 10) << "the demo store gives too few entries to tell";
  const QRect viewport = grid->viewport()->rect();
  int rowsInSight = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    // visualRect is in viewport coordinates, and contains asks for the whole cell, so a row cut
    // off at the lower edge is not counted.
    if (viewport.contains(grid->visualRect(model->index(row, 0)))) {
      ++rowsInSight;
    }
  }
  EXPECT_GE(rowsInSight, 10);
  const int last = model->columnCount() - 1;
  // Left edge plus width gives the right edge of the last column, which may just touch the
  // viewport's: a column at 700 that is 80 wide fits a viewport of 780. The scroll bar check below
  // adds that the columns together leave nothing to scroll to.
  EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), viewport.width())
      << "the last column is cut off in a list " << viewport.width() << " px wide";
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartListTest,
                         ::testing::Values(Screen{"1024x768", QSize(1024, 768)},
                                           Screen{"1366x768", QSize(1366, 768)},
                                           Screen{"1920x1080", QSize(1920, 1080)},
                                           Screen{"2560x1440@2", QSize(1280, 720)}),
                         ScreenTestName);

// On 800 by 600 the feedback window is wider than the room beside the docks:
// the area scrolls to every filter, button and box of it, and the list shows
// a few rows.
class SmallScreenListTest : public FirstStartTest {};

TEST_P(SmallScreenListTest, EveryControlCanBeScrolledToAndSomeRowsStayInSight) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();
  SaveScreenshot("-list");
  auto* area = module.host.Window().findChild<QMdiArea*>(QStringLiteral("mdiArea"));
  ASSERT_NE(area, nullptr);
  QScrollBar* across = area->horizontalScrollBar();
  ASSERT_TRUE(across->isVisible()) << "the window is cut off with no way to it";
  // The controls are measured once, at the right end; their places at the left end are worked out
  // from that below.
  across->setValue(across->maximum());
  QApplication::processEvents();
  SaveScreenshot("-list-scrolled");
  const QRect viewport = GlobalRect(*area->viewport());
  for (const char* name :
       {"teEdtCallerNo", "TeDTPBegin", "teDTPEnd", "teBtnQuery", "teEdtStaffNo", "tecbxCity",
        "teCbxNotAnsw", "teBtnAnsw", "teBtnDel", "TeThemeButton1", "TeThemeDBEdit1", "lblRecc"}) {
    auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_TRUE(widget->isVisible()) << name;
    // In sight, unscrolled or scrolled to the right end.
    const QRect place = GlobalRect(*widget);
    // Scrolling right moves the content left by the bar's value, so adding the value back gives
    // the place at scroll position 0. With the bar at 120, a control now at x 40 was at 160.
    const QRect unscrolled = place.translated(across->value(), 0);
    // One of the two end positions has to show the whole control. Only the horizontal place is
    // shifted, so each control must also fit the viewport's height without scrolling down.
    EXPECT_TRUE(viewport.contains(place) || viewport.contains(unscrolled))
        << name << " cannot be brought into sight";
  }
  auto* grid = form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
  ASSERT_NE(grid, nullptr);
  int rowsInSight = 0;
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    // Counted against the list's own viewport, so the area being scrolled to the right does not
    // change the result.
    if (grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0)))) {
      ++rowsInSight;
    }
  }
  EXPECT_GE(rowsInSight, 3);
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenListTest,
                         ::testing::Values(Screen{"800x600", QSize(800, 600)}), ScreenTestName);

// Looks only at the direct entries of 视图 and compares the texts exactly, so a shortcut mark in a
// title would keep it from being found. Null stands for a missing menu as well as a missing entry.
QAction* ViewMenuEntry(workstation::MainWindow& window, const QString& text) {
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() == QStringLiteral("视图") && menu->menu() != nullptr) {
      for (QAction* entry : menu->menu()->actions()) {
        if (entry->text() == text) {
          return entry;
        }
      }
    }
  }
  return nullptr;
}

TEST(ViewMenuTest, HidesAndShowsEachDock) {
  ModuleHost module;
  workstation::MainWindow& window = module.host.Window();
  for (const auto& [title, name] :
       {std::pair{"客户信息", "customerInfoDock"}, std::pair{"工单", "workOrderDock"}}) {
    auto* dock = window.findChild<QDockWidget*>(QString::fromLatin1(name));
    ASSERT_NE(dock, nullptr);
    QAction* entry = ViewMenuEntry(window, QString::fromUtf8(title));
    ASSERT_NE(entry, nullptr) << "视图 has no entry " << title;
    EXPECT_TRUE(entry->isChecked());
    // Triggering the entry does what a click on it does. The second trigger brings the dock back,
    // so the next dock is tested from the same starting state.
    entry->trigger();
    EXPECT_FALSE(dock->isVisible()) << title;
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(dock->isVisible()) << title;
  }
}

// Two hosts, one after the other, stand for two runs of the program. The first is destroyed at the
// end of its block, so the settings are what carries the layout over to the second.
TEST(WindowLayoutTest, SizeHiddenAndMovedDocksComeBackInTheNextRun) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings settings(folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
  {
    ModuleHost first;
    workstation::MainWindow& window = first.host.Window();
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings)) << "nothing saved yet";
    // Differs from the first-run size of 1280 by 800, so a window that merely opened at its
    // default would not pass.
    window.resize(1100, 700);
    window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->close();
    // Adding a dock the window already has moves it to the given area.
    window.addDockWidget(Qt::LeftDockWidgetArea,
                         window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock")));
    QApplication::processEvents();
    workstation::SaveWindowLayout(window, settings);
  }
  ModuleHost next;
  workstation::MainWindow& window = next.host.Window();
  EXPECT_TRUE(workstation::RestoreWindowLayout(window, settings));
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1100, 700));
  // A closed dock is hidden and still exists, so it can be found by name and asked.
  EXPECT_FALSE(window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->isVisible());
  auto* customerInfo = window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock"));
  EXPECT_TRUE(customerInfo->isVisible());
  EXPECT_EQ(window.dockWidgetArea(customerInfo), Qt::LeftDockWidgetArea);
}

}  // namespace
}  // namespace workstation_testing
