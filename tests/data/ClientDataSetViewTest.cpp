// The rows a record set shows: a filter narrows them, an index field orders
// them; navigation, record numbers, bookmarks and row reads follow what is
// shown while the loaded rows stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/Errors.h"
#include "platform/data/TextFind.h"
#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

// Six entries: two nicknames twice (ties), one answer null, mixed case.
std::vector<FeedbackRow> SixRows() {
  // Loaded in id order, so before any filter or sort the record number of an entry equals its id.
  // Ids 4 and 5 share a log date, 1 and 3 the name Bob, 2 and 5 the name 阿花; id 6 has an empty
  // answer where id 1 has none. The expected lists below depend on these values.
  return {
      {1, "13800000005", "Bob", std::nullopt, "01", TDateTime::FromParts(2024, 3, 6)},
      {2, "13800000003", "阿花", "您好，已处理 OK", "05", TDateTime::FromParts(2024, 3, 5)},
      {3, "13900000001", "Bob", "已转技术", "13", TDateTime::FromParts(2024, 3, 4)},
      {4, "13800000001", "小明", "宽带已恢复", "01", TDateTime::FromParts(2024, 3, 3)},
      {5, "13700000009", "阿花", "okay", "05", TDateTime::FromParts(2024, 3, 3)},
      {6, "13800000002", "Ann", "", "13", TDateTime::FromParts(2024, 3, 1)},
  };
}

// Loads the six entries into a fresh record set for each test. ShownIds reads the view by row
// number and CurrentId reads the current row, so a test can check the two against each other.
class ViewTest : public testing::Test {
 protected:
  void SetUp() override {
    DeclareFeedbackFields(list);
    list.SetData(FeedbackPacket(SixRows()));
  }
  // Asks the field for its index instead of using the Column value: the declared fields include
  // pubcity, which the packet lacks, so the two numberings need not agree.
  std::size_t Index(Column column) const { return list.FieldByName(Name(column)).Index(); }
  // The ids of the rows shown, in order, read without moving the current row.
  std::vector<int> ShownIds() {
    // RecordCount counts the rows shown, not the rows loaded, so a filter without matches gives an
    // empty list here.
    std::vector<int> ids;
    for (int row = 0; row < list.RecordCount(); ++row) {
      ids.push_back(std::stoi(list.DisplayText(row, Index(kId))));
    }
    return ids;
  }
  // Empty when no row is shown, so it can go to std::stoi only while there is a current row.
  std::string CurrentId() const { return list.FieldByName(Name(kId)).AsString(); }
  // Searches three fields at once; a row matches if one of them holds the text. The tests set
  // narrows only when the text extends the one before it, so that no hidden row could match again.
  void Find(std::string_view text, bool narrows = false) {
    list.SetFilter(ContainsFilter({Index(kAnsw), Index(kNickname), Index(kCallerNo)}, text),
                   narrows);
  }

  TClientDataSet list{"cdsWebFaq"};
};

// One order to try: the field, its direction, and the ids expected from top to bottom.
struct SortCase {
  Column field;
  bool descending;
  std::vector<int> ids;
};

class SortTest : public ViewTest, public testing::WithParamInterface<SortCase> {};

// Equal values keep the order they were loaded in, descending too; null
// answers sort below every text, an empty one with them.
TEST_P(SortTest, OrdersByTheFieldStably) {
  list.SetIndexField(Name(GetParam().field), GetParam().descending);
  EXPECT_EQ(ShownIds(), GetParam().ids);
  std::vector<int> walked;
  // First is needed because sorting stays on the current row, which need not be the top one. Eof
  // turns true only after Next has tried to pass the last row, so that row is collected too.
  for (list.First(); !list.Eof(); list.Next()) walked.push_back(std::stoi(CurrentId()));
  EXPECT_EQ(walked, GetParam().ids) << "navigation walks the rows in the order shown";
}

// Text sorts by its UTF-8 bytes: Ann, Bob, then 小明 (E5...) before 阿花 (E9...). Descending puts 阿花
// first but still lists id 2 before 5, so it is not the ascending list reversed. Log dates tie for
// 4 and 5 in the same way.
INSTANTIATE_TEST_SUITE_P(Fields, SortTest,
                         testing::Values(SortCase{kNickname, false, {6, 1, 3, 4, 2, 5}},
                                         SortCase{kNickname, true, {2, 5, 4, 1, 3, 6}},
                                         SortCase{kCallerNo, false, {5, 4, 6, 2, 1, 3}},
                                         SortCase{kLogDate, false, {6, 4, 5, 3, 2, 1}},
                                         SortCase{kLogDate, true, {1, 2, 3, 4, 5, 6}},
                                         SortCase{kId, true, {6, 5, 4, 3, 2, 1}},
                                         SortCase{kAnsw, false, {1, 6, 5, 4, 3, 2}}));

// Texts that agree in more than their first sixteen bytes are still ordered
// by all their bytes, the same text in load order.
TEST_F(ViewTest, LongTextsAlikeInTheirFirstBytesSortByAllOfThem) {
  std::vector<FeedbackRow> rows = SixRows();
  // Leaves five rows for the five names; a sixth would read past the end of the array.
  rows.pop_back();
  const char* names[] = {"慢半拍的过客乙", "慢半拍的过客甲", "慢半拍的过客乙", "慢半拍的过客",
                         "慢半拍的过客甲甲"};
  // The shared 慢半拍的过客 is 18 bytes long. Id 4 has nothing more and sorts first as a prefix of the
  // others; then 乙 (E4...) comes before 甲 (E7...), and 甲 before 甲甲.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].nickname = names[i];
  list.SetData(FeedbackPacket(rows));
  list.SetIndexField(Name(kNickname));
  EXPECT_EQ(ShownIds(), (std::vector<int>{4, 1, 3, 2, 5}));
  list.SetIndexField(Name(kNickname), true);
  EXPECT_EQ(ShownIds(), (std::vector<int>{5, 2, 1, 3, 4}));
}

TEST_F(ViewTest, SortKeepsTheCurrentRowAndItsPlaceFollows) {
  list.SetRecNo(4);  // id 4, 小明
  list.SetIndexField(Name(kNickname));
  EXPECT_EQ(CurrentId(), "4");
  // Ascending order is 6, 1, 3, 4, 2, 5, so id 4 happens to stay fourth; CurrentRow counts from 0
  // where RecNo counts from 1. The descending order, 2, 5, 4, ..., is what shows the number
  // moving.
  EXPECT_EQ(list.RecNo(), 4);
  EXPECT_EQ(list.CurrentRow(), 3);
  list.SetIndexField(Name(kNickname), true);
  EXPECT_EQ(CurrentId(), "4");
  EXPECT_EQ(list.RecNo(), 3);
  // An empty field name drops the order and brings back the load order, still on the same entry.
  list.SetIndexField("");
  EXPECT_EQ(ShownIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(CurrentId(), "4");
  EXPECT_THROW(list.SetIndexField("nosuchfield"), EDatabaseError);
}

TEST_F(ViewTest, FindNarrowsToRowsContainingTheTextInAnyField) {
  const struct {
    const char* text;
    std::vector<int> ids;
  } cases[] = {
      {"ok", {2, 5}},                // answers, ASCII letters in either case
      {"OK", {2, 5}},                //
      {"阿花", {2, 5}},              // nickname
      {"已", {2, 3, 4}},             // Chinese inside answers
      {"1380000000", {1, 2, 4, 6}},  // numbers
      {"139", {3}},                  //
      {"bob", {1, 3}},               //
      {"nothing like it", {}},       //
  };
  for (const auto& c : cases) {
    Find(c.text);
    EXPECT_EQ(ShownIds(), c.ids) << c.text;
    EXPECT_EQ(list.RecordCount(), static_cast<int>(c.ids.size())) << c.text;
    EXPECT_EQ(list.IsEmpty(), c.ids.empty()) << c.text;
  }
  // Searching for an empty text removes the filter altogether instead of leaving one that matches
  // everything.
  Find("");
  EXPECT_FALSE(list.Filtered());
  EXPECT_EQ(ShownIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ViewTest, TypingOnNarrowsTheRowsShownAsAWholeSearchWould) {
  // Each keystroke's narrowed result is the one a search of every row gives.
  std::string typed;
  // Spells 13800000003. "13" still matches all six numbers, "138" leaves ids 1, 2, 4 and 6, and
  // only the last digit singles out id 2.
  for (const char* piece : {"1", "3", "8", "0", "0", "0", "0", "0", "0", "0", "3"}) {
    typed += piece;
    Find(typed, true);
    // Copied before the full search below replaces the view. That search also leaves the rows from
    // which the next keystroke narrows.
    const std::vector<int> narrowed = ShownIds();
    Find(typed, false);
    EXPECT_EQ(narrowed, ShownIds()) << typed;
  }
  EXPECT_EQ(ShownIds(), std::vector<int>{2});
}

TEST_F(ViewTest, FilterKeepsTheCurrentRowOrMovesToTheFirstShown) {
  list.SetRecNo(5);  // id 5, okay
  Find("ok");
  EXPECT_EQ(CurrentId(), "5");
  // "ok" shows ids 2 and 5, so the entry that was fifth is now second.
  EXPECT_EQ(list.RecNo(), 2);
  Find("已");  // id 5 is not among them
  EXPECT_EQ(CurrentId(), "2");
  EXPECT_EQ(list.RecNo(), 1);
  EXPECT_TRUE(list.Bof());
  list.Last();
  EXPECT_EQ(CurrentId(), "4");
  // Next on the last row sets Eof but does not leave the row, so clearing the filter below still
  // finds id 4 as the current entry.
  list.Next();
  EXPECT_TRUE(list.Eof());
  Find("");
  EXPECT_EQ(CurrentId(), "4") << "the whole list comes back at the same entry";
  EXPECT_EQ(list.RecNo(), 4);
  // With nothing shown there is no current row: the record number is 0, both ends are reported at
  // once and fields read as empty.
  Find("nothing like it");
  EXPECT_EQ(list.RecNo(), 0);
  EXPECT_TRUE(list.Eof());
  EXPECT_TRUE(list.Bof());
  EXPECT_EQ(CurrentId(), "");
  EXPECT_THROW(list.Edit(), EDatabaseError) << "no phantom row to edit";
}

TEST_F(ViewTest, FilterAndOrderTogetherAndAcrossALoad) {
  list.SetIndexField(Name(kNickname), true);
  Find("1380000000");
  // The descending order of all rows is 2, 5, 4, 1, 3, 6; the filter takes out 5 and 3 and leaves
  // the rest in place.
  EXPECT_EQ(ShownIds(), (std::vector<int>{2, 4, 1, 6}));
  list.SetData(FeedbackPacket(SixRows()));
  EXPECT_EQ(ShownIds(), (std::vector<int>{2, 4, 1, 6})) << "a reload keeps the view";
  EXPECT_EQ(CurrentId(), "2") << "and opens on the first row shown";
  list.Close();
  list.Open();
  EXPECT_EQ(ShownIds(), (std::vector<int>{2, 4, 1, 6}));
}

TEST_F(ViewTest, BookmarksAndLocateFindOnlyRowsShown) {
  list.SetRecNo(6);
  const TBookmark ann = list.GetBookmark();
  list.SetRecNo(3);
  const TBookmark bob = list.GetBookmark();
  Find("bob");
  // A bookmark to a hidden row is refused but not lost: it works again once the filter is cleared.
  EXPECT_FALSE(list.BookmarkValid(ann));
  EXPECT_FALSE(list.GotoBookmark(ann));
  EXPECT_TRUE(list.GotoBookmark(bob));
  EXPECT_EQ(list.RecNo(), 2);
  EXPECT_FALSE(list.Locate(Name(kNickname), "Ann"));
  EXPECT_TRUE(list.Locate(Name(kNickname), "Bob"));
  // Locate takes the first match in the order shown, id 1, although the current row, id 3, matches
  // as well.
  EXPECT_EQ(CurrentId(), "1");
  Find("");
  EXPECT_TRUE(list.GotoBookmark(ann));
  EXPECT_EQ(list.RecNo(), 6);
}

TEST_F(ViewTest, EditsAndAppendedRowsUnderAView) {
  list.SetIndexField(Name(kNickname));
  Find("1380000000");
  list.SetRecNo(1);  // id 6, Ann
  ASSERT_EQ(CurrentId(), "6");
  list.Edit();
  list.FieldByName(Name(kAnsw)).SetAsString("回复");
  list.Post();
  EXPECT_EQ(CurrentId(), "6");
  EXPECT_EQ(list.FieldByName(Name(kAnsw)).AsString(), "回复");
  // The blank row is shown although it does not contain the filter's text, and it comes last
  // although a null nickname would sort first.
  list.Append();
  EXPECT_EQ(list.RecordCount(), 5) << "a new row is shown last";
  EXPECT_EQ(list.RecNo(), 5);
  list.Cancel();
  EXPECT_EQ(list.RecordCount(), 4);
  // Cancelling the append returns to the row that was current before it.
  EXPECT_EQ(CurrentId(), "6");
  list.Append();
  list.FieldByName(Name(kId)).SetAsString("7");
  list.Post();
  // Undoes what was already posted: row 7 goes, and id 6 gets its empty answer back.
  list.CancelUpdates();
  EXPECT_EQ(ShownIds(), (std::vector<int>{6, 1, 4, 2}));
  EXPECT_EQ(list.DisplayText(0, Index(kAnsw)), "") << "the edit is undone";
}

TEST(TextFinderTest, FindsTextIgnoringTheCaseOfAsciiLettersOnly) {
  // Positions are byte offsets, so 宽带 after two three-byte characters is at 6. In "aAaB" the
  // search must recover from a false start at 0. Ä and ä differ only in bit 0x20 of their second
  // byte, which folds case for ASCII letters alone.
  const struct {
    const char* text;
    const char* within;
    std::size_t at;
  } cases[] = {
      {"ab", "xxAbxx", 2},
      {"AB", "xxabxx", 2},
      {"ab", "aAaB", 2},
      {"ab", "a", std::string::npos},
      {"12", "0012", 2},
      {"宽带", "家里宽带断了", 6},
      {"a", "", std::string::npos},
      {"", "x", 0},
      {"ba", "bBbA", 2},
      {"Ä", "ä", std::string::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTextFinder(c.text).Find(c.within), c.at) << c.text << " in " << c.within;
  }
  // Extends holds when the other text occurs anywhere inside, in either case: whatever contains
  // "abc" also contains "b", so such a search can only narrow.
  EXPECT_TRUE(TTextFinder("abc").Extends(TTextFinder("B")));
  EXPECT_FALSE(TTextFinder("abc").Extends(TTextFinder("d")));
}

}  // namespace
}  // namespace vcl
