// The keys an operator reaches for in the feedback window: Enter in the
// filters and on the list, the date pickers' keys, the context menu's
// letters, and the keyboard help of the window and its reply dialog.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/data/DataPacket.h"
#include "protocol/Offers.h"
#include "protocol/ReplyTemplates.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using testing_host::Child;

// Presses keys in the shown window, its menu and its dialogs, and checks the button clicks,
// requests, dates and help rows that follow. KeysTest has the helpers for focus and for reading
// parameter texts; two derived fixtures also answer the profile lookup, so that the reply dialog
// can open. Code meant to run inside a modal dialog is registered first and the key or click comes
// after it, because that call returns only once the dialog is closed. The log keeps the opening's
// requests, so tests that count queries clear it themselves.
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
    // The focus first goes to the window, because setFocus on a box that already has it does
    // nothing. The Tab reason matters too: Qt's edit boxes select their content on it, so typing
    // replaces the old value.
    box->window()->setFocus();
    box->setFocus(Qt::TabFocusReason);
  }

  // The end date of the query, the date part of its fourth value.
  static std::string QueriedEnd(const std::string& parameters) {
    // Each pass steps behind the next ~. In a~b~c~2026-12-01 00:00:00 the three passes end at
    // position 6, and the text from there to the space is 2026-12-01. The parameter text must have
    // those three separators, since a failed find would start again at 0.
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
      // Takes the text before the first ~; without one, find returns npos and the whole text is
      // kept.
      numbers.push_back(r.parameters.substr(0, r.parameters.find('~')));
    }
    return numbers;
  }
};

// The reply dialog, with the templates offered, on the window's first row.
class ReplyDialogKeysTest : public KeysTest {
 protected:
  // The profile answer lets the reply dialog open, and the single template gives its list
  // something to drop down.
  ReplyDialogKeysTest() {
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    vcl::DataPacketBuilder templates(
        protocol::PacketColumns<vcl::ColumnDef>(protocol::template_list::kColumns));
    // The values go in by position, so their order has to follow the columns given to the builder;
    // EndRow completes the row.
    templates.AddNumber(1).AddText("shared").AddText("致谢").AddText("谢谢").AddText("张三");
    templates.EndRow();
    host.session.AnswerOpen(std::string(protocol::kTemplateQueryFlag),
                            vcl::Variant(templates.Build()));
    // Set in the constructor, so the offer stands before a test opens the window.
    host.session.offers = protocol::kOfferReplyTemplates;
  }

  // Opens the dialog, active as the operator's is; `drive` runs inside it.
  void InReply(const std::function<void(QDialog&)>& drive) {
    window->cdsWebFaq.SetRecNo(1);
    // The checks run inside the callback, so a dialog that never opened would pass without a word;
    // the flag turns that into a failure.
    bool opened = false;
    testing_host::OnNextModal([&](QDialog* dialog) {
      opened = true;
      QApplication::setActiveWindow(dialog);
      // A failed ASSERT leaves only this callback, not the test.
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      drive(*dialog);
      // Ends the dialog if drive left it open, so that the click below returns.
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
  }
};

// Every box and button of the reply dialog has an Alt+ letter of its own,
// no two the same, and the letter takes the focus there; Alt+T opens the
// template list as well.
TEST_F(ReplyDialogKeysTest, EveryControlOfTheReplyDialogHasALetterOfItsOwn) {
  OpenActive();
  InReply([](QDialog& d) {
    // From each letter to the widget it leads to. The test fills it from buttons and labels, then
    // reads it both ways: each control must have a letter, and each letter must reach its control.
    std::map<QKeySequence, QWidget*> letters;
    const auto add = [&](const QString& text, QWidget* target) {
      // Empty when the text has no letter marked with &, as with a plain caption.
      const QKeySequence letter = QKeySequence::mnemonic(text);
      if (letter.isEmpty()) return;
      SCOPED_TRACE(text.toStdString());
      ASSERT_NE(target, nullptr) << "a letter leads somewhere";
      // emplace keeps the first widget when a letter is taken, and at then points to it, so the
      // failure names the control that had the letter already.
      const auto [at, added] = letters.emplace(letter, target);
      EXPECT_TRUE(added) << "also " << at->second->objectName().toStdString();
    };
    for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) add(button->text(), button);
    // A label's letter focuses its buddy, so the buddy is the target; a label with a letter but no
    // buddy fails in add.
    for (QLabel* label : d.findChildren<QLabel*>()) add(label->text(), label->buddy());
    // Looks from the other side: what can take the focus, is shown and has a name must be the
    // target of a letter. Names starting with qt_ belong to Qt's own inner widgets.
    for (QWidget* control : d.findChildren<QWidget*>()) {
      const QString name = control->objectName();
      if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&d) || name.isEmpty() ||
          name.startsWith(QStringLiteral("qt_"))) {
        continue;
      }
      EXPECT_TRUE(std::any_of(letters.begin(), letters.end(),
                              [&](const auto& letter) { return letter.second == control; }))
          << name.toStdString() << " has no letter";
    }
    auto* templates = Child<QComboBox>(d, "cbxReplyTemplates");
    for (const auto& [letter, target] : letters) {
      if (qobject_cast<QAbstractButton*>(target) != nullptr) continue;  // it would close
      SCOPED_TRACE(letter.toString().toStdString());
      // Starts each letter from the reply box, so the focus reached does not depend on the letter
      // tried before.
      Child<vcl::TDBMemo>(d, "teDbMemAnsw")->setFocus();
      QTest::keySequence(d.focusWidget(), letter);
      EXPECT_EQ(d.focusWidget(), target);
      EXPECT_EQ(templates->view()->isVisible(), target == templates) << "the list opens";
      // An open list would take the next letter's keys, so it is closed after each try.
      templates->hidePopup();
    }
    // Fixes the total as well, so a control added or removed has to be reflected here.
    EXPECT_EQ(letters.size(), 15u);
  });
}

TEST_F(KeysTest, EnterInAFilterBoxPerformsTheQueryButtonsClick) {
  TfrmUserIdea& w = OpenActive();
  // Counts the button's own signal, which shows that Enter clicks the button and does not just
  // send the same query by another way.
  QSignalSpy clicks(Child<QPushButton>(w, "teBtnQuery"), &QPushButton::clicked);
  for (QWidget* box : std::initializer_list<QWidget*>{Child<QLineEdit>(w, "teEdtCallerNo"),
                                                      Child<QLineEdit>(w, "teEdtStaffNo"),
                                                      Child<vcl::TDateTimePicker>(w, "TeDTPBegin"),
                                                      Child<vcl::TDateTimePicker>(w, "teDTPEnd")}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // The log and the messages are kept apart in the session, so both are emptied for each box.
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
    // The keypad's Enter is another key code and carries a modifier, so it is tested apart from
    // Return.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host.session.infoMessages, std::vector<std::string>{"起始日期限不能大于结束日期!"});
    EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
    // Makes begin equal to end again, or the first query of the next box would be refused.
    Child<vcl::TDateTimePicker>(w, "TeDTPBegin")
        ->setDate(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date());
  }
}

TEST_F(KeysTest, EnterOnARowOfTheListPerformsTheReplyButtonsClick) {
  // A number of its own for the second row, so that the lookup shows which row the reply was for.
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
  // Enter in the list must not reach the query button as well, as it does from the filter boxes.
  EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
}

// Digits typed into the end picker, with the date they have to come to.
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
    // Lies before the earliest end among the cases, 2026-01-24, so the query is not refused for
    // its range.
    Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->setDate(QDate(2025, 12, 1));
    // The full date the typing starts from. It supplies what the digits leave open: 20261 sets the
    // year and month 1, and day 24 stays, giving 2026-01-24.
    Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 12, 24));
    host.session.ClearLog();
    TabInto(Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
    QTest::keyClicks(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), c.typed);
    // The letter is pressed while the date is still unfinished and the picker has the focus, so
    // the query has to settle the typed digits first.
    QTest::keyClick(&w, Qt::Key_Q, Qt::AltModifier);
    // A button pressed by its letter clicks after a short animation, so the query arrives a moment
    // later and has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ParametersOf("USER_IDEA_QUERY").empty(); }));
    const auto queries = ParametersOf("USER_IDEA_QUERY");
    ASSERT_EQ(queries.size(), 1u);
    // The picker and the query have to agree; a date sent but not shown would mislead the
    // operator.
    EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->text().toStdString(), c.shown);
    EXPECT_EQ(QueriedEnd(queries[0]), c.shown);
  }
}

TEST_F(KeysTest, LeavingAPartlyTypedDateShowsTheDateItHolds) {
  TfrmUserIdea& w = OpenActive();
  Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 12, 24));
  TabInto(Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
  QTest::keyClicks(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), "2026121");
  // No query is involved here: leaving the box alone has to complete 2026121 to the first of
  // December, in the text and in the value.
  QTest::keyClick(Child<vcl::TDateTimePicker>(w, "teDTPEnd"), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), Child<vcl::TDateTimePicker>(w, "teDTPEnd"));
  EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->text().toStdString(), "2026-12-01");
  EXPECT_EQ(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date(), QDate(2026, 12, 1));
}

// A key that drops the calendar down; the name only labels a failure.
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
      // Down without Alt would step a part of the date, so an unchanged date shows that the key
      // was taken for the calendar.
      EXPECT_EQ(picker->date(), QDate(2026, 12, 24));
      QCalendarWidget* calendar = picker->calendarWidget();
      ASSERT_NE(calendar, nullptr);
      EXPECT_TRUE(calendar->isVisible());
      EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 24));
      // The calendar sits in a popup window of its own; hiding that window closes it before the
      // next key is tried.
      calendar->window()->hide();
    }
  }
}

// A menu item by its object name, with the letter that should trigger it.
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
    // QKeySequence::mnemonic gives the letter together with Alt, so the expected value has Alt
    // too, although the open menu below takes the letter alone.
    EXPECT_EQ(QKeySequence::mnemonic(item->text()), QKeySequence(Qt::ALT | c.letter));
    QSignalSpy triggered(item, &QAction::triggered);
    // Answered with no, so the list keeps its rows. It is queued for each item and cleared after
    // it, because only the delete uses it up.
    host.session.questionAnswers = {false};  // the delete's question
    // popup returns at once, where exec would wait for a choice, so the test can press the letter
    // itself.
    w.pmWebFaq->popup(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->mapToGlobal(QPoint(20, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.pmWebFaq));
    QTest::keyClick(w.pmWebFaq, c.letter);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(w.pmWebFaq->isVisible());
    host.session.questionAnswers.clear();
  }
}

TEST_F(KeysTest, MenuLettersShareNoAltKeyWithAnotherAction) {
  // Only the texts are compared and no key is pressed, so the window need not be active.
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
    // emplace reports false when an earlier item of the menu already has the letter.
    EXPECT_TRUE(seen.emplace(letter, item->objectName()).second);
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
      if (QKeySequence::mnemonic(button->text()) != letter) continue;
      // Sharing a letter with a button is allowed in one case only: performs must pair this item
      // with that very button. An item missing from the map may share with none.
      const auto performed = performs.find(item->objectName());
      EXPECT_TRUE(performed != performs.end() && performed->second == button)
          << button->objectName().toStdString();
    }
  }
}

TEST_F(KeysTest, EnterOnTheNotRepliedBoxOrTheRegionListPerformsTheQueryButtonsClick) {
  TfrmUserIdea& w = OpenActive();
  QSignalSpy clicks(Child<QPushButton>(w, "teBtnQuery"), &QPushButton::clicked);
  for (QWidget* box : std::initializer_list<QWidget*>{Child<QCheckBox>(w, "teCbxNotAnsw"),
                                                      Child<QComboBox>(w, "tecbxCity")}) {
    // Return and the keypad's Enter are separate keys in Qt, the second with its modifier, and
    // both have to work.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         {Qt::Key_Enter, Qt::KeypadModifier}}) {
      SCOPED_TRACE(box->objectName().toStdString() + (key == Qt::Key_Enter ? " keypad" : ""));
      host.session.ClearLog();
      clicks.clear();
      TabInto(box);
      QTest::keyClick(box, key, modifiers);
      EXPECT_EQ(clicks.count(), 1);
      EXPECT_EQ(ParametersOf("USER_IDEA_QUERY").size(), 1u);
      // The box starts ticked, so a key that also toggled it would show here, on both passes.
      EXPECT_TRUE(Child<QCheckBox>(w, "teCbxNotAnsw")->isChecked()) << "Enter does not tick";
    }
  }
}

// The help's rows of one section, as "keys: what".
QStringList HelpRows(QDialog& help, const QString& section) {
  QStringList rows;
  auto* keys = help.findChild<QTreeWidget*>(QStringLiteral("keyboardHelpKeys"));
  // A missing tree or an unknown section gives an empty list, so a check for a row fails normally
  // instead of crashing.
  if (keys == nullptr) return rows;
  for (int i = 0; i < keys->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* title = keys->topLevelItem(i);
    if (title->text(0) != section) continue;
    for (int k = 0; k < title->childCount(); ++k) rows << title->child(k)->text(0);
  }
  return rows;
}

QStringList HelpSections(QDialog& help) {
  QStringList titles;
  auto* keys = help.findChild<QTreeWidget*>(QStringLiteral("keyboardHelpKeys"));
  // The titles come in the order shown, which the tests rely on: the window where the key was
  // pressed has to be first.
  for (int i = 0; keys != nullptr && i < keys->topLevelItemCount(); ++i)
    titles << keys->topLevelItem(i)->text(0);
  return titles;
}

// The Alt+ letters a window answers: its shown buttons and labelled boxes.
QStringList MnemonicsOf(QWidget& window) {
  QStringList keys;
  auto add = [&](const QString& text) {
    const QKeySequence letter = QKeySequence::mnemonic(text);
    // Native text, for example Alt+Q, because these are compared whole with the rows of the help.
    if (!letter.isEmpty()) keys << letter.toString(QKeySequence::NativeText);
  };
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // Hidden buttons are left out, since their letters do nothing for the operator and need no row
    // in the help.
    if (button->isVisibleTo(&window)) add(button->text());
  }
  for (QLabel* label : window.findChildren<QLabel*>()) {
    // A label without a buddy has nowhere to send the focus, so it answers no letter.
    if (label->buddy() != nullptr && label->isVisibleTo(&window)) add(label->text());
  }
  return keys;
}

class KeyboardHelpTest : public KeysTest {
 protected:
  KeyboardHelpTest() {
    // With the profile answered the reply dialog opens. The template list is answered too, with
    // its columns but no rows, for the case that offers templates.
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    host.session.AnswerOpen(
        std::string(protocol::kTemplateQueryFlag),
        vcl::Variant(vcl::DataPacketBuilder(
                         protocol::PacketColumns<vcl::ColumnDef>(protocol::template_list::kColumns))
                         .Build()));
  }

  // Presses `key` on `at` and hands the help it opens to `look`.
  static void Help(QWidget* at, const QKeySequence& key,
                   const std::function<void(QDialog&)>& look) {
    // Keys reach shortcuts in the active window only.
    QApplication::setActiveWindow(at->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(at->window()));
    at->setFocus();
    // Set only when the dialog that opens is the help, so a key that opens nothing or another
    // dialog fails at the end.
    bool shown = false;
    testing_host::OnNextModal([&](QDialog* dialog) {
      shown = dialog->objectName() == QStringLiteral("dlgKeyboardHelp");
      if (shown) look(*dialog);
      // Closes whatever dialog came up, expected or not; otherwise the key press below would not
      // return.
      dialog->reject();
    });
    // Sends the first key of the sequence with its modifiers, so the sequence given has to be a
    // single key press such as F1 or Ctrl+/.
    QTest::keyClick(at, key[0].key(), key[0].keyboardModifiers());
    EXPECT_TRUE(shown) << key.toString().toStdString();
  }

  // Opens the reply dialog on the first row; `drive` runs inside it.
  void InReply(const std::function<void(QDialog&)>& drive) {
    window->cdsWebFaq.SetRecNo(1);
    // drive may call Help, which waits for a second modal dialog on top of this one; the help
    // closes first, then the reply.
    testing_host::OnNextModal([&](QDialog* dialog) {
      QApplication::setActiveWindow(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      drive(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
  }
};

TEST_F(KeyboardHelpTest, F1OrCtrlSlashShowsTheKeysOfTheWindowItIsPressedInFirst) {
  TfrmUserIdea& w = OpenActive();
  const QKeySequence keys[] = {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Slash)};
  for (const QKeySequence& key : keys) {
    // An edit box and the list are both tried, because each handles keys of its own and could
    // swallow the shortcut.
    for (QWidget* at : std::initializer_list<QWidget*>{Child<QLineEdit>(w, "teEdtCallerNo"),
                                                       Child<vcl::TDBGrid>(w, "teDbgWebFaq")}) {
      SCOPED_TRACE(key.toString().toStdString() + " " + at->objectName().toStdString());
      Help(at, key, [](QDialog& help) {
        EXPECT_EQ(HelpSections(help), (QStringList{"用户心语列表", "回复窗口"}));
        EXPECT_TRUE(HelpRows(help, "用户心语列表").contains("Ctrl+Shift+S"));
      });
    }
    SCOPED_TRACE(key.toString().toStdString() + " in the reply dialog");
    // The same key inside the reply dialog has to put that dialog's section first, and closing the
    // help must not close the reply.
    InReply([&](QDialog& reply) {
      Help(Child<vcl::TDBMemo>(reply, "teDbMemAnsw"), key, [](QDialog& help) {
        EXPECT_EQ(HelpSections(help), (QStringList{"回复窗口", "用户心语列表"}));
      });
      EXPECT_TRUE(reply.isVisible()) << "the reply dialog stays open";
    });
  }
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(KeyboardHelpTest, HelpListsEveryLetterOfBothWindowsAndOnlyTheOfferedKeys) {
  // What the host offers, and the rows the help may show only because of it; with nothing offered
  // both lists are empty.
  const struct {
    const char* what;
    protocol::Offers offers;
    QStringList listOnly;   // list-window keys shown only where offered
    QStringList replyOnly;  // reply-dialog keys shown only where offered
  } cases[] = {
      {"nothing offered", protocol::kOffersNothing, {}, {}},
      {"all offered",
       protocol::kOfferUndoDelete | protocol::kOfferReplyHistory | protocol::kOfferStoreChanges |
           protocol::kOfferReplyTemplates,
       {"Alt+U / Ctrl+Z", "Ctrl+H", "F5"},
       {"Alt+T", "Ctrl+1 … Ctrl+9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.session.offers = c.offers;
    // The window has to be created after the offers are set, so the one from the pass before is
    // removed. The first pass deletes null, which does nothing.
    delete window;
    TfrmUserIdea& w = OpenActive();
    QStringList listRows;
    Help(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), QKeySequence(Qt::Key_F1),
         [&](QDialog& help) { listRows = HelpRows(help, "用户心语列表"); });
    // Compares with the letters the window has right now, so a new button or label without a row
    // in the help fails here.
    for (const QString& letter : MnemonicsOf(w))
      EXPECT_TRUE(listRows.contains(letter)) << letter.toStdString();
    // Checks both directions: with nothing offered these rows must be missing, with all offered
    // they must be there. The match is on a row's whole text.
    for (const QString key : {"Alt+U / Ctrl+Z", "Ctrl+H", "F5"})
      EXPECT_EQ(listRows.contains(key), c.listOnly.contains(key)) << key.toStdString();

    InReply([&](QDialog& reply) {
      QStringList replyRows;
      Help(Child<vcl::TDBMemo>(reply, "teDbMemAnsw"), QKeySequence(Qt::Key_F1),
           [&](QDialog& help) { replyRows = HelpRows(help, "回复窗口"); });
      for (const QString& letter : MnemonicsOf(reply))
        EXPECT_TRUE(replyRows.contains(letter)) << letter.toStdString();
      // The same rule for the reply dialog, whose rows are read from a help opened inside it.
      for (const QString key : {"Alt+T", "Ctrl+1 … Ctrl+9"})
        EXPECT_EQ(replyRows.contains(key), c.replyOnly.contains(key)) << key.toStdString();
    });
  }
}

}  // namespace
