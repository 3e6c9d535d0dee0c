/*
 * Checks how TClientDataSet keeps its position: record numbers, the Bof and Eof flags, searches by
 * field value, and bookmarks. The flag tests run a table of moves through RunSteps on one list, so
 * a move starts where the one before it ended. The bookmark tests take a mark, often load other
 * rows, and then try to return; only a mark taken with key fields set can outlive a load. A search
 * or jump that fails must leave the current row alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/Errors.h"
#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

using NavigationTest = FeedbackListTest;

// One move and the position expected after it. The record number counts from 1, and 0 means there
// is no current row.
struct Step {
  const char* action;
  std::function<void(TClientDataSet&)> run;
  int recNo;
  bool bof;
  bool eof;
};

// Nothing is reset between steps, so inserting or reordering entries changes what the later ones
// must expect. The checks do not stop the run; the action text tells which step failed.
void RunSteps(TClientDataSet& list, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    step.run(list);
    EXPECT_EQ(list.RecNo(), step.recNo) << step.action;
    EXPECT_EQ(list.Bof(), step.bof) << step.action;
    EXPECT_EQ(list.Eof(), step.eof) << step.action;
  }
}

const auto kNext = [](TClientDataSet& l) { l.Next(); };
const auto kPrior = [](TClientDataSet& l) { l.Prior(); };
const auto kFirst = [](TClientDataSet& l) { l.First(); };
const auto kLast = [](TClientDataSet& l) { l.Last(); };

// Arriving on the last row with Next does not set Eof. From record 1, two calls reach record 3
// with Eof false, and the third stays on 3 and sets it. Bof follows the same rule for Prior, while
// Last and First set their flag at once and SetRecNo(2) clears both.
TEST_F(NavigationTest, EndFlagsFollowTheClassicRecordSet) {
  EXPECT_EQ(list.RecordCount(), 3);
  RunSteps(list, {
                     {"open", [](TClientDataSet&) {}, 1, true, false},
                     {"next", kNext, 2, false, false},
                     {"next to the last row", kNext, 3, false, false},
                     {"next past the end", kNext, 3, false, true},
                     {"next again", kNext, 3, false, true},
                     {"prior", kPrior, 2, false, false},
                     {"prior to the first row", kPrior, 1, false, false},
                     {"prior past the start", kPrior, 1, true, false},
                     {"last", kLast, 3, false, true},
                     {"first", kFirst, 1, true, false},
                     {"record number 2", [](TClientDataSet& l) { l.SetRecNo(2); }, 2, false, false},
                 });
}

TEST_F(NavigationTest, ASingleRowSetsEofOnNextAndBofOnPrior) {
  list.SetData(FeedbackPacket({ThreeRows()[1]}));
  // With one row, Next has nowhere to go and sets Eof, while the Bof set by opening remains. Prior
  // then leaves both set.
  RunSteps(list, {
                     {"open", [](TClientDataSet&) {}, 1, true, false},
                     {"next", kNext, 1, true, true},
                     {"prior", kPrior, 1, true, true},
                 });
}

TEST_F(NavigationTest, AnEmptyListHasBothFlagsAndNoRow) {
  list.SetData(FeedbackPacket({}));
  EXPECT_TRUE(list.IsEmpty());
  // Without a row the zero-based CurrentRow is -1 and RecNo is 0. Moves are accepted and do
  // nothing, and reading a field gives empty text, but writing one throws.
  EXPECT_EQ(list.CurrentRow(), -1);
  RunSteps(list, {
                     {"open", [](TClientDataSet&) {}, 0, true, true},
                     {"next", kNext, 0, true, true},
                     {"prior", kPrior, 0, true, true},
                     {"first", kFirst, 0, true, true},
                     {"last", kLast, 0, true, true},
                 });
  EXPECT_EQ(Field(kCallerNo).AsString(), "");
  EXPECT_THROW(Field(kCallerNo).SetAsString("x"), EDatabaseError);
}

TEST_F(NavigationTest, AClosedListHasNoRowsAndRefusesToMove) {
  list.Close();
  EXPECT_FALSE(list.Active());
  EXPECT_TRUE(list.Eof());
  EXPECT_TRUE(list.Bof());
  EXPECT_EQ(list.RecordCount(), 0);
  EXPECT_EQ(list.CurrentRow(), -1);
  EXPECT_EQ(Field(kCallerNo).AsString(), "");
  // Here a closed list differs from an empty one: moving is an error, though flags, counts and
  // field reads still answer.
  EXPECT_THROW(list.Next(), EDatabaseError);
  EXPECT_THROW(list.First(), EDatabaseError);
  list.Open();
  EXPECT_EQ(list.RecNo(), 1);
  EXPECT_EQ(Field(kCallerNo).AsString(), "13800000001");
}

TEST_F(NavigationTest, SetRecNoOutsideTheListNamesTheBounds) {
  // The asked number and the row count each in their place.
  const std::vector<std::pair<int, std::string>> cases = {
      {4, "记录集“cdsWebFaq”没有第 4 条记录（共 3 条）"},
      {0, "记录集“cdsWebFaq”没有第 0 条记录（共 3 条）"},
      {-1, "记录集“cdsWebFaq”没有第 -1 条记录（共 3 条）"},
  };
  // Starting on record 2 makes any movement caused by a refused number visible.
  list.SetRecNo(2);
  for (const auto& [recNo, message] : cases) {
    try {
      list.SetRecNo(recNo);
      ADD_FAILURE() << recNo << " accepted";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
    EXPECT_EQ(list.RecNo(), 2) << recNo;
  }
}

TEST_F(NavigationTest, FieldsAreFoundByNameIgnoringCase) {
  // Addresses are compared: both spellings must lead to the same field object.
  EXPECT_EQ(&list.FieldByName(Upper(Name(kCallerNo))), &list.FieldByName(Name(kCallerNo)));
  EXPECT_EQ(&list.FieldByName(Upper(Name(kNickname))), &list.Fields(6));
  // FindField reports an unknown name with null, while FieldByName throws and puts the name in its
  // message.
  EXPECT_EQ(list.FindField("callernumber"), nullptr);
  try {
    list.FieldByName("callernumber");
    ADD_FAILURE() << "found";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("callernumber"), std::string::npos);
  }
  // The packet's column in capitals feeds the declared field.
  EXPECT_EQ(Field(Upper(Name(kCallerNo))).AsString(), "13800000001");
  EXPECT_EQ(Field("pubcity").DisplayLabel(), "发布区域");
  // A field declared without a label falls back to its name.
  EXPECT_EQ(Field(kNickname).DisplayLabel(), Name(kNickname));
  EXPECT_THROW(list.Fields(7), EDatabaseError);
}

TEST_F(NavigationTest, LocateMatchesTheWholeTextCaseSensitively) {
  struct Case {
    std::string field;
    const char* value;
    int recNo;  // 0: not found
  };
  const auto name = [](Column column) { return std::string(Name(column)); };
  // Locate compares with the displayed text. Id 2 is found by "2" but not by "2.0", a midnight
  // date is found by the date alone, and empty text finds the null answer in the first row.
  const Case cases[] = {
      {name(kCallerNo), "13800000002", 2},
      {Upper(Name(kCallerNo)), "13800000001", 1},
      {name(kCallerNo), "1380000000", 0},
      {name(kNickname), "Bob", 3},
      {name(kNickname), "bob", 0},
      {name(kNickname), "阿花", 2},
      {name(kId), "2", 2},
      {name(kId), "2.0", 0},
      {name(kLogDate), "2024-03-02", 2},
      {name(kLogDate), "2024-03-01 09:30:00", 1},
      {name(kAnsw), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " = " << c.value);
    // From the last row, a match on record 1 shows that the search covers the list from its start.
    // A miss must stay on record 3.
    list.Last();
    EXPECT_EQ(list.Locate(c.field, c.value), c.recNo != 0);
    EXPECT_EQ(list.RecNo(), c.recNo != 0 ? c.recNo : 3);
  }
  EXPECT_THROW(list.Locate("nosuchfield", "1"), EDatabaseError);
  list.Close();
  // A closed list gives false, whereas an unknown field on an open one throws.
  EXPECT_FALSE(list.Locate(Name(kId), "1"));
}

TEST_F(NavigationTest, KeyedBookmarkFindsItsRowAfterAReload) {
  // Set before the mark is taken, so that the mark holds the id and not a position.
  list.SetKeyFields(std::string(Name(kId)));
  list.SetRecNo(2);
  TBookmark mark = list.GetBookmark();
  ASSERT_FALSE(mark.IsNull());

  std::vector<FeedbackRow> reordered = ThreeRows();
  // Id 2 keeps its second place in this load; the next one moves it to record 4.
  std::swap(reordered[0], reordered[2]);
  reordered.push_back({4, "13800000004", "新用户", std::nullopt, "02", TDateTime(45400.0)});
  list.Close();
  list.SetData(FeedbackPacket(reordered));
  list.Last();
  EXPECT_TRUE(list.BookmarkValid(mark));
  EXPECT_TRUE(list.GotoBookmark(mark));
  EXPECT_EQ(Field(kId).AsString(), "2");

  // Moved to another place in the list.
  std::swap(reordered[1], reordered[3]);
  list.SetData(FeedbackPacket(reordered));
  EXPECT_TRUE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 4);
  EXPECT_EQ(Field(kCallerNo).AsString(), "13800000002");
  list.FreeBookmark(mark);
  EXPECT_TRUE(mark.IsNull());
  // Freeing made the mark null, and a null mark finds nothing without throwing.
  EXPECT_FALSE(list.GotoBookmark(mark));
}

TEST_F(NavigationTest, KeyedBookmarkOnARowThatIsGoneLeavesTheCurrentRow) {
  list.SetKeyFields(std::string(Name(kId)));
  list.SetRecNo(2);
  const TBookmark mark = list.GetBookmark();
  std::vector<FeedbackRow> rows = ThreeRows();
  rows.erase(rows.begin() + 1);
  list.SetData(FeedbackPacket(rows));
  // Record 2 is where the marked row used to be and now holds id 3. The failed jump must neither
  // move the list nor accept the row at the old position.
  list.Next();
  EXPECT_FALSE(list.BookmarkValid(mark));
  EXPECT_FALSE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 2);
  EXPECT_EQ(Field(kId).AsString(), "3");
}

TEST_F(NavigationTest, BookmarkWithSeveralKeyFieldsNeedsThemAll) {
  // Key names are separated by semicolons, and a blank after one is allowed.
  list.SetKeyFields("id; callerno");
  list.SetRecNo(3);
  const TBookmark mark = list.GetBookmark();
  std::vector<FeedbackRow> rows = ThreeRows();
  rows[2].callerno = "13900000003";  // same id, other number
  list.SetData(FeedbackPacket(rows));
  EXPECT_FALSE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 1);
}

// A list large enough that rows share the key index's probe chains.
std::vector<FeedbackRow> NumberedRows(int count) {
  std::vector<FeedbackRow> rows;
  for (int id = 1; id <= count; ++id) {
    // The caller number is made from the id, so a found row can be checked against the id in a
    // second column.
    rows.push_back({static_cast<double>(id), "138" + std::to_string(id), "昵称", std::nullopt, "01",
                    TDateTime(45000.0 + id)});
  }
  return rows;
}

TEST_F(NavigationTest, KeyedBookmarksFindTheirRowsAfterAReloadThatMovesEveryRow) {
  list.SetKeyFields(std::string(Name(kId)));
  std::vector<FeedbackRow> rows = NumberedRows(5000);
  list.SetData(FeedbackPacket(rows));
  std::vector<std::pair<int, TBookmark>> marks;  // id and its bookmark
  // Marks ids 1, 98, 195 and so on up to 4948. Some of them, such as 98, are multiples of 7 and
  // vanish in the reload, so both outcomes are tested.
  for (int recNo = 1; recNo <= 5000; recNo += 97) {
    list.SetRecNo(recNo);
    marks.emplace_back(recNo, list.GetBookmark());
  }
  // Reversed, with every seventh row gone.
  std::vector<FeedbackRow> reloaded(rows.rbegin(), rows.rend());
  std::erase_if(reloaded, [](const FeedbackRow& row) { return static_cast<int>(row.id) % 7 == 0; });
  list.SetData(FeedbackPacket(reloaded));
  for (const auto& [id, mark] : marks) {
    const bool kept = id % 7 != 0;
    // Returns to a known row first, so that a hit does not depend on the jump before it.
    list.First();
    EXPECT_EQ(list.GotoBookmark(mark), kept) << "id " << id;
    if (!kept) continue;
    EXPECT_EQ(Field(kId).AsString(), std::to_string(id));
    EXPECT_EQ(Field(kCallerNo).AsString(), "138" + std::to_string(id));
  }
}

TEST_F(NavigationTest, KeyedBookmarkFollowsTheKeyFieldsAndLocalChanges) {
  list.SetRecNo(3);
  TBookmark mark;
  {
    // The keys are named on a list that is already loaded, and a mark taken right after must
    // already use them.
    list.SetKeyFields(std::string(Name(kId)));
    mark = list.GetBookmark();
  }
  std::vector<FeedbackRow> rows = ThreeRows();
  rows.erase(rows.begin() + 2);  // id 3 is gone from the reload
  list.SetData(FeedbackPacket(rows));
  EXPECT_FALSE(list.GotoBookmark(mark));

  // A row that takes the key by a local edit is the bookmark's row.
  list.SetRecNo(1);
  list.Edit();
  // The first row takes the id held by the mark, so the lookup has to follow posted edits and not
  // just the loaded packet.
  Field(kId).SetAsString("3");
  list.Post();
  // Leaves the edited row, so that returning to record 1 can only come from the jump.
  list.Last();
  EXPECT_TRUE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 1);
  EXPECT_EQ(Field(kCallerNo).AsString(), "13800000001");

  // Keys named after the load are indexed too.
  list.SetData(FeedbackPacket(ThreeRows()));
  list.SetRecNo(2);
  // Changes the key from the id to the caller number. The reload swaps the first two rows, so the
  // marked second row must be found as record 1.
  list.SetKeyFields(std::string(Name(kCallerNo)));
  const TBookmark byNumber = list.GetBookmark();
  std::vector<FeedbackRow> reordered = ThreeRows();
  std::swap(reordered[0], reordered[1]);
  list.SetData(FeedbackPacket(reordered));
  list.Last();
  EXPECT_TRUE(list.GotoBookmark(byNumber));
  EXPECT_EQ(list.RecNo(), 1);
  EXPECT_EQ(Field(kId).AsString(), "2");
}

TEST_F(NavigationTest, PositionalBookmarkHoldsOnlyWithinOneLoad) {
  list.SetRecNo(3);
  // No key fields are set, so the mark holds only for this load.
  const TBookmark mark = list.GetBookmark();
  list.First();
  EXPECT_TRUE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 3);
  EXPECT_FALSE(list.Bof());
  // Reaching the last row through a mark does not set Eof, unlike Last.
  EXPECT_FALSE(list.Eof());

  // The rows are the same as before, yet a new load is enough to end the old mark.
  list.SetData(FeedbackPacket(ThreeRows()));
  EXPECT_FALSE(list.BookmarkValid(mark));
  EXPECT_FALSE(list.GotoBookmark(mark));
  EXPECT_EQ(list.RecNo(), 1);
}

TEST_F(NavigationTest, NoBookmarkWithoutARowAndNoGoingThereWhenClosed) {
  list.SetKeyFields(std::string(Name(kId)));
  // Taken while a row exists, so that the closed list is tried with a mark that is not null. The
  // jump then returns false, where Next would throw.
  const TBookmark mark = list.GetBookmark();
  list.SetData(FeedbackPacket({}));
  EXPECT_TRUE(list.GetBookmark().IsNull());
  list.Close();
  EXPECT_FALSE(list.GotoBookmark(mark));
  EXPECT_FALSE(list.BookmarkValid(mark));
}

}  // namespace
}  // namespace vcl
