// The workstation as an operator uses it: the built module loaded, served
// from an in-memory store, driven through its widgets; the store is then
// read back directly.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest/QTest>
#include <string>

#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "server/FeedbackServer.h"
#include "server/store/StoreAdministration.h"
#include "tests/support/Child.h"
#include "tests/support/ModalDriver.h"
#include "tests/workstation/ModuleHost.h"
#include "tests/workstation/StoreRows.h"
#include "workstation/MainWindow.h"

namespace workstation_testing {
namespace {

using testing_host::Child;

// The entry the feedback window's detail panel shows.
struct Entry {
  std::string callerNo;
  std::string nickname;
  std::string question;
  std::string id;  // looked up in the store by number and message
};

// The text of a table's cell in the column with the given title; empty
// when there is no such column or cell.
std::string CellUnder(const QTableWidget* table, int row, const char* title) {
  for (int column = 0; column < table->columnCount(); ++column) {
    const QTableWidgetItem* header = table->horizontalHeaderItem(column);
    if (header != nullptr && header->text() == QString::fromUtf8(title)) {
      const QTableWidgetItem* cell = table->item(row, column);
      return cell != nullptr ? cell->text().toStdString() : std::string();
    }
  }
  return {};
}

// Types text key by key; QTest::keyClicks knows Latin-1 only.
void Type(QWidget* widget, const QString& text) {
  widget->setFocus();
  for (const QChar character : text) {
    // The key code says nothing here: the widget inserts the text carried by the event. One event
    // is sent per UTF-16 unit, which suits the text typed in this file, as none of it needs two
    // units per character.
    QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, QString(character),
                        Qt::NoModifier);
  }
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = module.OpenFeedbackWindow();
    ASSERT_NE(form, nullptr);
    grid = Child<vcl::TDBGrid>(*form, "teDbgWebFaq");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 1) << "the default query found too few entries";
  }

  Entry CurrentEntry() {
    Entry entry;
    entry.callerNo = Child<vcl::TDBEdit>(*form, "teDbEdtCallerNo")->text().toStdString();
    entry.nickname = Child<vcl::TDBEdit>(*form, "teDbEdtNickName")->text().toStdString();
    entry.question = Child<vcl::TDBMemo>(*form, "teDbMemQues")->toPlainText().toStdString();
    const std::vector<Row> ids = module.EntryIds(entry.callerNo, entry.question);
    EXPECT_EQ(ids.size(), 1u) << "entry of " << entry.callerNo << " is not unique in the store";
    if (!ids.empty()) {
      entry.id = ids[0][0];
    }
    return entry;
  }

  std::string EntryCount() { return module.StoreRows("SELECT count(*) FROM user_idea")[0][0]; }

  void Click(const char* button) {
    auto* target = Child<QPushButton>(*form, button);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
  }

  ModuleHost module;
  QWidget* form = nullptr;
  vcl::TDBGrid* grid = nullptr;
};

TEST_F(EndToEndTest, ReplyThenDelete) {
  // Reply to the first entry: the dialog proposes a greeting and a region,
  // the operator adds a sentence and confirms the region.
  const Entry replied = CurrentEntry();
  QString greeting;
  QString region;
  module.answers = {true};
  testing_host::OnNextModal([&](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), QStringLiteral("frmAnsw"));
    auto* memo = Child<vcl::TDBMemo>(*dialog, "teDbMemAnsw");
    auto* chooser = Child<vcl::TDBLookupComboBox>(*dialog, "teDBLCbxCity");
    auto* ok = Child<QPushButton>(*dialog, "teBtnQuery");
    if (memo != nullptr && chooser != nullptr && ok != nullptr) {
      greeting = memo->toPlainText();
      region = chooser->DisplayText();
      Type(memo, QStringLiteral("感谢您的留言"));
      QTest::mouseClick(ok, Qt::LeftButton);
    }
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the reply dialog stayed open";
      dialog->reject();
    }
  });
  Click("teBtnAnsw");

  EXPECT_EQ(greeting.toStdString(), "尊敬的【" + replied.nickname + "】：您好，");
  ASSERT_FALSE(region.isEmpty()) << "no region proposed";
  ASSERT_EQ(module.questions.size(), 1u);
  EXPECT_EQ(module.questions[0], QStringLiteral("确定发布区域为：%1?").arg(region));
  const std::vector<Row> saved = module.StoreRows(
      "SELECT u.answ, r.cityname, u.staffno FROM user_idea u "
      "LEFT JOIN regions r ON r.cityid = u.cityid WHERE u.id = ?",
      {replied.id});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (Row{greeting.toStdString() + "感谢您的留言", region.toStdString(), "8001"}));

  // Delete the next entry: "no" keeps it, "yes" removes it and reloads.
  grid->selectRow(1);
  const Entry deleted = CurrentEntry();
  ASSERT_NE(deleted.id, replied.id);
  const std::string countBefore = EntryCount();
  module.answers = {false};
  Click("teBtnDel");
  EXPECT_EQ(EntryCount(), countBefore);
  module.answers = {true};
  Click("teBtnDel");

  ASSERT_EQ(module.questions.size(), 3u);
  EXPECT_EQ(module.questions[1], QStringLiteral("确定删除当前记录吗?"));
  EXPECT_EQ(module.questions[2], QStringLiteral("确定删除当前记录吗?"));
  EXPECT_TRUE(module.StoreRows("SELECT id FROM user_idea WHERE id = ?", {deleted.id}).empty());
  EXPECT_EQ(std::stoi(EntryCount()), std::stoi(countBefore) - 1);
  EXPECT_EQ(module.StoreRows("SELECT count(*) FROM user_idea WHERE id = ?", {replied.id})[0][0],
            "1");
  EXPECT_EQ(Child<QLabel>(*form, "lblRecc")->text(),
            QStringLiteral("用户心语共%1条").arg(grid->model()->rowCount()));

  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
  EXPECT_TRUE(module.notices.empty()) << module.notices.front().toStdString();
  EXPECT_TRUE(module.answers.empty());
}

// The workstation offers undoing a delete: the status line names it and
// brings the entry back from the store's archive, as the current row.
TEST_F(EndToEndTest, DeleteUndoneFromTheStatusLine) {
  auto* bar = form->findChild<QWidget*>(QStringLiteral("UndoDeleteBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden());
  grid->selectRow(1);
  const Entry deleted = CurrentEntry();
  const std::string countBefore = EntryCount();
  module.answers = {true};
  Click("teBtnDel");
  ASSERT_TRUE(module.StoreRows("SELECT id FROM user_idea WHERE id = ?", {deleted.id}).empty());
  ASSERT_FALSE(bar->isHidden());
  auto* message = Child<QLabel>(*bar, "lblUndoDelete");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().startsWith(
      QStringLiteral("已删除 %1 的留言").arg(QString::fromStdString(deleted.callerNo))));
  emit message->linkActivated(QStringLiteral("undo"));

  EXPECT_EQ(EntryCount(), countBefore);
  EXPECT_EQ(CurrentEntry().id, deleted.id);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(module.StoreRows("SELECT id FROM deleted_entries WHERE restored_at IS NULL").empty());
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

// Two operators on one store: 8002 replies first, 8001's reply is refused,
// the conflict view shows 8002's reply, and 8001 sends their own anyway.
TEST_F(EndToEndTest, AReplyRefusedBecauseSomeoneRepliedFirstShowsTheirs) {
  const Entry entry = CurrentEntry();
  module.host.OnStore([&entry](server::Store& store) {
    server::FeedbackServer other(store, std::string("8002"));
    other.OpenByServerFlag("USER_IDEA_QUERY",
                           "0~~2000-01-01 00:00:00~2100-12-31 23:59:59~0~0~~0~00~8002~8002");
    other.UpdateByServerFlag("USER_IDEA_UPDATE", "8002 的回复~01~8002~" + entry.id);
  });

  module.answers = {true};
  QString shownTheirs;
  testing_host::OnNextModal([&](QDialog* dialog) {
    Type(Child<vcl::TDBMemo>(*dialog, "teDbMemAnsw"), QStringLiteral("我的回复"));
    testing_host::OnNextModal([&](QDialog* view) {
      EXPECT_EQ(view->objectName(), QStringLiteral("TfrmReplyConflict"));
      auto* theirs = Child<QPlainTextEdit>(*view, "memTheirs");
      if (theirs != nullptr) shownTheirs = theirs->toPlainText();
      auto* sendMine = Child<QPushButton>(*view, "btnSendMine");
      if (sendMine != nullptr) QTest::mouseClick(sendMine, Qt::LeftButton);
      if (view->isVisible()) view->reject();
    });
    QTest::mouseClick(Child<QPushButton>(*dialog, "teBtnQuery"), Qt::LeftButton);
  });
  Click("teBtnAnsw");

  EXPECT_EQ(shownTheirs, QStringLiteral("8002 的回复"));
  const std::vector<Row> saved =
      module.StoreRows("SELECT answ, staffno FROM user_idea WHERE id = ?", {entry.id});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0][1], "8001");
  EXPECT_TRUE(saved[0][0].ends_with("我的回复")) << saved[0][0];
  EXPECT_EQ(
      module.StoreRows("SELECT count(*) FROM reply_history WHERE entry_id = ?", {entry.id})[0][0],
      "2");
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

// The workstation offers reply templates: the administrator's shared one
// reaches the reply dialog filled with the subscriber's nickname and the
// operator's number and name from the store, goes in on Ctrl+4 after the
// greeting and is sent with the reply; the reply is kept as the operator's
// own template.
TEST_F(EndToEndTest, StoresTemplatesReachTheReplyDialog) {
  module.host.OnStore([](server::Store& store) {
    dynamic_cast<server::StoreAdministration&>(store).AddSharedTemplate(
        "致谢", "{昵称}，感谢您的反馈。客服{工号}{姓名}");
  });
  const Entry replied = CurrentEntry();
  const std::string filled = replied.nickname + "，感谢您的反馈。客服8001林晓雯";
  module.answers = {true};
  testing_host::OnNextModal([&](QDialog* dialog) {
    auto* memo = Child<vcl::TDBMemo>(*dialog, "teDbMemAnsw");
    ASSERT_NE(memo, nullptr);
    // After the demo data's three.
    QTest::keyClick(memo, Qt::Key_4, Qt::ControlModifier);
    auto* chooser = Child<QComboBox>(*dialog, "cbxReplyTemplates");
    ASSERT_NE(chooser, nullptr);
    const int keep = chooser->count() - 1;
    chooser->setCurrentIndex(keep);
    // Kept under the title proposed.
    testing_host::OnNextModal(
        [](QDialog* title) { Child<QPushButton>(*title, "btnTemplateTitleOk")->click(); });
    emit chooser->activated(keep);
    Child<QPushButton>(*dialog, "teBtnQuery")->click();
    if (dialog->isVisible()) dialog->reject();
  });
  Click("teBtnAnsw");

  const std::string reply = "尊敬的【" + replied.nickname + "】：您好，" + filled;
  EXPECT_EQ(module.StoreRows("SELECT answ FROM user_idea WHERE id = ?", {replied.id}),
            (std::vector<Row>{{reply}}));
  EXPECT_EQ(module.StoreRows("SELECT staffno, body FROM reply_templates WHERE staffno IS NOT NULL"),
            (std::vector<Row>{{"8001", filled}}));
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
}

TEST_F(EndToEndTest, WorkOrderReachesTheHostViews) {
  const Entry entry = CurrentEntry();
  auto* generate = Child<QAction>(*form, "pmiGenAppeal");
  ASSERT_NE(generate, nullptr);
  // The work-order module's form opens with the number and message
  // prefilled; the operator picks the category and urgency, describes it and
  // saves. The form is rendered for a look.
  bool formSeen = false;
  testing_host::OnNextModal([&](QDialog* dialog) {
    formSeen = dialog->objectName() == QStringLiteral("WorkOrderForm");
    ASSERT_TRUE(formSeen) << dialog->objectName().toStdString();
    EXPECT_EQ(Child<QLineEdit>(*dialog, "edtCallerNo")->text().toStdString(), entry.callerNo);
    EXPECT_EQ(Child<QPlainTextEdit>(*dialog, "memMessage")->toPlainText().toStdString(),
              entry.question);
    auto* category = Child<QComboBox>(*dialog, "cbxCategory");
    category->setCurrentIndex(category->findText(QStringLiteral("投诉")));
    auto* urgency = Child<QComboBox>(*dialog, "cbxUrgency");
    urgency->setCurrentIndex(urgency->findText(QStringLiteral("特急")));
    Child<QPlainTextEdit>(*dialog, "memDescription")->insertPlainText(QStringLiteral("请当天回电"));
    dialog->grab().save(QStringLiteral("work-order-form.png"));
    Child<QPushButton>(*dialog, "btnSave")->click();
  });
  generate->trigger();
  EXPECT_TRUE(formSeen);

  auto* customer = Child<QTableWidget>(module.host.Window(), "customerInfoView");
  auto* orders = Child<QTableWidget>(module.host.Window(), "workOrderView");
  ASSERT_NE(customer, nullptr);
  ASSERT_NE(orders, nullptr);
  ASSERT_EQ(customer->rowCount(), 1);
  EXPECT_EQ(customer->item(0, 1)->text().toStdString(), entry.callerNo);
  ASSERT_EQ(orders->rowCount(), 1);
  EXPECT_EQ(CellUnder(orders, 0, "手机号码"), entry.callerNo);
  EXPECT_EQ(CellUnder(orders, 0, "留言内容"), entry.question);

  EXPECT_EQ(CellUnder(orders, 0, "类别"), "投诉");
  EXPECT_EQ(CellUnder(orders, 0, "紧急程度"), "特急");
  EXPECT_EQ(CellUnder(orders, 0, "状态"), "待处理");
  EXPECT_EQ(CellUnder(orders, 0, "工单描述"), "请当天回电");
  module.host.Window().resize(1024, 768);
  EXPECT_TRUE(module.host.Window().grab().save(QStringLiteral("work-order-dock.png")));

  const std::vector<Row> stored = module.StoreRows(
      "SELECT staffno, callerno, message, category, urgency, description, state "
      "FROM work_orders");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0],
            (Row{"8001", entry.callerNo, entry.question, "投诉", "特急", "请当天回电", "open"}));
  const std::vector<Row> values =
      module.StoreRows("SELECT value FROM work_order_values ORDER BY position");
  EXPECT_EQ(values, (std::vector<Row>{{"4"}, {"00"}, {"CUR"}, {entry.question}, {"工单生成"}}));
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
  EXPECT_TRUE(module.messages.empty()) << module.messages.front();

  // Cancel in the form saves nothing, and the status bar says so.
  testing_host::OnNextModal(
      [&](QDialog* dialog) { Child<QPushButton>(*dialog, "btnCancel")->click(); });
  generate->trigger();
  EXPECT_EQ(module.StoreRows("SELECT count(*) FROM work_orders")[0][0], "1");
  EXPECT_EQ(orders->rowCount(), 1);
  EXPECT_EQ(module.host.Window().statusBar()->currentMessage(),
            QStringLiteral("已取消生成工单，没有保存任何工单。"));
}

}  // namespace
}  // namespace workstation_testing
