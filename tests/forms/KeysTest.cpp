// The keys an operator reaches for in the feedback window: Enter in the
// filters and on the list, the date pickers' keys, the context menu's letters.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;

class KeysTest : public FeedbackWindowTest {
 protected:
  // The window on a shown, active main window, so that keys reach it as the
  // operator's do (shortcuts need an active window).
  TfrmUserIdea& OpenActive() {
    TfrmUserIdea& w = Open();
    host.mainWindow->show();
    QApplication::setActiveWindow(host.mainWindow.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(host.mainWindow.get()));
    return w;
  }

  // Puts the focus into `box` as Tab does, from the box before it.
  static void TabInto(QWidget* box) {
    box->window()->setFocus();
    box->setFocus(Qt::TabFocusReason);
  }

  // The end date of the query, the date part of its fourth value.
  static std::string QueriedEnd(const std::string& parameters) {
    std::size_t at = 0;
    for (int value = 0; value < 3; ++value) at = parameters.find('~', at) + 1;
    return parameters.substr(at, parameters.find(' ', at) - at);
  }

  // The reply button's handler begins with the profile lookup, whose
  // parameter text starts with the row's number: its runs show which row
  // the reply was for. With no profile answered it ends there, no dialog.
  std::vector<std::string> ReplyRuns() const {
    std::vector<std::string> numbers;
    for (const auto& r : host.session.RequestsOf("SPShouLi")) {
      numbers.push_back(r.parameters.substr(0, r.parameters.find('~')));
    }
    return numbers;
  }
};

TEST_F(KeysTest, EnterInAFilterBoxPerformsTheQueryButtonsClick) {
  TfrmUserIdea& w = OpenActive();
  QSignalSpy clicks(Child<QPushButton>(w, "teBtnQuery"), &QPushButton::clicked);
  for (QWidget* box : std::initializer_list<QWidget*>{Child<QLineEdit>(w, "teEdtCallerNo"),
                                                      Child<QLineEdit>(w, "teEdtStaffNo"),
                                                      Child<vcl::TDateTimePicker>(w, "TeDTPBegin"),
                                                      Child<vcl::TDateTimePicker>(w, "teDTPEnd")}) {
    SCOPED_TRACE(box->objectName().toStdString());
    host.session.ClearLog();
    host.session.infoMessages.clear();
    clicks.clear();
    TabInto(box);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(ParametersOf("USER_IDEA_QUERY").size(), 1u);
    // The button's own handler ran: it refuses a begin after the end.
    Child<vcl::TDateTimePicker>(w, "TeDTPBegin")
        ->setDate(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date().addDays(1));
    host.session.ClearLog();
    TabInto(box);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host.session.infoMessages, std::vector<std::string>{"起始日期限不能大于结束日期!"});
    EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
    Child<vcl::TDateTimePicker>(w, "TeDTPBegin")
        ->setDate(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date());
  }
}

TEST_F(KeysTest, EnterOnARowOfTheListPerformsTheReplyButtonsClick) {
  entries[1].callerno = "13900000002";
  TfrmUserIdea& w = OpenActive();
  QSignalSpy clicks(Child<QPushButton>(w, "teBtnAnsw"), &QPushButton::clicked);
  Child<vcl::TDBGrid>(w, "teDbgWebFaq")->setFocus();
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_Down);
  ASSERT_EQ(w.cdsWebFaq.RecNo(), 2);
  host.session.ClearLog();
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(ReplyRuns(), std::vector<std::string>{"13900000002"});
  EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
}

struct TypedDate {
  const char* typed;
  std::string shown;  // what the end picker shows after the query, and the query's end date
};

TEST_F(KeysTest, APartlyTypedDateIsTheDateShownAndQueried) {
  const TypedDate cases[] = {
      {"2026121", "2026-12-01"},  // a day typed short is the day typed
      {"2026123", "2026-12-03"},
      {"20261", "2026-01-24"},  // a month typed short: the day stays
      {"202", "2026-12-24"},    // a year that makes no date: the last date again
  };
  TfrmUserIdea& w = OpenActive();
  for (const TypedDate& c : cases) {
    SCOPED_TRACE(c.typed);
    Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->setDate(QDate(2025, 12, 1));
    Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 12, 24));
    host.session.ClearLog();
    TabInto(Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
    QTest::keyClicks(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), c.typed);
    QTest::keyClick(&w, Qt::Key_Q, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ParametersOf("USER_IDEA_QUERY").empty(); }));
    const auto queries = ParametersOf("USER_IDEA_QUERY");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->text().toStdString(), c.shown);
    EXPECT_EQ(QueriedEnd(queries[0]), c.shown);
  }
}

TEST_F(KeysTest, LeavingAPartlyTypedDateShowsTheDateItHolds) {
  TfrmUserIdea& w = OpenActive();
  Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 12, 24));
  TabInto(Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
  QTest::keyClicks(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), "2026121");
  QTest::keyClick(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
  EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->text().toStdString(), "2026-12-01");
  EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date(), QDate(2026, 12, 1));
}

struct CalendarKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

TEST_F(KeysTest, CalendarKeysDropTheCalendarDownAndLeaveTheDate) {
  const CalendarKey cases[] = {{"F4", Qt::Key_F4, Qt::NoModifier},
                               {"AltDown", Qt::Key_Down, Qt::AltModifier}};
  TfrmUserIdea& w = OpenActive();
  for (const CalendarKey& c : cases) {
    for (QDateEdit* picker : {Child<vcl::TDateTimePicker>(w, "TeDTPBegin"),
                              Child<vcl::TDateTimePicker>(w, "teDTPEnd")}) {
      SCOPED_TRACE(std::string(c.name) + " " + picker->objectName().toStdString());
      picker->setDate(QDate(2026, 12, 24));
      TabInto(picker);
      QTest::keyClick(picker, c.key, c.modifiers);
      EXPECT_EQ(picker->date(), QDate(2026, 12, 24));
      QCalendarWidget* calendar = picker->calendarWidget();
      ASSERT_NE(calendar, nullptr);
      EXPECT_TRUE(calendar->isVisible());
      EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 24));
      calendar->window()->hide();
    }
  }
}

struct MenuLetter {
  const char* item;
  Qt::Key letter;
};

TEST_F(KeysTest, ContextMenuItemsAnswerTheirLetters) {
  const MenuLetter cases[] = {{"pmiUserInfo", Qt::Key_I},
                              {"pmiGenAppeal", Qt::Key_G},
                              {"pmiAnsw", Qt::Key_A},
                              {"pmiDel", Qt::Key_D}};
  TfrmUserIdea& w = OpenActive();
  for (const MenuLetter& c : cases) {
    SCOPED_TRACE(c.item);
    auto* item = w.findChild<QAction*>(c.item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(QKeySequence::mnemonic(item->text()), QKeySequence(Qt::ALT | c.letter));
    QSignalSpy triggered(item, &QAction::triggered);
    host.session.questionAnswers = {false};  // the delete's question
    w.pmWebFaq->popup(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.pmWebFaq));
    QTest::keyClick(w.pmWebFaq, c.letter);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(w.pmWebFaq->isVisible());
    host.session.questionAnswers.clear();
  }
}

TEST_F(KeysTest, MenuLettersShareNoAltKeyWithAnotherAction) {
  TfrmUserIdea& w = Open();
  // A menu item whose letter a button also uses must perform that button.
  const std::map<QString, QPushButton*> performs = {{"pmiAnsw", Child<QPushButton>(w, "teBtnAnsw")},
                                                    {"pmiDel", Child<QPushButton>(w, "teBtnDel")}};
  std::map<QKeySequence, QString> seen;
  for (QAction* item : w.pmWebFaq->actions()) {
    if (item->isSeparator()) continue;
    const QKeySequence letter = QKeySequence::mnemonic(item->text());
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_FALSE(letter.isEmpty());
    EXPECT_TRUE(seen.emplace(letter, item->objectName()).second);
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
      if (QKeySequence::mnemonic(button->text()) != letter) continue;
      const auto performed = performs.find(item->objectName());
      EXPECT_TRUE(performed != performs.end() && performed->second == button)
          << button->objectName().toStdString();
    }
  }
}

}  // namespace
