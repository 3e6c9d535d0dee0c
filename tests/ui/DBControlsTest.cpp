/*
 * Exercises data-aware edits, memos and lookup choosers against two in-memory data sets: feedback
 * rows and the cities their cityid refers to. Data flows both ways. Moving, reloading or closing a
 * data set must refresh the controls without counting as an edit, while typing or choosing must
 * put the row into Edit state and write the field at once. Checks therefore look at the control,
 * the field and the data set's state together. The last part covers the Tab key in plain and bound
 * memos.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "platform/ui/DBControls.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// The rows differ on purpose: cityid 02 and 03 are in Cities(), 99 is not, and the third row has
// an empty ques.
vcl::DataPacketPtr Feedback() {
  return uitest::TextPacket(
      {"id", "nickname", "ques", "cityid"},
      {{"1", "小雨", "网速慢", "02"}, {"2", "阿明", "话费多扣", "99"}, {"3", "青青", "", "03"}});
}

vcl::DataPacketPtr Cities() {
  return uitest::TextPacket({"cityid", "cityname"},
                            {{"01", "昆明"}, {"02", "曲靖"}, {"03", "玉溪"}});
}

// The controls are locals of the tests, so they are destroyed before the data sources and data
// sets declared here, which they point to.
class BoundControls : public ::testing::Test {
 protected:
  BoundControls() {
    feedback_.SetData(Feedback());
    cities_.SetData(Cities());
    dsFeedback_.SetDataSet(&feedback_);
    dsCities_.SetDataSet(&cities_);
  }

  // A chooser of city names for the feedback row's cityid.
  void BindChooser(vcl::TDBLookupComboBox& chooser) {
    chooser.SetListSource(&dsCities_);
    // The key field belongs to the city list and the data field below to the feedback row. Both
    // are called cityid: the chooser looks up the row's value among the list's keys and shows the
    // cityname found there.
    chooser.SetKeyField(QStringLiteral("cityid"));
    chooser.SetListField(QStringLiteral("cityname"));
    chooser.SetDataSource(&dsFeedback_);
    chooser.SetDataField(QStringLiteral("cityid"));
  }

  // Reads the current row from the data set, not from a control, to prove that a value was really
  // written.
  std::string Field(const char* name) { return feedback_.FieldByName(name).AsString(); }

  uitest::RecordingApplication recorder_;
  vcl::TClientDataSet feedback_;
  vcl::TClientDataSet cities_;
  vcl::TDataSource dsFeedback_;
  vcl::TDataSource dsCities_;
};

// One way of changing the current row or its values, with the texts the bound controls must show
// after it.
struct MoveCase {
  const char* name;
  std::function<void(vcl::TClientDataSet&)> move;
  QString nickname;  // what the bound edit shows afterwards
  QString city;      // what the chooser shows afterwards
};

class FollowingTheRow : public BoundControls, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(FollowingTheRow, ControlsShowTheCurrentRow) {
  vcl::TDBEdit edit;
  edit.SetDataSource(&dsFeedback_);
  edit.SetDataField(QStringLiteral("nickname"));
  vcl::TDBLookupComboBox chooser;
  BindChooser(chooser);
  // Runs after both controls are bound, so they pass only by following the change, not by reading
  // the row once when bound.
  GetParam().move(feedback_);
  EXPECT_EQ(edit.text(), GetParam().nickname);
  EXPECT_EQ(chooser.DisplayText(), GetParam().city);
  // No entry may stay selected when no city is shown, be it for an unknown key or for want of a
  // row.
  EXPECT_EQ(chooser.currentIndex() < 0, GetParam().city.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FollowingTheRow,
    ::testing::Values(
        MoveCase{"FirstRow", [](vcl::TClientDataSet&) {}, "小雨", "曲靖"},
        MoveCase{"KeyWithoutCity", [](vcl::TClientDataSet& d) { d.Next(); }, "阿明", ""},
        MoveCase{"Last", [](vcl::TClientDataSet& d) { d.Last(); }, "青青", "玉溪"},
        MoveCase{"Located", [](vcl::TClientDataSet& d) { d.Locate("id", "2"); }, "阿明", ""},
        MoveCase{"ValueWritten",
                 [](vcl::TClientDataSet& d) {
                   // The row is never posted: the controls must show new values while the edit is
                   // still open. Key 01 turns the chooser from 曲靖 to 昆明.
                   d.Edit();
                   d.FieldByName("nickname").SetAsString("小雪");
                   d.FieldByName("cityid").SetAsString("01");
                 },
                 "小雪", "昆明"},
        MoveCase{"Reloaded",
                 [](vcl::TClientDataSet& d) {
                   // Leaves the first row beforehand, so the case shows that a reload goes back to
                   // it.
                   d.Next();
                   d.SetData(Feedback());
                 },
                 "小雨", "曲靖"},
        MoveCase{"Closed", [](vcl::TClientDataSet& d) { d.Close(); }, "", ""},
        MoveCase{"EmptyList",
                 [](vcl::TClientDataSet& d) {
                   // Same fields but no rows, unlike the closed data set in the case before; both
                   // must blank the controls.
                   d.SetData(uitest::TextPacket({"id", "nickname", "ques", "cityid"}, {}));
                 },
                 "", ""}),
    uitest::CaseName());

TEST_F(BoundControls, EditIsReadOnlyAndEmptyForAnUnknownField) {
  vcl::TDBEdit edit;
  EXPECT_TRUE(edit.isReadOnly());
  edit.SetDataSource(&dsFeedback_);
  edit.SetDataField(QStringLiteral("nickname"));
  // Makes sure the edit showed something, so that the empty text below comes from the unknown
  // field.
  ASSERT_EQ(edit.text(), QStringLiteral("小雨"));
  edit.SetDataField(QStringLiteral("nosuchfield"));
  EXPECT_TRUE(edit.text().isEmpty());
}

TEST_F(BoundControls, TypingInTheMemoEditsTheRowAndWritesTheField) {
  vcl::TDBMemo memo;
  memo.SetDataSource(&dsFeedback_);
  memo.SetDataField(QStringLiteral("ques"));
  ASSERT_EQ(memo.toPlainText(), QStringLiteral("网速慢"));
  // Typed text goes in at the cursor; at the end it gives 网速慢! rather than !网速慢.
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, QStringLiteral("!"));
  // One keystroke is enough to open the edit and fill the field, with no post or loss of focus in
  // between.
  EXPECT_EQ(feedback_.State(), vcl::TDataSetState::Edit);
  EXPECT_EQ(Field("ques"), "网速慢!");
  // Typing goes on after the first write. If that write reloaded the memo and moved its cursor,
  // these characters would land in the wrong place.
  QTest::keyClicks(&memo, QStringLiteral(" 4G"));
  EXPECT_EQ(Field("ques"), "网速慢! 4G");
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("网速慢! 4G"));
  EXPECT_TRUE(recorder_.Errors().empty());
}

TEST_F(BoundControls, MemoShowingAnotherRowWritesNothing) {
  vcl::TDBMemo memo;
  memo.SetDataSource(&dsFeedback_);
  memo.SetDataField(QStringLiteral("ques"));
  feedback_.Next();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("话费多扣"));
  // Loading the next row changes the memo's text too; taken for typing, it would open an edit and
  // leave a change on a row nobody touched.
  EXPECT_EQ(feedback_.State(), vcl::TDataSetState::Browse);
  EXPECT_EQ(feedback_.ChangeCount(), 0);
}

TEST_F(BoundControls, ReadOnlyMemoIgnoresTyping) {
  vcl::TDBMemo memo;
  // Set before binding, so binding must not make the memo writable again.
  memo.setReadOnly(true);
  memo.SetDataSource(&dsFeedback_);
  memo.SetDataField(QStringLiteral("ques"));
  QTest::keyClicks(&memo, QStringLiteral("x"));
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("网速慢"));
  EXPECT_EQ(feedback_.State(), vcl::TDataSetState::Browse);
}

TEST_F(BoundControls, MemoTypingOnAnEmptyListShowsTheErrorAndKeepsTheListEmpty) {
  feedback_.SetData(uitest::TextPacket({"id", "nickname", "ques", "cityid"}, {}));
  vcl::TDBMemo memo;
  memo.SetDataSource(&dsFeedback_);
  memo.SetDataField(QStringLiteral("ques"));
  QTest::keyClicks(&memo, QStringLiteral("x"));
  // One key gives one error. The typed character must vanish from the memo as well, since there is
  // no row to hold it, and none may be appended for it.
  EXPECT_EQ(recorder_.Errors().size(), 1u);
  EXPECT_TRUE(memo.toPlainText().isEmpty());
  EXPECT_EQ(feedback_.RecordCount(), 0);
}

TEST_F(BoundControls, ChooserListsTheNamesWithoutMovingTheList) {
  // A middle row: a walk over the list would leave it on the first or the
  // last one.
  cities_.SetRecNo(2);
  vcl::TDBLookupComboBox chooser;
  BindChooser(chooser);
  ASSERT_EQ(chooser.count(), 3);
  EXPECT_EQ(chooser.itemText(0), QStringLiteral("昆明"));
  EXPECT_EQ(chooser.itemText(1), QStringLiteral("曲靖"));
  EXPECT_EQ(chooser.itemText(2), QStringLiteral("玉溪"));
  // The flags are checked along with the row number, because a walk that came back to row 2 might
  // still leave Bof or Eof set.
  EXPECT_EQ(cities_.RecNo(), 2);
  EXPECT_FALSE(cities_.Bof());
  EXPECT_FALSE(cities_.Eof());
}

TEST_F(BoundControls, ChoosingAnEntryWritesItsKeyIntoTheRow) {
  vcl::TDBLookupComboBox chooser;
  BindChooser(chooser);
  ASSERT_EQ(chooser.DisplayText(), QStringLiteral("曲靖"));
  // Moves from entry 1 to entry 2, whose key is 03.
  QTest::keyClick(&chooser, Qt::Key_Down);
  EXPECT_EQ(chooser.DisplayText(), QStringLiteral("玉溪"));
  EXPECT_EQ(feedback_.State(), vcl::TDataSetState::Edit);
  EXPECT_EQ(Field("cityid"), "03");

  // Signals a choice without moving the current index, which is still 2, so key 01 has to come
  // from the signal's argument and the chooser has to follow the field it wrote.
  emit chooser.activated(0);
  EXPECT_EQ(Field("cityid"), "01");
  EXPECT_EQ(chooser.DisplayText(), QStringLiteral("昆明"));
  EXPECT_TRUE(recorder_.Errors().empty());
}

TEST_F(BoundControls, ReadOnlyChooserKeepsTheKey) {
  vcl::TDBLookupComboBox chooser;
  BindChooser(chooser);
  chooser.SetReadOnly(true);
  // The same key press changes the row in the test above; here neither the shown entry nor the
  // field may move.
  QTest::keyClick(&chooser, Qt::Key_Down);
  EXPECT_EQ(chooser.DisplayText(), QStringLiteral("曲靖"));
  EXPECT_EQ(Field("cityid"), "02");
  EXPECT_EQ(feedback_.State(), vcl::TDataSetState::Browse);
}

TEST_F(BoundControls, ChooserFollowsAReloadedList) {
  vcl::TDBLookupComboBox chooser;
  BindChooser(chooser);
  // Key 02 stays but has a new name and is now the second entry, so the chooser must look its key
  // up again instead of keeping the old index or text. Key 99, unknown until now, gets a name,
  // which the move to the second row then shows.
  cities_.SetData(uitest::TextPacket({"cityid", "cityname"}, {{"99", "外省"}, {"02", "曲靖市"}}));
  ASSERT_EQ(chooser.count(), 2);
  EXPECT_EQ(chooser.DisplayText(), QStringLiteral("曲靖市"));
  feedback_.Next();
  EXPECT_EQ(chooser.DisplayText(), QStringLiteral("外省"));
  // Closing the list must empty the chooser even though the feedback row still holds a key.
  cities_.Close();
  EXPECT_EQ(chooser.count(), 0);
  EXPECT_TRUE(chooser.DisplayText().isEmpty());
}

}  // namespace

namespace {

// dataAware picks the bound memo over the plain one; wantTabs is the setting under test.
struct TabCase {
  const char* name;
  bool dataAware;
  bool wantTabs;
};

class MemoTab : public BoundControls, public ::testing::WithParamInterface<TabCase> {};

// Tab moves on from a memo unless it wants tabs, then it types one; Shift+Tab
// always moves back.
TEST_P(MemoTab, TabMovesTheFocusUnlessTheMemoWantsTabs) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  vcl::TMemo* memo = nullptr;
  if (GetParam().dataAware) {
    auto* bound = new vcl::TDBMemo(&window);
    bound->SetDataSource(&dsFeedback_);
    bound->SetDataField(QStringLiteral("ques"));
    memo = bound;
  } else {
    memo = new vcl::TMemo(&window);
    // The same text the first feedback row gives the bound memo, so both kinds share the
    // expectations below.
    memo->setPlainText(QStringLiteral("网速慢"));
  }
  // Qt's default tab order is the order of creation, so this edit has to be made after the memo to
  // be the one Tab reaches.
  auto* after = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  for (QWidget* w : std::initializer_list<QWidget*>{before, memo, after}) layout->addWidget(w);
  EXPECT_FALSE(memo->WantTabs());
  memo->SetWantTabs(GetParam().wantTabs);
  EXPECT_EQ(memo->WantTabs(), GetParam().wantTabs);
  window.show();
  QApplication::setActiveWindow(&window);
  // Without an active window focusWidget() would be null and the focus checks below would mean
  // nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Tab);
  // A memo that wants tabs ends in one tab character; otherwise the text stays as it was and the
  // focus moves to the next edit.
  const QString tabbed = QStringLiteral("网速慢") + (GetParam().wantTabs ? "\t" : "");
  EXPECT_EQ(memo->toPlainText(), tabbed);
  EXPECT_EQ(QApplication::focusWidget(), GetParam().wantTabs ? static_cast<QWidget*>(memo) : after);
  // Tab may have moved the focus on, so it is put back for the way backwards to start from the
  // memo in either case.
  memo->setFocus();
  // Qt reports Shift+Tab as Key_Backtab. It must go back to the first edit and add no character,
  // even when the memo wants tabs.
  QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), before);
  EXPECT_EQ(memo->toPlainText(), tabbed);
  if (GetParam().dataAware) {
    // A tab typed into the bound memo has to reach the field like other text; where Tab only moved
    // the focus, the field keeps its value.
    EXPECT_EQ(Field("ques"), tabbed.toStdString());
  }
}

// Both kinds of memo with both settings, four cases in all.
INSTANTIATE_TEST_SUITE_P(Memos, MemoTab,
                         ::testing::Values(TabCase{"Memo", false, false},
                                           TabCase{"MemoWantingTabs", false, true},
                                           TabCase{"DataAwareMemo", true, false},
                                           TabCase{"DataAwareMemoWantingTabs", true, true}),
                         uitest::CaseName());

}  // namespace
