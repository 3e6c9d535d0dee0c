#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QToolBar>
#include <string>
#include <vector>

#include "host/HostSession.h"
#include "platform/data/Errors.h"
#include "platform/ui/Handles.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace workstation {
namespace {

Options InMemory(const QString& workerNo = QStringLiteral("8001")) {
  Options options;
  options.databasePath = QStringLiteral(":memory:");
  options.workerNo = workerNo;
  return options;
}

// A workstation whose module file does not exist, with the error display
// recorded.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    host.App().SetErrorDisplay([this](const std::string& message) { errors.push_back(message); });
  }

  Workstation host{InMemory(QStringLiteral("8002")), QStringLiteral("/nonexistent/UserIdea.so")};
  std::vector<std::string> errors;

  QTableWidget* View(const char* name) {
    return host.Window().findChild<QTableWidget*>(QString::fromLatin1(name));
  }
  static QString Cell(QTableWidget* view, int row, int column) {
    const QTableWidgetItem* item = view->item(row, column);
    return item != nullptr ? item->text() : QString();
  }
};

TEST_F(MainWindowTest, IsACustomerServiceWorkstationThatCanHoldChildWindows) {
  MainWindow& window = host.Window();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("客服工作台"));
  EXPECT_EQ(qobject_cast<QMdiArea*>(window.centralWidget()), window.MdiArea());
  ASSERT_NE(window.MdiArea(), nullptr);

  const auto* worker = window.findChild<QLabel*>(QStringLiteral("workerLabel"));
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->text(), QStringLiteral("工号：8002"));

  QMenu* business = nullptr;
  for (QAction* entry : window.menuBar()->actions()) {
    if (entry->text() == QStringLiteral("业务")) {
      business = entry->menu();
    }
  }
  ASSERT_NE(business, nullptr) << "no menu 业务";
  EXPECT_TRUE(business->actions().contains(window.UserIdeaAction()));
  const auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("businessToolBar"));
  ASSERT_NE(toolBar, nullptr);
  EXPECT_TRUE(toolBar->actions().contains(window.UserIdeaAction()));
  EXPECT_EQ(window.UserIdeaAction()->text(), QStringLiteral("用户心语"));
}

TEST_F(MainWindowTest, BindsTheApplicationAndTheSessionWhileItLives) {
  EXPECT_EQ(vcl::Application(), &host.App());
  EXPECT_EQ(host.App().MainForm(), &host.Window());
  EXPECT_NE(host.App().Handle(), 0u);
  EXPECT_EQ(host.App().Handle(), vcl::HandleOf(&host.Window()));
  EXPECT_EQ(&zeb::CurrentHostSession(), static_cast<zeb::HostSession*>(&host.Session()));
}

TEST(WorkstationLifetimeTest, PutsBackWhatWasInstalledBefore) {
  vcl::TApplication* before = vcl::Application();
  {
    Workstation host(InMemory());
    EXPECT_NE(vcl::Application(), before);
  }
  EXPECT_EQ(vcl::Application(), before);
  EXPECT_THROW(zeb::CurrentHostSession(), vcl::EInvalidOperation);
}

TEST_F(MainWindowTest, ShowsWhyTheModuleDidNotOpen) {
  host.Window().UserIdeaAction()->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("找不到模块文件 /nonexistent/UserIdea.so"), std::string::npos)
      << errors[0];
  EXPECT_TRUE(host.Window().MdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, CustomerInformationViewFollowsTheRecord) {
  QTableWidget* view = View("customerInfoView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rowCount(), 0);

  host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
  host.Session().SetCommonInfoField("CustomerName", u"张三");
  ASSERT_EQ(view->rowCount(), 2);
  EXPECT_EQ(Cell(view, 0, 0), QStringLiteral("受理号码"));
  EXPECT_EQ(Cell(view, 0, 1), QStringLiteral("13912345678"));
  EXPECT_EQ(Cell(view, 1, 0), QStringLiteral("CustomerName"));
  EXPECT_EQ(Cell(view, 1, 1), QStringLiteral("张三"));

  host.Session().NewCommonInfo();
  EXPECT_EQ(view->rowCount(), 0);
}

TEST_F(MainWindowTest, WorkOrderViewListsEveryRecordedOrder) {
  QTableWidget* view = View("workOrderView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rowCount(), 0);

  const char* const messages[] = {"网速太慢", "话费有误"};
  for (const char* message : messages) {
    host.Session().NewCommonInfo();
    host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
    host.Session().CallDll("Appeal.dll",
                           vcl::Variant::Array({"4", "00", "CUR", message, "工单生成"}), true);
  }

  ASSERT_EQ(view->rowCount(), 2);
  // The fixed codes before the message and the fixed note after it, shown
  // as they came under what they are.
  const QStringList titles{QStringLiteral("生成时间"), QStringLiteral("手机号码"),
                           QStringLiteral("代码1"),    QStringLiteral("代码2"),
                           QStringLiteral("代码3"),    QStringLiteral("留言内容"),
                           QStringLiteral("说明")};
  ASSERT_EQ(view->columnCount(), titles.size());
  for (int column = 0; column < titles.size(); ++column) {
    EXPECT_EQ(view->horizontalHeaderItem(column)->text(), titles[column]);
  }
  for (int row = 0; row < 2; ++row) {
    EXPECT_FALSE(Cell(view, row, 0).isEmpty());
    const QStringList values{QStringLiteral("13912345678"),
                             QStringLiteral("4"),
                             QStringLiteral("00"),
                             QStringLiteral("CUR"),
                             QString::fromUtf8(messages[row]),
                             QStringLiteral("工单生成")};
    for (int column = 1; column < view->columnCount(); ++column) {
      EXPECT_EQ(Cell(view, row, column), values[column - 1]) << "row " << row << ", " << column;
    }
  }
}

// A hand-off shows what it did: the dock it went to comes into sight when
// hidden, and in front when it shares its place with the other dock.
TEST_F(MainWindowTest, AHandOffBringsItsViewIntoSight) {
  MainWindow& window = host.Window();
  window.resize(1024, 768);
  window.show();
  auto* customerInfo = window.findChild<QDockWidget*>(QStringLiteral("customerInfoDock"));
  auto* workOrders = window.findChild<QDockWidget*>(QStringLiteral("workOrderDock"));
  ASSERT_NE(customerInfo, nullptr);
  ASSERT_NE(workOrders, nullptr);
  const auto inSight = [](QDockWidget* dock) {
    QApplication::processEvents();
    return dock->isVisible() && !dock->visibleRegion().isEmpty();
  };
  const auto raiseWorkOrder = [this] {
    host.Session().NewCommonInfo();
    host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
    host.Session().CallDll("Appeal.dll",
                           vcl::Variant::Array({"4", "00", "CUR", "网速太慢", "工单生成"}), true);
  };

  // Both hidden, as the 视图 menu or the docks' close boxes leave them.
  customerInfo->close();
  workOrders->close();
  ASSERT_FALSE(inSight(customerInfo));
  host.Session().NewCommonInfo();
  EXPECT_FALSE(inSight(customerInfo)) << "an emptied record is nothing to show";
  host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
  EXPECT_TRUE(inSight(customerInfo)) << "用户资料 handed a number to a hidden view";
  EXPECT_TRUE(customerInfo->toggleViewAction()->isChecked()) << "视图 tells it is shown";
  EXPECT_FALSE(inSight(workOrders));
  raiseWorkOrder();
  EXPECT_TRUE(inSight(workOrders)) << "生成工单 raised a work order in a hidden view";
  EXPECT_EQ(View("workOrderView")->rowCount(), 1);

  // Sharing one place as tabs: the view the hand-off went to is in front.
  window.tabifyDockWidget(workOrders, customerInfo);
  customerInfo->raise();
  ASSERT_FALSE(inSight(workOrders));
  raiseWorkOrder();
  EXPECT_TRUE(inSight(workOrders));
  workOrders->raise();
  ASSERT_FALSE(inSight(customerInfo));
  host.Session().SetCommonInfoField("AcceptPhone", u"13800000000");
  EXPECT_TRUE(inSight(customerInfo));
}

}  // namespace
}  // namespace workstation
