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
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DataSource.h"
#include "tests/support/ModalDriver.h"
#include "tests/workstation/ModuleHost.h"
#include "workstation/MainWindow.h"
#include "workstation/WindowLayout.h"

namespace workstation_testing {
namespace {

// Compares names exactly and returns null when the platform has no such screen; SetUp turns that
// null into a failed test.
QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// Moves a widget's rectangle into desktop coordinates, so that widgets at different depths, and
// the screen itself, can be compared with contains(). The size is the widget's own, without a
// window frame.
QRect GlobalRect(const QWidget& widget) {
  return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

// One test parameter. The name must equal a screen name of the platform, because SetUp looks the
// screen up by it; "2560x1440@2" expects 1280 by 720, half of each number in its name.
struct Screen {
  const char* name;
  QSize available;  // logical pixels, as the screen's configuration gives it
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Screen. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

// Every screen of Screens.json.
const Screen kEveryScreen[] = {
    {"1024x768", QSize(1024, 768)},   {"1366x768", QSize(1366, 768)},
    {"800x600", QSize(800, 600)},     {"2560x1440@2", QSize(1280, 720)},
    {"1920x1080", QSize(1920, 1080)}, {"office-1920x1200", QSize(1920, 1200)},
};

// A first start: no saved layout, on the screen under test.
class FirstStartTest : public ::testing::TestWithParam<Screen> {
 protected:
  // The order matters: the window is hidden, given its screen, passed through the restore with an
  // empty settings file, and only then shown. A failed ASSERT here keeps the test body from
  // running, so the tests can use the screen pointer without checking it.
  void SetUp() override {
    screen = ScreenNamed(QString::fromLatin1(GetParam().name));
    ASSERT_NE(screen, nullptr) << "the offscreen platform has no screen " << GetParam().name;
    // Keeps the table above and the platform's screen configuration in step: a size changed in
    // only one of them fails here, not later as a puzzling layout error.
    ASSERT_EQ(screen->availableGeometry().size(), GetParam().available);
    ASSERT_TRUE(folder.isValid());
    workstation::MainWindow& window = module.host.Window();
    window.hide();
    window.setScreen(screen);
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings)) << "nothing saved yet";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets the layout and resize events still queued after the first exposure run, so that the
    // tests measure settled geometry.
    QApplication::processEvents();
  }

  // The suffix is joined on as it stands, so callers bring their own dash: "-list" on the 800x600
  // screen gives workstation-800x600-list.png, and an empty suffix gives workstation-800x600.png.
  // A failed save marks the test as failed but lets it go on.
  void SaveScreenshot(const char* what) {
    const QString file = QStringLiteral("%1/workstation-%2%3.png")
                             .arg(QStringLiteral(SCREENSHOT_DIR),
                                  QString::fromLatin1(GetParam().name), QString::fromLatin1(what));
    EXPECT_TRUE(module.host.Window().grab().save(file, "PNG")) << file.toStdString();
  }

  ModuleHost module;
  // Belongs to the application; the fixture only points at it.
  QScreen* screen = nullptr;
  // Must be declared before the settings, whose path is taken from it. Members are destroyed in
  // reverse, so the settings write their file while the folder still exists.
  QTemporaryDir folder;
  QSettings settings{folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat};
};

// GoogleTest takes only letters, digits and underscores in a parameter's test name:
// "office-1920x1200" becomes office_1920x1200 and "2560x1440@2" becomes 2560x1440_2. A new screen
// name with some other mark needs that mark added here.
std::string ScreenTestName(const ::testing::TestParamInfo<Screen>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-' || c == '@') c = '_';
  }
  return name;
}

// Adds nothing to the fixture; a suite name of its own lets these tests be instantiated with their
// own set of screens.
class FirstStartFitTest : public FirstStartTest {};

TEST_P(FirstStartFitTest, WindowAndItsFrameFitTheAvailableArea) {
  workstation::MainWindow& window = module.host.Window();
  const QRect available = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(window.screen(), screen);
  // With no frame drawn, the frame checks below would say no more than the same checks on the bare
  // window, so the test insists on one.
  EXPECT_NE(frame, window.geometry()) << "the platform drew no frame: nothing to tell";
  EXPECT_TRUE(available.contains(frame))
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " leaves the available area " << available.x() << "," << available.y() << " "
      << available.width() << "x" << available.height();
  // The room there is, up to the first-run size of 1280 by 800; a window
  // fitted while its frame was still measured at another screen's scale may
  // keep a few pixels more.
  const QSize room = QSize(1280, 800).boundedTo(available.size() - (frame.size() - window.size()));
  // The room is the smaller value in each direction. On 1920x1080 that is 1280 by 800, since the
  // screen less its frame is larger; on 800x600 it is the screen less the frame. Only a lower
  // bound is checked here, with four pixels of slack.
  EXPECT_GE(window.width(), room.width() - 4);
  EXPECT_GE(window.height(), room.height() - 4);
  // The whole available area: the workstation is the operator's one window.
  EXPECT_TRUE(window.isMaximized());
  // Stricter than the contains() check above: the frame has to fill the area to the pixel, not
  // just lie inside it.
  EXPECT_EQ(frame, available);

  const auto* worker = window.findChild<QLabel*>(QStringLiteral("workerLabel"));
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->isVisible());
  // isVisible() only tells that the label is shown, which is also true of one lying past the
  // screen's edge, so its rectangle is compared as well.
  EXPECT_TRUE(available.contains(GlobalRect(*worker))) << "工号 is off the screen";
  EXPECT_TRUE(available.contains(GlobalRect(*window.statusBar())));
  SaveScreenshot("");
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartFitTest, ::testing::ValuesIn(kEveryScreen),
                         ScreenTestName);

// On office screens the list is whole; on 800 by 600 it scrolls.
class FirstStartListTest : public FirstStartTest {};

// Opens the feedback window with both docks still in place, then measures the list in its
// viewport's own coordinates. Rows are counted by whole rectangles and columns are checked by the
// right edge of the last one.
TEST_P(FirstStartListTest, ListShowsEveryColumnAndTenRows) {
  workstation::MainWindow& window = module.host.Window();
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();
  // The docks take room from the list, so the counts below mean something only while both are
  // showing.
  for (const char* dock : {"customerInfoDock", "workOrderDock"}) {
    const auto* widget = window.findChild<QDockWidget*>(QString::fromLatin1(dock));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible()) << dock;
  }
  SaveScreenshot("-list");

  auto* grid = form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
  ASSERT_NE(grid, nullptr);
  const QAbstractItemModel* model = grid->model();
  // With fewer entries than the ten asked for, the count below could not pass however large the
  // list is.
  ASSERT_GE(model->rowCount(), 10) << "the demo store gives too few entries to tell";
  const QRect viewport = grid->viewport()->rect();
  int rowsInSight = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    // visualRect() answers in viewport coordinates, so no mapping is needed. The whole cell must
    // lie inside, so a row cut off at the lower edge does not count; the first column stands for
    // its row.
    if (viewport.contains(grid->visualRect(model->index(row, 0)))) {
      ++rowsInSight;
    }
  }
  EXPECT_GE(rowsInSight, 10);
  const int last = model->columnCount() - 1;
  // The position counts from the viewport's left edge: a last column starting at 700 and 100 wide
  // ends at 800 and fits a viewport 800 wide, but not one of 799.
  EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), viewport.width())
      << "the last column is cut off in a list " << viewport.width() << " px wide";
  // A list scrolled to the right could show its last column and lose its first. A scroll range of
  // zero rules that out.
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartListTest,
                         ::testing::Values(Screen{"1024x768", QSize(1024, 768)},
                                           Screen{"1366x768", QSize(1366, 768)},
                                           Screen{"1920x1080", QSize(1920, 1080)},
                                           Screen{"2560x1440@2", QSize(1280, 720)}),
                         ScreenTestName);

// On 800 by 600 the feedback window and a dock beside it do not fit side
// by side: 客户信息 shares the bottom with 工单 as a tab, both open, and the
// feedback window has the width, with no scroll bar of the area over the
// list's own; every filter, button and box is in sight, and some rows.
class SmallScreenListTest : public FirstStartTest {
 protected:
  QTableView* Grid(QWidget* form) {
    return form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
  }
  QMdiArea* Area() { return module.host.Window().MdiArea(); }
};

// Object names looked up in the feedback window; renaming one there without changing it here fails
// the test at that name.
const char* const kFeedbackControls[] = {
    "teEdtCallerNo", "TeDTPBegin", "teDTPEnd", "teBtnQuery",     "teEdtStaffNo",   "tecbxCity",
    "teCbxNotAnsw",  "teBtnAnsw",  "teBtnDel", "TeThemeButton1", "TeThemeDBEdit1", "lblRecc"};

TEST_P(SmallScreenListTest, EveryControlInSightAndNoScrollBarOverTheLists) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();
  SaveScreenshot("-list");
  workstation::MainWindow& window = module.host.Window();
  for (const char* dock : {"customerInfoDock", "workOrderDock"}) {
    auto* widget = window.findChild<QDockWidget*>(QString::fromLatin1(dock));
    ASSERT_NE(widget, nullptr);
    // The action tells whether the dock is open, which is the question here: the two docks share
    // one place as tabs, and the one behind the other still counts as open.
    EXPECT_TRUE(widget->toggleViewAction()->isChecked()) << dock << " is closed";
  }
  QTableView* grid = Grid(form);
  ASSERT_NE(grid, nullptr);
  // Either scroll bar alone is accepted; only both at once fail.
  EXPECT_FALSE(Area()->horizontalScrollBar()->isVisible() &&
               grid->horizontalScrollBar()->isVisible())
      << "the list's scroll bar under the area's";
  // The controls may sit at any depth in the form, so both sides of the comparison are taken in
  // desktop coordinates.
  const QRect viewport = GlobalRect(*Area()->viewport());
  for (const char* name : kFeedbackControls) {
    auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_TRUE(widget->isVisible()) << name;
    // The control must lie wholly inside the area's viewport; one cut off at an edge fails.
    EXPECT_TRUE(viewport.contains(GlobalRect(*widget))) << name << " is out of sight";
  }
  int rowsInSight = 0;
  for (int row = 0; row < grid->model()->rowCount(); ++row) {
    if (grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0)))) {
      ++rowsInSight;
    }
  }
  EXPECT_GE(rowsInSight, 3);
}

// With 客户信息 put back beside the window (as an operator may leave it) the
// area scrolls, and Tab brings every control it reaches into sight.
TEST_P(SmallScreenListTest, TabScrollsTheFocusedControlIntoSight) {
  workstation::MainWindow& window = module.host.Window();
  // Adding a dock the window already has moves it. This happens before the feedback window opens,
  // so that window meets the narrower area from the start.
  window.addDockWidget(Qt::RightDockWidgetArea,
                       window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock")));
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  window.activateWindow();
  // Focus is followed through QApplication::focusWidget(), which needs an active window of this
  // application.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QApplication::processEvents();
  ASSERT_TRUE(Area()->horizontalScrollBar()->isVisible()) << "nothing to scroll: nothing to tell";
  auto* first = form->findChild<QWidget*>(QStringLiteral("teEdtCallerNo"));
  ASSERT_NE(first, nullptr);
  first->setFocus(Qt::TabFocusReason);
  QStringList reached;
  // Stops once the delete button has had the focus. The limit of 40 steps ends the walk when the
  // tab order never gets there; the check after the loop then fails and prints the names that were
  // reached.
  for (int step = 0; step < 40 && !reached.contains(QStringLiteral("teBtnDel")); ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // Gives the area the chance to scroll before the focused control is measured.
    QApplication::processEvents();
    // Tab may also lead to widgets outside the feedback window; those are stepped over without a
    // check.
    if (form->isAncestorOf(focused)) {
      reached << focused->objectName();
      EXPECT_TRUE(GlobalRect(*Area()->viewport()).contains(GlobalRect(*focused)))
          << focused->objectName().toStdString() << " has the focus out of sight";
    }
    // The key goes to the widget holding the focus at this step, so the next round starts from
    // wherever its Tab led.
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  EXPECT_TRUE(reached.contains(QStringLiteral("teBtnDel"))) << reached.join(' ').toStdString();
  SaveScreenshot("-focus-delete");
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenListTest,
                         ::testing::Values(Screen{"800x600", QSize(800, 600)}), ScreenTestName);

// Every window an operator works in, at each screen, saved for a look:
// the feedback window, 客户信息 with a subscriber's other messages, the
// reply history, and the reply dialog with its template chooser opened.
// Each lies within the screen's available area.
class WindowShotsTest : public FirstStartTest {
 protected:
  // Meant for top-level windows: their frameGeometry() is in desktop coordinates, like the
  // screen's area, while a child widget's would be relative to its parent.
  void ExpectOnScreen(const QWidget& shown, const char* what) {
    EXPECT_TRUE(screen->availableGeometry().contains(shown.frameGeometry()))
        << what << " leaves the screen";
  }
  // Puts the dash before the name itself, unlike SaveScreenshot: "history" gives
  // workstation-1024x768-history.png.
  void Save(const QImage& image, const char* what) {
    const QString file = QStringLiteral("%1/workstation-%2-%3.png")
                             .arg(QStringLiteral(SCREENSHOT_DIR),
                                  QString::fromLatin1(GetParam().name), QString::fromLatin1(what));
    EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
  }
};

TEST_P(WindowShotsTest, EachWindowIsOnTheScreenAndSaved) {
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  SaveScreenshot("-list");
  // A listed entry whose number left other messages too.
  const std::vector<Row> numbers = module.StoreRows(
      "SELECT callerno FROM user_idea GROUP BY callerno HAVING count(*) > 1 "
      "AND sum(coalesce(answ, '') = '') > 0 ORDER BY count(*) DESC LIMIT 1");
  // The query takes null and empty answers alike as unanswered and puts the number with the most
  // messages first. A number with three messages, one of them unanswered, has count 3 and sum 1
  // and qualifies; with all three answered the sum is 0 and it drops out.
  ASSERT_EQ(numbers.size(), 1u) << "the demo store has no number with several messages";
  vcl::TClientDataSet* list =
      form->findChild<vcl::TDBEdit*>(QStringLiteral("teDbEdtCallerNo"))->DataSource()->DataSet();
  // Makes the chosen number the current record before the actions below are triggered; it has to
  // be in the open list for this to succeed.
  ASSERT_TRUE(list->Locate("callerno", numbers[0][0]));
  form->findChild<QAction*>(QStringLiteral("pmiUserInfo"))->trigger();
  QApplication::processEvents();
  auto* customer =
      module.host.Window().findChild<QTableWidget*>(QStringLiteral("customerInfoView"));
  ASSERT_NE(customer, nullptr);
  EXPECT_TRUE(customer->isVisible());
  // The number was picked for having several messages, so a single row would mean that the others
  // are not shown.
  EXPECT_GT(customer->rowCount(), 1);
  SaveScreenshot("-customer");

  form->findChild<QAction*>(QStringLiteral("pmiReplyHistory"))->trigger();
  QApplication::processEvents();
  auto* history = form->findChild<QDialog*>(QStringLiteral("dlgReplyHistory"));
  ASSERT_NE(history, nullptr);
  // This dialog does not block: trigger() has returned, and the dialog is found and photographed
  // from the outside. The reply dialog further down needs a handler instead.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
  ExpectOnScreen(*history, "回复记录");
  Save(history->grab().toImage(), "history");
  history->close();

  bool driven = false;
  // Has to be registered before the action is triggered, because trigger() does not return while
  // the modal dialog is open; the handler runs in the meantime. Capturing locals by reference
  // works because they outlive that call.
  testing_host::OnNextModal([&](QDialog* dialog) {
    driven = true;
    QApplication::processEvents();
    ExpectOnScreen(*dialog, "回复");
    Save(dialog->grab().toImage(), "reply");
    auto* chooser = dialog->findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates"));
    // An EXPECT with an if, not an ASSERT: an ASSERT would leave the handler before reject() and
    // the dialog would stay open.
    EXPECT_NE(chooser, nullptr) << "no template chooser";
    if (chooser != nullptr) {
      chooser->showPopup();
      QApplication::processEvents();
      // The view is only the list inside the popup; its window() is the top-level widget that has
      // a place on the screen.
      QWidget* popup = chooser->view()->window();
      EXPECT_TRUE(popup->isVisible());
      ExpectOnScreen(*popup, "常用回复");
      // The dialog with the list over it, as the operator sees them.
      const QRect both = dialog->frameGeometry().united(popup->frameGeometry());
      QImage image(both.size(), QImage::Format_RGB32);
      // A new QImage has undefined pixels, and the united rectangle also holds places that neither
      // picture covers, such as the frames.
      image.fill(Qt::darkGray);
      {
        // The inner block ends the painter before the image is saved. grab() leaves out the frame,
        // so each picture is placed by geometry(), not frameGeometry(): with the united rectangle
        // starting at (100, 80) and the dialog's contents at (102, 100), it is drawn at (2, 20).
        QPainter painter(&image);
        painter.drawPixmap(dialog->geometry().topLeft() - both.topLeft(), dialog->grab());
        painter.drawPixmap(popup->geometry().topLeft() - both.topLeft(), popup->grab());
      }
      Save(image, "templates");
      chooser->hidePopup();
    }
    // Closes the dialog without sending a reply and lets the trigger() call below return.
    dialog->reject();
  });
  form->findChild<QAction*>(QStringLiteral("pmiAnsw"))->trigger();
  // The handler's checks count for nothing if it never ran, so the flag is checked after the
  // action.
  EXPECT_TRUE(driven) << "the reply dialog did not open";
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowShotsTest, ::testing::ValuesIn(kEveryScreen),
                         ScreenTestName);

// Both texts are compared exactly, so the menu must keep its "(&V)" mnemonic and an entry must
// carry the dock's title. Returns null when either is absent.
QAction* ViewMenuEntry(workstation::MainWindow& window, const QString& text) {
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() == QStringLiteral("视图(&V)") && menu->menu() != nullptr) {
      for (QAction* entry : menu->menu()->actions()) {
        if (entry->text() == text) {
          return entry;
        }
      }
    }
  }
  return nullptr;
}

// Triggers each entry twice and checks the dock and the check mark after each, so a mark that no
// longer follows its dock is noticed in both directions.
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
    entry->trigger();
    EXPECT_FALSE(dock->isVisible()) << title;
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(dock->isVisible()) << title;
  }
}

// Plays two runs of the program with two hosts, one after the other. They share nothing but the
// settings object, so what the second window shows of the first can only have come through it.
TEST(WindowLayoutTest, SizeHiddenAndMovedDocksComeBackInTheNextRun) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings settings(folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
  {
    ModuleHost first;
    workstation::MainWindow& window = first.host.Window();
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings)) << "nothing saved yet";
    // The first start is maximized; without leaving that state the size set next would not be the
    // window's actual size.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1100, 700);
    window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->close();
    window.addDockWidget(Qt::LeftDockWidgetArea,
                         window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock")));
    // The size and the docks must have settled before they are saved.
    QApplication::processEvents();
    workstation::SaveWindowLayout(window, settings);
  }
  ModuleHost next;
  workstation::MainWindow& window = next.host.Window();
  EXPECT_TRUE(workstation::RestoreWindowLayout(window, settings));
  QApplication::processEvents();
  EXPECT_FALSE(window.isMaximized());
  EXPECT_EQ(window.size(), QSize(1100, 700));
  EXPECT_FALSE(window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->isVisible());
  // The dock must be both open and on the left, the side it was moved to in the first run.
  auto* customerInfo = window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock"));
  EXPECT_TRUE(customerInfo->isVisible());
  EXPECT_EQ(window.dockWidgetArea(customerInfo), Qt::LeftDockWidgetArea);
}

// The first start's maximized window comes back maximized.
TEST(WindowLayoutTest, AMaximizedWindowComesBackMaximized) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings settings(folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
  {
    ModuleHost first;
    workstation::MainWindow& window = first.host.Window();
    // The window is hidden, restored and shown again in the order SetUp uses, so the maximized
    // state is there when it appears.
    window.hide();
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings));
    window.show();
    QApplication::processEvents();
    // A precondition for the rest: if the window were not maximized when saved, the second half
    // would prove nothing.
    ASSERT_TRUE(window.isMaximized());
    workstation::SaveWindowLayout(window, settings);
  }
  ModuleHost next;
  workstation::MainWindow& window = next.host.Window();
  window.hide();
  EXPECT_TRUE(workstation::RestoreWindowLayout(window, settings));
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isMaximized());
}

}  // namespace
}  // namespace workstation_testing
