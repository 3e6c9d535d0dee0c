// The workstation on common laptop and office screens, docks open: the
// feedback list keeps every column and at least ten rows in sight. Each size
// is saved as a PNG beside the test for a look.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include "tests/workstation/ModuleHost.h"
#include "workstation/MainWindow.h"
#include "workstation/WindowLayout.h"

namespace workstation_testing {
namespace {

class ScreenFitTest : public ::testing::TestWithParam<QSize> {};

TEST_P(ScreenFitTest, ListShowsEveryColumnAndTenRows) {
  ModuleHost module;
  workstation::MainWindow& window = module.host.Window();
  window.resize(GetParam());
  QApplication::processEvents();
  QWidget* form = module.OpenFeedbackWindow();
  ASSERT_NE(form, nullptr);
  QApplication::processEvents();
  for (const char* dock : {"customerInfoDock", "workOrderDock"}) {
    const auto* widget = window.findChild<QDockWidget*>(QString::fromLatin1(dock));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible()) << dock;
  }

  const QString file = QStringLiteral("%1/workstation-%2x%3.png")
                           .arg(QStringLiteral(SCREENSHOT_DIR))
                           .arg(GetParam().width())
                           .arg(GetParam().height());
  EXPECT_TRUE(window.grab().save(file, "PNG")) << file.toStdString();

  auto* grid = form->findChild<QTableView*>(QStringLiteral("teDbgWebFaq"));
  ASSERT_NE(grid, nullptr);
  const QAbstractItemModel* model = grid->model();
  ASSERT_GE(model->rowCount(), 10) << "the demo store gives too few entries to tell";
  const QRect viewport = grid->viewport()->rect();
  int rowsInSight = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    if (viewport.contains(grid->visualRect(model->index(row, 0)))) {
      ++rowsInSight;
    }
  }
  EXPECT_GE(rowsInSight, 10);
  const int last = model->columnCount() - 1;
  EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), viewport.width())
      << "the last column is cut off in a list " << viewport.width() << " px wide";
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest,
                         ::testing::Values(QSize(1024, 768), QSize(1366, 768)),
                         [](const auto& testParam) {
                           return QStringLiteral("%1x%2")
                               .arg(testParam.param.width())
                               .arg(testParam.param.height())
                               .toStdString();
                         });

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
    entry->trigger();
    EXPECT_FALSE(dock->isVisible()) << title;
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(dock->isVisible()) << title;
  }
}

TEST(WindowLayoutTest, SizeHiddenAndMovedDocksComeBackInTheNextRun) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings settings(folder.filePath(QStringLiteral("layout.ini")), QSettings::IniFormat);
  {
    ModuleHost first;
    workstation::MainWindow& window = first.host.Window();
    EXPECT_FALSE(workstation::RestoreWindowLayout(window, settings)) << "nothing saved yet";
    window.resize(1100, 700);
    window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->close();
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
  EXPECT_FALSE(window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"))->isVisible());
  auto* customerInfo = window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock"));
  EXPECT_TRUE(customerInfo->isVisible());
  EXPECT_EQ(window.dockWidgetArea(customerInfo), Qt::LeftDockWidgetArea);
}

}  // namespace
}  // namespace workstation_testing
