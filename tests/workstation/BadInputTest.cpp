// Awkward input through the real window and the real server: the built
// module in the workstation, its host session over a SQLite store. What
// reaches the store is exactly what the operator entered, or it is refused
// with a Chinese message while what was entered stays on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "server/FeedbackServer.h"
#include "tests/support/Child.h"
#include "tests/support/ModalDriver.h"
#include "tests/workstation/ModuleHost.h"
#include "tests/workstation/StoreRows.h"
#include "workstation/ServerSession.h"

namespace workstation_testing {
namespace {

using testing_host::Child;

QString Repeat(const QString& unit, int times) {
  QString text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// Whether a message reads as Chinese: it holds CJK ideographs.
bool IsChinese(const std::string& message) {
  for (const QChar c : QString::fromStdString(message)) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = module.OpenFeedbackWindow();
    ASSERT_NE(form, nullptr);
    grid = Child<vcl::TDBGrid>(*form, "teDbgWebFaq");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 0) << "the default query found no entry";
  }

  // The store's id of the entry the detail panel shows; empty when another
  // entry has the same number and message.
  std::string CurrentEntryId() {
    const std::string callerNo =
        Child<vcl::TDBEdit>(*form, "teDbEdtCallerNo")->text().toStdString();
    const std::string question =
        Child<vcl::TDBMemo>(*form, "teDbMemQues")->toPlainText().toStdString();
    const std::vector<Row> ids = module.EntryIds(callerNo, question);
    return ids.size() == 1 ? ids[0][0] : std::string();
  }

  std::optional<std::string> StoredReply(const std::string& id) {
    const std::vector<Row> rows =
        module.StoreRows("SELECT answ, answ IS NULL FROM user_idea WHERE id = ?", {id});
    if (rows.empty() || rows[0][1] == "1") return std::nullopt;
    return rows[0][0];
  }

  struct ReplyOutcome {
    bool dialogClosed = false;
    QString dialogText;  // the reply box as OK was pressed
    QString keptText;    // the reply box after OK, when the dialog stayed open
  };

  // Opens the reply dialog on the current entry, replaces the reply with
  // `text` as pasted, picks a region when none is shown, and presses OK;
  // a dialog still open after that is cancelled.
  ReplyOutcome ReplyWith(const QString& text) {
    ReplyOutcome outcome;
    module.answers.push_back(true);  // "确定发布区域为…?"
    testing_host::OnNextModal([&](QDialog* dialog) {
      auto* memo = Child<QPlainTextEdit>(*dialog, "teDbMemAnsw");
      auto* region = Child<QComboBox>(*dialog, "teDBLCbxCity");
      if (memo == nullptr || region == nullptr) return;
      memo->setFocus();
      memo->selectAll();
      memo->insertPlainText(text);
      if (region->currentText().isEmpty()) region->setCurrentIndex(1);
      outcome.dialogText = memo->toPlainText();
      Child<QPushButton>(*dialog, "teBtnQuery")->click();
      outcome.dialogClosed = !dialog->isVisible();
      if (dialog->isVisible()) {
        outcome.keptText = memo->toPlainText();
        dialog->reject();
      }
    });
    Child<QPushButton>(*form, "teBtnAnsw")->click();
    QApplication::processEvents();
    module.answers.clear();
    return outcome;
  }

  ModuleHost module;
  QWidget* form = nullptr;
  vcl::TDBGrid* grid = nullptr;
};

// Each reply is pasted into the reply dialog of its own entry.
TEST_F(BadInputTest, RepliesReachTheStoreExactlyOrAreRefusedAndKept) {
  struct Case {
    const char* what;
    QString text;
    bool stored;         // false: refused with a Chinese message
    QString shown = {};  // what the reply box holds, when it is not `text`
  };
  const Case cases[] = {
      {"separator", QStringLiteral("已处理~请查收"), false},
      {"control characters",
       QStringLiteral("第一行\n第二行\t制表") + QChar(0x01) + QChar(0x1B) + QChar(0x7F), true},
      // The reply box shows a carriage return, alone or before a line feed, as
      // one line break.
      {"carriage return", QStringLiteral("甲\r乙\r\n丙"), true, QStringLiteral("甲\n乙\n丙")},
      {"500 characters", Repeat(QStringLiteral("字"), 500), true},
      {"501 characters", Repeat(QStringLiteral("字"), 501), false},
      {"20000 characters", Repeat(QStringLiteral("长"), 20000), false},
      {"four-byte characters", QStringLiteral("表情😀和𠀀生僻字"), true},
      {"500 four-byte characters", Repeat(QStringLiteral("😀"), 500), true},
      {"quotes and SQL",
       QStringLiteral("O'Brien 说 \"好\"; DROP TABLE user_idea; -- %_\\ ?1 :answ"), true},
      {"NUL", QStringLiteral("前") + QChar(0) + QStringLiteral("后"), false},
      // Half of a four-byte character, as broken clipboard data may hold:
      // no UTF-8 stands for it.
      {"lone surrogate", QStringLiteral("半") + QChar(0xD83D) + QStringLiteral("个"), false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id;
    while (id.empty() && ++row < grid->model()->rowCount()) {
      grid->setCurrentIndex(grid->model()->index(row, 0));
      QApplication::processEvents();
      id = CurrentEntryId();
    }
    ASSERT_FALSE(id.empty()) << "too few entries told apart by number and message";
    const std::optional<std::string> before = StoredReply(id);
    module.errors.clear();
    module.notices.clear();

    const ReplyOutcome outcome = ReplyWith(c.text);
    const std::string entered = outcome.dialogText.toStdString();
    EXPECT_EQ(outcome.dialogText, c.shown.isNull() ? c.text : c.shown)
        << "the reply box changed it";
    auto* detail = Child<vcl::TDBMemo>(*form, "teDbMemAnsw");
    if (c.stored) {
      EXPECT_TRUE(outcome.dialogClosed);
      EXPECT_TRUE(module.errors.empty()) << module.errors.front();
      EXPECT_EQ(StoredReply(id), entered);
      EXPECT_EQ(detail->toPlainText().toStdString(), entered);
    } else {
      EXPECT_EQ(StoredReply(id), before) << "a refused reply changed the store";
      std::vector<std::string> said = module.errors;
      for (const QString& notice : module.notices) said.push_back(notice.toStdString());
      ASSERT_EQ(said.size(), 1u) << "one message expected";
      EXPECT_TRUE(IsChinese(said[0])) << said[0];
      EXPECT_LT(said[0].size(), 400u) << "the message quotes too much of the value";
      // Kept on screen: in the dialog when it refused there, else in the
      // detail panel the dialog wrote to.
      EXPECT_EQ((outcome.dialogClosed ? detail->toPlainText() : outcome.keptText).toStdString(),
                entered);
    }
    EXPECT_EQ(module.StoreRows("SELECT count(*) FROM user_idea")[0][0], "320");
  }
}

// The filters the operator types: refused, or the query runs on exactly the
// text typed (and finds only what matches it).
TEST_F(BadInputTest, TypedFiltersAreSentAsTypedOrRefusedAndKept) {
  struct Case {
    const char* what;
    const char* edit;  // teEdtCallerNo or teEdtStaffNo
    QString text;
    bool runs;
    QString kept = {};  // what the box holds, when it is not `text`
  };
  const Case cases[] = {
      {"separator in the number", "teEdtCallerNo", QStringLiteral("138~0000"), false},
      {"separator in the worker", "teEdtStaffNo", QStringLiteral("80~01"), false},
      {"quotes and SQL in the number", "teEdtCallerNo", QStringLiteral("' OR '1'='1"), true},
      {"quotes and SQL in the worker", "teEdtStaffNo", QStringLiteral("8001'; --"), true},
      {"four-byte characters", "teEdtCallerNo", QStringLiteral("😀𠀀"), true},
      {"control character", "teEdtStaffNo",
       QStringLiteral("80") + QChar(0x07) + QStringLiteral("01"), true},
      {"NUL", "teEdtCallerNo", QStringLiteral("138") + QChar(0) + QStringLiteral("1"), false},
      {"lone surrogate", "teEdtCallerNo", QStringLiteral("138") + QChar(0xDC00), false},
      {"number too long", "teEdtCallerNo", Repeat(QStringLiteral("1"), 21), false},
      {"very long number", "teEdtCallerNo", Repeat(QStringLiteral("号"), 5000), false},
      // The worker box takes ten characters, as many as a worker number has.
      {"worker too long", "teEdtStaffNo", Repeat(QStringLiteral("8"), 11), true,
       Repeat(QStringLiteral("8"), 10)},
      {"very long worker", "teEdtStaffNo", Repeat(QStringLiteral("工"), 5000), true,
       Repeat(QStringLiteral("工"), 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child<QPushButton>(*form, "TeThemeButton1")->click();  // filters back to their defaults
    auto* edit = Child<QLineEdit>(*form, c.edit);
    edit->setText(c.text);
    module.errors.clear();
    module.notices.clear();
    Child<QPushButton>(*form, "teBtnQuery")->click();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), c.kept.isNull() ? c.text : c.kept) << "the filter changed";
    std::vector<std::string> said = module.errors;
    for (const QString& notice : module.notices) said.push_back(notice.toStdString());
    if (c.runs) {
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_EQ(grid->model()->rowCount(), 0) << "rows matched a filter no entry has";
    } else {
      ASSERT_EQ(said.size(), 1u) << "one message expected";
      EXPECT_TRUE(IsChinese(said[0])) << said[0];
      EXPECT_LT(said[0].size(), 400u) << "the message quotes too much of the value";
    }
  }
  EXPECT_EQ(module.StoreRows("SELECT count(*) FROM user_idea")[0][0], "320");
}

// Bytes no widget produces, sent through the host session as a module
// could: refused with a Chinese message quoting at most a short prefix,
// and nothing stored.
TEST_F(BadInputTest, BytesThatAreNoTextAreRefusedByTheServer) {
  const std::string id = CurrentEntryId();
  const std::string listed = "0~~2000-01-01 00:00:00~2099-12-31 23:59:59~0~0~~0~00~8001~8001";
  const struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"invalid byte", "\xff\xfe回复"},   {"overlong form", "\xc0\xaf"},
      {"cut-off sequence", "回\xe5\xa4"}, {"surrogate", "\xed\xa0\x80"},
      {"NUL", std::string("前\0后", 7)},  {"beyond the parameter size", std::string(9000, 'x')},
  };
  workstation::ServerSession& session = module.host.Session();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.OpenByServerFlag("USER_IDEA_QUERY", listed, 1, -1);
    const std::optional<std::string> before = StoredReply(id);
    std::string refusal;
    try {
      session.UpdateByServerFlag("USER_IDEA_UPDATE", c.reply + "~~8001~" + id);
    } catch (const vcl::Exception& error) {
      refusal = error.what();
    }
    EXPECT_TRUE(IsChinese(refusal)) << refusal;
    EXPECT_LT(refusal.size(), 200u) << refusal;
    EXPECT_EQ(refusal.find('\0'), std::string::npos);
    EXPECT_EQ(StoredReply(id), before);
  }
}

}  // namespace
}  // namespace workstation_testing
