/*
 * Drives a real workstation window over an in-memory store and reads back what its widgets show.
 * The tests push data in through the host session, as a loaded module would: record fields land in
 * the customer view, and a CallDll for a work order first runs the installed prompt, then fills
 * the order view and the status bar. The window's action is run against a module path that does
 * not exist, so its error message is the sign that it ran. A work order needs its prompt set
 * beforehand, and a new record with its AcceptPhone before CallDll. Widgets are found by object
 * name, so renaming one in the window breaks these tests.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest/QTest>
#include <algorithm>
#include <optional>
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

// The store lives in memory, so each workstation built from these options starts with no work
// orders and leaves no file behind.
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
  // The body runs after both members are built, so the lambda can append to the vector through
  // this. With the display replaced, a failing action adds one entry that tests can count.
  MainWindowTest() {
    host.App().SetErrorDisplay([this](const std::string& message) { errors.push_back(message); });
  }

  // 8002 differs from the default of InMemory, so the worker label test shows that the option
  // reaches the window.
  Workstation host{InMemory(QStringLiteral("8002")), QStringLiteral("/nonexistent/UserIdea.so")};
  std::vector<std::string> errors;

  // Gives null when no table of that name exists under the window; the tests assert on it before
  // the first use.
  QTableWidget* View(const char* name) {
    return host.Window().findChild<QTableWidget*>(QString::fromLatin1(name));
  }
  // A cell without an item, or outside the table, reads as an empty string, so comparing with an
  // expected text fails cleanly instead of dereferencing null.
  static QString Cell(QTableWidget* view, int row, int column) {
    const QTableWidgetItem* item = view->item(row, column);
    return item != nullptr ? item->text() : QString();
  }
};

TEST_F(MainWindowTest, IsACustomerServiceWorkstationThatCanHoldChildWindows) {
  MainWindow& window = host.Window();
  // The cast gives null for a central widget of another type, and two nulls would compare equal;
  // the next check rules that out.
  EXPECT_EQ(qobject_cast<QMdiArea*>(window.centralWidget()), window.MdiArea());
  ASSERT_NE(window.MdiArea(), nullptr);

  const auto* worker = window.findChild<QLabel*>(QStringLiteral("workerLabel"));
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->text(), QStringLiteral("工号：8002"));

  QMenu* business = nullptr;
  // The title is matched with its mnemonic marker, so a changed letter makes this lookup fail too.
  for (QAction* entry : window.menuBar()->actions()) {
    if (entry->text() == QStringLiteral("业务(&B)")) {
      business = entry->menu();
    }
  }
  ASSERT_NE(business, nullptr) << "no menu 业务";
  // Menu and tool bar must hold the very same QAction, compared by pointer, so that its text,
  // shortcut and enabled state cannot differ between them.
  EXPECT_TRUE(business->actions().contains(window.UserIdeaAction()));
  const auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("businessToolBar"));
  ASSERT_NE(toolBar, nullptr);
  EXPECT_TRUE(toolBar->actions().contains(window.UserIdeaAction()));
  EXPECT_EQ(window.UserIdeaAction()->text(), QStringLiteral("用户心语"));
}

// Alt and a letter opens each menu; no two menus share a letter. F2 opens
// 用户心语 from anywhere in the main window (here: says why it cannot).
TEST_F(MainWindowTest, MenusAnswerTheirLettersAndF2OpensTheFeedbackWindow) {
  MainWindow& window = host.Window();
  const struct {
    const char* title;
    QKeySequence keys;
  } menus[] = {{"业务", QKeySequence(Qt::ALT | Qt::Key_B)},
               {"视图", QKeySequence(Qt::ALT | Qt::Key_V)}};
  QList<QKeySequence> letters;
  for (QAction* entry : window.menuBar()->actions()) {
    // A title with a marked letter yields Alt plus that letter, so 业务(&B) gives Alt+B; a title
    // without one yields an empty sequence, which still counts in the list.
    letters << QKeySequence::mnemonic(entry->text());
  }
  for (const auto& menu : menus) {
    const auto found = std::find_if(letters.begin(), letters.end(),
                                    [&](const QKeySequence& keys) { return keys == menu.keys; });
    EXPECT_NE(found, letters.end())
        << menu.title << " has no " << menu.keys.toString().toStdString();
    // One match for each expected letter, together with the size check after the loop, means that
    // the menu bar holds these two menus and no other: a third entry would make the size 3 even
    // without a letter.
    EXPECT_EQ(letters.count(menu.keys), 1) << menu.title;
  }
  EXPECT_EQ(letters.size(), static_cast<qsizetype>(std::size(menus)));

  EXPECT_EQ(window.UserIdeaAction()->shortcut(), QKeySequence(Qt::Key_F2));
  window.show();
  window.activateWindow();
  // Qt matches window shortcuts only in the active window, so the key press has to wait until
  // activation has really happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The key goes to the MDI area rather than to the action, so the test covers the shortcut's
  // reach from a child widget and not just its assignment.
  QTest::keyClick(window.MdiArea(), Qt::Key_F2);
  ASSERT_EQ(errors.size(), 1u) << "F2 did not run 用户心语";
  EXPECT_NE(errors[0].find("找不到模块文件"), std::string::npos) << errors[0];
}

TEST_F(MainWindowTest, BindsTheApplicationAndTheSessionWhileItLives) {
  EXPECT_EQ(vcl::Application(), &host.App());
  EXPECT_EQ(host.App().MainForm(), &host.Window());
  EXPECT_NE(host.App().Handle(), 0u);
  EXPECT_EQ(host.App().Handle(), vcl::HandleOf(&host.Window()));
  EXPECT_EQ(&zeb::CurrentHostSession(), static_cast<zeb::HostSession*>(&host.Session()));
}

// Uses no fixture, because the fixture's own workstation would already be installed when the
// earlier application is read. The inner block destroys the host before the last checks; with no
// session left, asking for the current one has to throw.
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
  // The failed open must not leave an empty child window behind.
  EXPECT_TRUE(host.Window().MdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, CustomerInformationViewFollowsTheRecord) {
  QTableWidget* view = View("customerInfoView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rowCount(), 0);

  host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
  host.Session().SetCommonInfoField("CustomerName", u"张三");
  // Rows follow the order in which fields are set, and the view is up to date as soon as the
  // setter returns: no events are processed here.
  ASSERT_EQ(view->rowCount(), 2);
  // AcceptPhone is shown under a Chinese caption, while CustomerName, set just after it, appears
  // under its own field name.
  EXPECT_EQ(Cell(view, 0, 0), QStringLiteral("受理号码"));
  EXPECT_EQ(Cell(view, 0, 1), QStringLiteral("13912345678"));
  EXPECT_EQ(Cell(view, 1, 0), QStringLiteral("CustomerName"));
  EXPECT_EQ(Cell(view, 1, 1), QStringLiteral("张三"));

  host.Session().NewCommonInfo();
  EXPECT_EQ(view->rowCount(), 0);
}

// Every value is whole in the 客户信息 dock, wrapped in its row: a message
// with its reply and its reply state, and its caption with date and time.
TEST_F(MainWindowTest, CustomerInformationShowsEveryValueWhole) {
  MainWindow& window = host.Window();
  window.resize(1024, 768);
  window.show();
  QTableWidget* view = View("customerInfoView");
  ASSERT_NE(view, nullptr);
  const QString message = QStringLiteral(
      "上个月的话费比平时多了三十多块钱，账单里有一项看不懂的增值业务，我从来没有订过，请帮我查一下"
      "并退订 ｜ 回复（8002，2026-12-21 10:20:30）：您好，已为您退订该业务，多收的费用下月返还。");
  host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
  // More than the view holds: its rows are measured for the text beside the
  // scroll bar they bring.
  constexpr int kMessages = 6;
  for (int entry = 1; entry <= kMessages; ++entry) {
    // Time and number make each field name distinct, so each message gets a row of its own: entry
    // 3 becomes 08:15:03 #3. The literal 0 before the digit keeps the seconds two digits wide only
    // up to entry 9.
    host.Session().SetCommonInfoField(
        "留言 2026-12-20 08:15:0" + std::to_string(entry) + " #" + std::to_string(entry),
        message.toStdU16String());
  }
  // Lets pending layout and resize events run, so that the sizes measured below are the final
  // ones.
  QApplication::processEvents();
  ASSERT_EQ(view->rowCount(), 1 + kMessages);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "nothing lies beside the view";
  // Item text is inset on both sides by the style's focus margin plus one pixel; measuring with
  // the full column width would assume more room than the text gets.
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
  const QFontMetrics metrics(view->font());
  for (int row = 1; row < view->rowCount(); ++row) {
    for (int column = 0; column < 2; ++column) {
      const QTableWidgetItem* item = view->item(row, column);
      const int width = view->columnWidth(column) - margins;
      // The height of 100000 is practically unlimited, so the result is the height the wrapped
      // text needs. Its width exceeds the column only if some piece cannot be wrapped.
      const QRect needed =
          metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, item->text());
      EXPECT_LE(needed.width(), width) << "row " << row << ", column " << column;
      EXPECT_GE(view->rowHeight(row), needed.height())
          << "row " << row << ", column " << column << " cut: " << item->text().toStdString();
    }
    EXPECT_GT(view->rowHeight(row), 3 * metrics.height()) << "the message is on one line, cut";
  }
  // The viewport excludes the vertical scroll bar, so equality means that the columns fill the
  // space beside it without gap or overflow.
  EXPECT_EQ(view->columnWidth(0) + view->columnWidth(1), view->viewport()->width());
}

// 生成工单 starts the record anew with the number it raises the order for,
// as the module does. For the subscriber shown, the profile and messages
// stay, while the form is open and after; another number shows alone.
TEST_F(MainWindowTest, AWorkOrderKeepsTheSubscriberShown) {
  const struct {
    const char* name;
    std::u16string orderFor;
    // Three rows are the number, the name and the message; one row is the number alone.
    int rowsShown;
  } cases[] = {{"the subscriber shown", u"13912345678", 3}, {"another number", u"13800000000", 1}};
  QTableWidget* view = View("customerInfoView");
  ASSERT_NE(view, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.Session().NewCommonInfo();
    host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
    host.Session().SetCommonInfoField("客户姓名", u"王五");
    host.Session().SetCommonInfoField("留言 2026-12-20 08:15:00 #12", u"网速太慢 ｜ 未回复");
    // No row count can be -1, so a prompt that never ran fails the comparison below.
    int rowsWhileAsked = -1;
    host.Session().SetWorkOrderPrompt([&](const WorkOrderDraft&) {
      rowsWhileAsked = view->rowCount();
      // An empty result cancels the form, so the record is checked after an order that was not
      // saved.
      return std::optional<FilledWorkOrder>();
    });
    // From here the calls follow the module's order: empty the record, set the number, then call
    // the work-order module.
    host.Session().NewCommonInfo();
    host.Session().SetCommonInfoField("AcceptPhone", c.orderFor);
    host.Session().CallDll("Appeal.dll",
                           vcl::Variant::Array({"4", "00", "CUR", "网速太慢", "工单生成"}), true);
    EXPECT_EQ(rowsWhileAsked, c.rowsShown);
    ASSERT_EQ(view->rowCount(), c.rowsShown);
    EXPECT_EQ(Cell(view, 0, 1), QString::fromStdU16String(c.orderFor));
    if (c.rowsShown == 3) {
      EXPECT_EQ(Cell(view, 1, 1), QStringLiteral("王五"));
    }
  }
}

// The work-order form as an operator fills it: category, urgency and a
// description, the number and message as prefilled.
WorkOrderPrompt FillsIn(const QString& category, const QString& urgency,
                        const QString& description) {
  // Captures by value, since the prompt is stored and called after the parameters are gone.
  return [=](const WorkOrderDraft& draft) {
    return std::optional<FilledWorkOrder>(
        FilledWorkOrder{category, urgency, draft.callerNo, draft.message, description});
  };
}

// The 工单 view says what each order is in words an operator reads: its
// number, time, subscriber, category, urgency, state, message and
// description; the module's fixed codes are in the row's tooltip, not in
// columns of their own.
TEST_F(MainWindowTest, WorkOrderViewListsEveryRecordedOrder) {
  QTableWidget* view = View("workOrderView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rowCount(), 0);

  const struct {
    const char* message;
    const char* category;
    const char* urgency;
    const char* description;
  } orders[] = {{"网速太慢", "故障报修", "紧急", "晚上八点后网速不到 1M"},
                {"话费有误", "投诉", "一般", ""}};
  for (const auto& order : orders) {
    // The prompt is replaced before each call, so each order gets its own category, urgency and
    // description.
    host.Session().SetWorkOrderPrompt(FillsIn(QString::fromUtf8(order.category),
                                              QString::fromUtf8(order.urgency),
                                              QString::fromUtf8(order.description)));
    host.Session().NewCommonInfo();
    host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
    host.Session().CallDll(
        "Appeal.dll", vcl::Variant::Array({"4", "00", "CUR", order.message, "工单生成"}), true);
  }

  ASSERT_EQ(view->rowCount(), 2);
  const QStringList titles{QStringLiteral("工单号"),   QStringLiteral("生成时间"),
                           QStringLiteral("手机号码"), QStringLiteral("类别"),
                           QStringLiteral("紧急程度"), QStringLiteral("状态"),
                           QStringLiteral("留言内容"), QStringLiteral("工单描述")};
  ASSERT_EQ(view->columnCount(), titles.size());
  for (int column = 0; column < titles.size(); ++column) {
    EXPECT_EQ(view->horizontalHeaderItem(column)->text(), titles[column]);
  }
  for (int row = 0; row < 2; ++row) {
    // Numbering starts at 1 in the fresh store and rows run oldest first, so row 0 holds order 1.
    EXPECT_EQ(Cell(view, row, 0).toInt(), row + 1);
    EXPECT_FALSE(Cell(view, row, 1).isEmpty());
    const QStringList values{
        QStringLiteral("13912345678"),          QString::fromUtf8(orders[row].category),
        QString::fromUtf8(orders[row].urgency), QStringLiteral("待处理"),
        QString::fromUtf8(orders[row].message), QString::fromUtf8(orders[row].description)};
    // The first two columns are checked above, as the time is not predictable; column 2 therefore
    // pairs with values[0] and column 7 with values[5].
    for (int column = 2; column < view->columnCount(); ++column) {
      EXPECT_EQ(Cell(view, row, column), values[column - 2]) << "row " << row << ", " << column;
    }
    // The tooltip skips 参数4 because the fourth argument is the message, which has its own column.
    EXPECT_EQ(view->item(row, 3)->toolTip(),
              QStringLiteral(
                  "工单模块 Appeal.dll 的参数：参数1：4，参数2：00，参数3：CUR，参数5：工单生成"));
  }
  EXPECT_EQ(view->currentRow(), 1) << "the order just saved is the current row";
}

TEST(WorkOrderState, ReadsInWords) {
  EXPECT_EQ(WorkOrderStateText(QStringLiteral("open")), QStringLiteral("待处理"));
  EXPECT_EQ(WorkOrderStateText(QStringLiteral("in_progress")), QStringLiteral("处理中"));
  EXPECT_EQ(WorkOrderStateText(QStringLiteral("closed")), QStringLiteral("已办结"));
  // An unknown state keeps its stored code in the text, so the operator can still report it.
  EXPECT_EQ(WorkOrderStateText(QStringLiteral("x")), QStringLiteral("未知状态（x）"));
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
  // A dock behind another tab can count as visible while none of it is on screen, hence the test
  // of its visible region. Events are processed first so that a just requested show, close or
  // raise has taken effect.
  const auto inSight = [](QDockWidget* dock) {
    QApplication::processEvents();
    return dock->isVisible() && !dock->visibleRegion().isEmpty();
  };
  host.Session().SetWorkOrderPrompt(
      FillsIn(QStringLiteral("咨询"), QStringLiteral("一般"), QString()));
  // Uses whichever prompt is installed at the time of the call, so the same steps save an order or
  // cancel one.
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
  // Only the dock that received something opens; the other stays as the operator left it.
  EXPECT_FALSE(inSight(workOrders));
  raiseWorkOrder();
  EXPECT_TRUE(inSight(workOrders)) << "生成工单 raised a work order in a hidden view";
  EXPECT_EQ(View("workOrderView")->rowCount(), 1);
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("已保存工单 1（咨询，一般，手机号码 13912345678），状态：待处理。"));

  // Cancelled with the dock hidden: the status bar says nothing was saved.
  workOrders->close();
  host.Session().SetWorkOrderPrompt(
      [](const WorkOrderDraft&) { return std::optional<FilledWorkOrder>(); });
  raiseWorkOrder();
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("已取消生成工单，没有保存任何工单。"));
  // Still the one order saved before: the cancelled form added no row.
  EXPECT_EQ(View("workOrderView")->rowCount(), 1);
  workOrders->show();
  host.Session().SetWorkOrderPrompt(
      FillsIn(QStringLiteral("咨询"), QStringLiteral("一般"), QString()));

  // Sharing one place as tabs: the view the hand-off went to is in front.
  window.tabifyDockWidget(workOrders, customerInfo);
  customerInfo->raise();
  // Confirms that the order dock starts out covered; otherwise the check after the hand-off would
  // pass without proving anything.
  ASSERT_FALSE(inSight(workOrders));
  // This sets the number before it raises the order, so both docks receive something, and the
  // later hand-off must end up in front.
  raiseWorkOrder();
  EXPECT_TRUE(inSight(workOrders));
  workOrders->raise();
  ASSERT_FALSE(inSight(customerInfo));
  host.Session().SetCommonInfoField("AcceptPhone", u"13800000000");
  EXPECT_TRUE(inSight(customerInfo));
}

}  // namespace
}  // namespace workstation
