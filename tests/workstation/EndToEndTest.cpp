// The workstation as an operator uses it: the built module loaded, served
// from an in-memory store, driven through its widgets; the store is then
// read back directly.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <string>

#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ModalDriver.h"
#include "tests/workstation/ModuleHost.h"
#include "tests/workstation/StoreRows.h"
#include "workstation/MainWindow.h"

namespace workstation_testing {
namespace {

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

// Searches children at any depth by object name. A missing one fails the test, yet null still
// comes back, so a caller that cannot go on without it asserts on the result.
template <class Widget>
Widget* Find(QWidget* parent, const char* name) {
  auto* widget = parent->findChild<Widget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << "no widget " << name;
  return widget;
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
    grid = Find<vcl::TDBGrid>(form, "teDbgWebFaq");
    ASSERT_NE(grid, nullptr);
    // ReplyThenDelete needs two entries: it replies to the current one and deletes the one in row
    // 1.
    ASSERT_GT(grid->model()->rowCount(), 1) << "the default query found too few entries";
  }

  sqlite3* Db() { return module.StoreDb(); }

  // Reads the panel's widgets, then finds the id by number and message. If several entries match,
  // the expectation fails and the first id is taken; if none does, the id stays empty.
  Entry CurrentEntry() {
    Entry entry;
    entry.callerNo = Find<vcl::TDBEdit>(form, "teDbEdtCallerNo")->text().toStdString();
    entry.nickname = Find<vcl::TDBEdit>(form, "teDbEdtNickName")->text().toStdString();
    entry.question = Find<vcl::TDBMemo>(form, "teDbMemQues")->toPlainText().toStdString();
    const std::vector<Row> ids = EntryIds(Db(), entry.callerNo, entry.question);
    EXPECT_EQ(ids.size(), 1u) << "entry of " << entry.callerNo << " is not unique in the store";
    if (!ids.empty()) {
      entry.id = ids[0][0];
    }
    return entry;
  }

  std::string EntryCount() { return StoreRows(Db(), "SELECT count(*) FROM user_idea")[0][0]; }

  // A missing button fails the test but ends only this helper, since ASSERT returns from the
  // function it stands in.
  void Click(const char* button) {
    auto* target = Find<QPushButton>(form, button);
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
  // Queued ahead, because the region question comes up inside the click on OK further down.
  module.answers = {true};
  // Must be set before teBtnAnsw is clicked: the dialog is modal, so that click returns only after
  // the dialog has closed, and this callback is what drives it.
  testing_host::OnNextModal([&](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), QStringLiteral("frmAnsw"));
    auto* memo = Find<vcl::TDBMemo>(dialog, "teDbMemAnsw");
    auto* chooser = Find<vcl::TDBLookupComboBox>(dialog, "teDBLCbxCity");
    auto* ok = Find<QPushButton>(dialog, "teBtnQuery");
    if (memo != nullptr && chooser != nullptr && ok != nullptr) {
      // Both are read before anything is typed, so they hold what the dialog proposed by itself.
      greeting = memo->toPlainText();
      region = chooser->DisplayText();
      Type(memo, QStringLiteral("感谢您的留言"));
      QTest::mouseClick(ok, Qt::LeftButton);
    }
    // Left open, the dialog would keep the click on teBtnAnsw from returning, so it is reported
    // and then closed.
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
  // The LEFT JOIN keeps the entry's row even if its cityid matches no region. A wrong region then
  // fails the comparison of values, not the row count.
  const std::vector<Row> saved =
      StoreRows(Db(),
                "SELECT u.answ, r.cityname, u.staffno FROM user_idea u "
                "LEFT JOIN regions r ON r.cityid = u.cityid WHERE u.id = ?",
                {replied.id});
  ASSERT_EQ(saved.size(), 1u);
  // The greeting must still stand in front of the typed sentence: typing adds to the proposal and
  // does not replace it.
  EXPECT_EQ(saved[0], (Row{greeting.toStdString() + "感谢您的留言", region.toStdString(), "8001"}));

  // Delete the next entry: "no" keeps it, "yes" removes it and reloads.
  grid->selectRow(1);
  const Entry deleted = CurrentEntry();
  // The checks below need two different entries, one that goes and one that stays.
  ASSERT_NE(deleted.id, replied.id);
  const std::string countBefore = EntryCount();
  module.answers = {false};
  Click("teBtnDel");
  EXPECT_EQ(EntryCount(), countBefore);
  module.answers = {true};
  Click("teBtnDel");

  // Questions add up over the whole test: the region first, then one for each click on teBtnDel,
  // including the one answered no.
  ASSERT_EQ(module.questions.size(), 3u);
  EXPECT_EQ(module.questions[1], QStringLiteral("确定删除当前记录吗?"));
  EXPECT_EQ(module.questions[2], QStringLiteral("确定删除当前记录吗?"));
  EXPECT_TRUE(StoreRows(Db(), "SELECT id FROM user_idea WHERE id = ?", {deleted.id}).empty());
  // Exactly one entry fewer, so the delete took no others with it.
  EXPECT_EQ(std::stoi(EntryCount()), std::stoi(countBefore) - 1);
  EXPECT_EQ(StoreRows(Db(), "SELECT count(*) FROM user_idea WHERE id = ?", {replied.id})[0][0],
            "1");
  // Compared with the rows the grid holds after the reload, so a label left at the old count would
  // fail.
  EXPECT_EQ(Find<QLabel>(form, "lblRecc")->text(),
            QStringLiteral("用户心语共%1条").arg(grid->model()->rowCount()));

  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
  EXPECT_TRUE(module.notices.empty()) << module.notices.front().toStdString();
  // An answer left over would mean that an expected question was never asked.
  EXPECT_TRUE(module.answers.empty());
}

TEST_F(EndToEndTest, WorkOrderReachesTheHostViews) {
  const Entry entry = CurrentEntry();
  auto* generate = Find<QAction>(form, "pmiGenAppeal");
  ASSERT_NE(generate, nullptr);
  generate->trigger();

  // Both tables are searched from the host's window, not from the feedback form.
  auto* customer = Find<QTableWidget>(&module.host.Window(), "customerInfoView");
  auto* orders = Find<QTableWidget>(&module.host.Window(), "workOrderView");
  ASSERT_NE(customer, nullptr);
  ASSERT_NE(orders, nullptr);
  ASSERT_EQ(customer->rowCount(), 1);
  EXPECT_EQ(customer->item(0, 1)->text().toStdString(), entry.callerNo);
  ASSERT_EQ(orders->rowCount(), 1);
  // Looked up by column title, so these two checks do not depend on the order of the columns.
  EXPECT_EQ(CellUnder(orders, 0, "手机号码"), entry.callerNo);
  EXPECT_EQ(CellUnder(orders, 0, "留言内容"), entry.question);

  const std::vector<Row> stored =
      StoreRows(Db(), "SELECT staffno, callerno, message FROM work_orders");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (Row{"8001", entry.callerNo, entry.question}));
  // Without ORDER BY, SQL promises no row order, and the list below is compared in sequence; the
  // entry's message is the fourth of its five values.
  const std::vector<Row> values =
      StoreRows(Db(), "SELECT value FROM work_order_values ORDER BY position");
  EXPECT_EQ(values, (std::vector<Row>{{"4"}, {"00"}, {"CUR"}, {entry.question}, {"工单生成"}}));
  EXPECT_TRUE(module.errors.empty()) << module.errors.front();
  EXPECT_TRUE(module.messages.empty()) << module.messages.front();
}

}  // namespace
}  // namespace workstation_testing
