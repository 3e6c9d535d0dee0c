// Find and sort over the loaded feedback list: Ctrl+F narrows the list as
// one types and marks the text, Escape shows the whole list at the same
// entry, a title click or Ctrl+Shift+S orders the list as a Chinese reader
// expects; none of it sends a request.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "protocol/ListShape.h"
#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using namespace protocol::feedback_list;
using protocol::Name;
using testing_host::Child;

// Fills six fixture rows, ids 101 to 106, opens the window over them, then checks which ids the
// list shows and in what order after typing in the find box or sorting. The rows must be set
// before the window opens, because opening queries them. OpenActive then clears the request log,
// so an empty log at a test's end proves that finding and sorting stayed local. The tests read the
// dataset, the grid and the detail panel side by side, since they must agree on the current entry.
// The last test needs no window and sorts a dataset directly.
class FindSortTest : public FeedbackWindowTest {
 protected:
  FindSortTest() {
    entries = testing_host::SampleEntries(6);
    const struct {
      const char* nickname;
      const char* ques;
      const char* answ;
    } texts[] = {
        {"Bob", "家里宽带断了", ""},    {"阿花", "话费不对", "您好，宽带已恢复"},
        {"Bob", "套餐咨询", ""},        {"小明", "宽带很慢 ADSL", ""},
        {"阿花", "信号差", "已转技术"}, {"Ann", "积分兑换", ""},
    };
    // The texts are taken by position, so the table needs at least as many rows as SampleEntries
    // makes: asking for seven entries would read past the six here.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].nickname = texts[i].nickname;
      entries[i].ques = texts[i].ques;
      entries[i].answ = texts[i].answ;
    }
  }

  // The window on a shown, active main window, so shortcuts reach it.
  TfrmUserIdea& OpenActive() {
    TfrmUserIdea& w = Open();
    host.mainWindow->show();
    QApplication::setActiveWindow(host.mainWindow.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(host.mainWindow.get()));
    // Opening sends requests of its own; dropping them here lets a test assert that its own steps
    // sent none, or exactly one.
    host.session.ClearLog();
    return w;
  }

  QLineEdit* FindBox() const { return window->findChild<QLineEdit*>(QStringLiteral("teEdtFind")); }

  // The ids of the entries the grid shows, top to bottom.
  std::vector<std::string> GridIds() const {
    std::vector<std::string> ids;
    // Rows count from 0 here, while SetRecNo counts from 1. The count covers just the rows the
    // find lets through.
    for (int row = 0; row < window->cdsWebFaq.RecordCount(); ++row) {
      ids.push_back(
          window->cdsWebFaq.DisplayText(row, window->cdsWebFaq.FieldByName(Name(kId)).Index()));
    }
    // The ids come from the dataset, so this ties them to the grid, whose model must have as many
    // rows. It is EXPECT because a fatal assertion cannot be used in a method that returns a
    // value.
    EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model()->rowCount(),
              static_cast<int>(ids.size()));
    return ids;
  }

  // Types each character as a key press with its text, as an input method
  // delivers Chinese.
  void Type(const QString& text) const {
    for (const QChar c : text) {
      // Sent straight to the find box, whether or not it has the focus. One event for each UTF-16
      // unit makes the list narrow step by step.
      QTest::sendKeyEvent(QTest::Click, FindBox(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  // A cell counts as marked when the model gives it a background; an unmarked cell returns an
  // invalid variant.
  bool Marked(int row, int column) const {
    const QAbstractItemModel* model = Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model();
    return model->data(model->index(row, column), Qt::BackgroundRole).isValid();
  }

  // Positions in the grid, counted from 0 with the date column first; a change of the column order
  // has to be followed here.
  static constexpr int kNicknameColumn = 1;
  static constexpr int kNumberColumn = 2;
};

TEST_F(FindSortTest, FindNarrowsAsOneTypesMarksTheTextAndEscapeReturnsToTheSameEntry) {
  TfrmUserIdea& w = OpenActive();
  ASSERT_NE(FindBox(), nullptr);
  EXPECT_FALSE(FindBox()->isVisible()) << "nothing new is shown until asked for";
  // Record 2 is entry 102, which matches the first character typed but not the longer text, so the
  // test sees the current entry first kept and then replaced.
  w.cdsWebFaq.SetRecNo(2);
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(FindBox()->isVisible());
  EXPECT_TRUE(FindBox()->hasFocus());

  // Entries 101 and 104 have this character in the message, 102 only in its reply.
  Type(QStringLiteral("宽"));
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "102", "104"})) << "message or reply";
  EXPECT_EQ(CurrentId(), "102") << "the entry at hand stays current while it is found";
  // The box now holds 宽带很, which 104 alone contains. Entry 102 drops out, so the current entry has
  // to move.
  Type(QStringLiteral("带很"));
  EXPECT_EQ(GridIds(), std::vector<std::string>{"104"});
  EXPECT_EQ(CurrentId(), "104");
  EXPECT_EQ(Shown(Child<vcl::TDBMemo>(w, "teDbMemQues")), "宽带很慢 ADSL");
  // A place is a start and a length in characters: 宽带很 opens the message, hence {0, 3}. The adsl
  // searched for next starts after four characters and a space, hence {5, 4}.
  EXPECT_EQ(Child<vcl::TDBMemo>(w, "teDbMemQues")->MarkedPlaces(),
            (QList<QPair<int, int>>{{0, 3}}));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblFindCount"))->text(),
            QStringLiteral("找到1条"));

  FindBox()->setText(QStringLiteral("adsl"));
  EXPECT_EQ(GridIds(), std::vector<std::string>{"104"}) << "ASCII letters in either case";
  EXPECT_EQ(Child<vcl::TDBMemo>(w, "teDbMemQues")->MarkedPlaces(),
            (QList<QPair<int, int>>{{5, 4}}));

  FindBox()->setText(QStringLiteral("Bob"));
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "103"})) << "nickname";
  // Only the column holding the text is marked: the name here, the number in the next search.
  EXPECT_TRUE(Marked(0, kNicknameColumn));
  EXPECT_FALSE(Marked(0, kNumberColumn));
  FindBox()->setText(QStringLiteral("13800000006"));
  EXPECT_EQ(GridIds(), std::vector<std::string>{"106"}) << "number";
  EXPECT_TRUE(Marked(0, kNumberColumn));
  EXPECT_FALSE(Marked(0, kNicknameColumn));

  // This character occurs in the replies of 102 and 105 alone, so the second row found is 105, the
  // fifth row of the whole list.
  FindBox()->setText(QStringLiteral("已"));
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"102", "105"}));
  QTest::keyClick(FindBox(), Qt::Key_Down);
  EXPECT_TRUE(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->hasFocus())
      << "Down goes on to the entries found";
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_Down);
  EXPECT_EQ(CurrentId(), "105");
  // Brings the focus back from the grid to the box, so that Escape is pressed in the box itself.
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(FindBox(), Qt::Key_Escape);
  EXPECT_FALSE(FindBox()->isVisible());
  EXPECT_EQ(GridIds().size(), 6u) << "the whole list again";
  EXPECT_EQ(CurrentId(), "105") << "at the same entry";
  // Entry 105 was row 1 of the narrowed list and is row 4 of the whole one, counted from 0, so the
  // grid's cursor has to move along with the dataset.
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->currentIndex().row(), 4);
  EXPECT_TRUE(Child<vcl::TDBMemo>(w, "teDbMemQues")->MarkedPlaces().isEmpty());
  EXPECT_FALSE(Marked(4, kNicknameColumn));
  EXPECT_TRUE(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->hasFocus());
  EXPECT_TRUE(host.session.requests.empty()) << "finding sends no request";
}

TEST_F(FindSortTest, TitleClickSortsAscendingThenDescendingStablyKeepingTheEntry) {
  TfrmUserIdea& w = OpenActive();
  w.cdsWebFaq.SetRecNo(4);  // 104, 小明
  QHeaderView* header = Child<vcl::TDBGrid>(w, "teDbgWebFaq")->horizontalHeader();
  // A real mouse click on the title, ten pixels in from its left edge to keep clear of the border,
  // where a header starts a resize.
  const auto clickTitle = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  clickTitle(kNicknameColumn);
  // 阿花, 阿花, 小明 in pinyin, then Ann, Bob, Bob: the Chinese collation puts
  // Chinese before Latin letters. Equal names in the list's order.
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"102", "105", "104", "106", "101", "103"}));
  EXPECT_EQ(CurrentId(), "104");
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->currentIndex().row(), 2);
  EXPECT_EQ(Shown(Child<vcl::TDBMemo>(w, "teDbMemQues")), "宽带很慢 ADSL")
      << "the detail panel shows the same entry";
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), kNicknameColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  // The second click on a title reverses the order of the names but not the rows within equal
  // names: 101 stays before 103 and 102 before 105, so this is not the ascending list read
  // backwards.
  clickTitle(kNicknameColumn);
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "103", "106", "104", "102", "105"}));
  EXPECT_EQ(CurrentId(), "104");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  // Another column starts ascending, although the last one was left descending.
  clickTitle(kNumberColumn);
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "102", "103", "104", "105", "106"}));
  EXPECT_EQ(header->sortIndicatorSection(), kNumberColumn);
  EXPECT_TRUE(host.session.requests.empty()) << "sorting sends no request";

  // A query keeps the order it reloads into, with the same one request as ever.
  clickTitle(kNumberColumn);
  Child<QPushButton>(w, "teBtnQuery")->click();
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"106", "105", "104", "103", "102", "101"}));
  ASSERT_EQ(host.session.requests.size(), 1u);
  EXPECT_EQ(host.session.requests[0].flag, "USER_IDEA_QUERY");
}

TEST_F(FindSortTest, FindWithinASortedListKeepsTheOrderAndDeleteReturnsToAShownNeighbour) {
  TfrmUserIdea& w = OpenActive();
  // The signal is raised directly, without a mouse position. Ordered by name, the three matches
  // for 宽 come as 阿花, 小明, Bob, which is 102, 104, 101.
  Child<vcl::TDBGrid>(w, "teDbgWebFaq")->horizontalHeader()->sectionClicked(kNicknameColumn);
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_F, Qt::ControlModifier);
  Type(QStringLiteral("宽"));
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"102", "104", "101"}));
  w.cdsWebFaq.SetRecNo(2);  // 104
  // The delete asks first; this queued answer says yes.
  host.session.questionAnswers.push_back(true);
  Child<QPushButton>(w, "teBtnDel")->click();
  // As shown, 101 follows the deleted 104; in load order 104 would be the last of the three found.
  // Ending at 101 proves that the neighbour is taken from the rows as the operator sees them.
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"102", "101"}));
  EXPECT_EQ(CurrentId(), "101") << "the next entry of those found";
  EXPECT_EQ(ParametersOf("USER_IDEA_DELETE"), std::vector<std::string>{"104"});
}

// One column to sort. The values go to the entries by position, so a case needs as many of them as
// there are entries, and column says which member of the entry they fill.
struct SortCase {
  const char* column;
  int index;                        // the grid's column
  std::vector<std::string> values;  // of entries 101, 102, ... in load order
  std::vector<std::string> sorted;  // the ids, ascending
};

TEST_F(FindSortTest, ColumnsSortAsAChineseReaderExpects) {
  // An empty staff number comes before the others, so that case starts with 104, followed by 9, 10
  // and 8001; compared as text, 10 would come before 9.
  const SortCase cases[] = {
      // pinyin: ai, hui, man, yong
      {"nickname",
       kNicknameColumn,
       {"会飞的", "勇敢的", "慢半拍的", "爱笑的"},
       {"104", "101", "103", "102"}},
      // bei, cheng, shang, wu
      {"cityname", 3, {"武汉市", "北京市", "成都市", "上海市"}, {"102", "103", "104", "101"}},
      // numbers by their value, not their first digit
      {"callerno",
       kNumberColumn,
       {"13800000002", "110", "13800000010", "95555"},
       {"102", "104", "101", "103"}},
      {"staffno", 5, {"10", "9", "8001", ""}, {"104", "102", "101", "103"}},
      // moments by time
      {"logdate",
       0,
       {"2026-12-02 09:00:00", "2026-12-02 08:30:00", "2026-11-30 23:00:00", "2026-12-10 08:00:00"},
       {"103", "102", "101", "104"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.column);
    // Fresh entries for each case, so that values set for the previous column do not linger.
    entries = testing_host::SampleEntries(4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      testing_host::Entry& e = entries[i];
      const std::string& value = c.values[i];
      for (auto [name, field] : {std::pair{"nickname", &e.nickname},
                                 {"cityname", &e.cityname},
                                 {"callerno", &e.callerno},
                                 {"staffno", &e.staffno},
                                 {"logdate", &e.logdate}}) {
        // The std::string makes this compare the texts; two char pointers would compare addresses.
        if (std::string(c.column) == name) *field = value;
      }
    }
    // A new window starts unsorted, so the first click below sorts ascending. On the first pass
    // there is no window yet, and deleting null does nothing.
    delete window;
    TfrmUserIdea& w = Open();
    Child<vcl::TDBGrid>(w, "teDbgWebFaq")->horizontalHeader()->sectionClicked(c.index);
    EXPECT_EQ(GridIds(), c.sorted);
    Child<vcl::TDBGrid>(w, "teDbgWebFaq")->horizontalHeader()->sectionClicked(c.index);
    // No value occurs twice within a case, so descending is the exact reverse. Equal values would
    // keep their load order and break this.
    EXPECT_EQ(GridIds(), std::vector<std::string>(c.sorted.rbegin(), c.sorted.rend()));
  }
}

TEST_F(FindSortTest, CtrlShiftSInTheListSortsByItsCurrentColumn) {
  TfrmUserIdea& w = OpenActive();
  auto* grid = Child<vcl::TDBGrid>(w, "teDbgWebFaq");
  w.cdsWebFaq.SetRecNo(4);  // 104, 小明
  grid->setFocus();
  // The shortcut takes the column from the grid's cursor, which starts on the date, so the cursor
  // has to move before the key is pressed.
  QTest::keyClick(grid, Qt::Key_Right);  // from 留言日期 to 呢称
  ASSERT_EQ(grid->currentIndex().column(), kNicknameColumn);
  QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"102", "105", "104", "106", "101", "103"}));
  EXPECT_EQ(CurrentId(), "104");
  EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), kNicknameColumn);
  QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "103", "106", "104", "102", "105"}));
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), kNumberColumn);
  EXPECT_EQ(GridIds(), (std::vector<std::string>{"101", "102", "103", "104", "105", "106"}));
  EXPECT_TRUE(host.session.requests.empty()) << "sorting sends no request";
}

TEST_F(FindSortTest, EscapeInTheListClosesTheFindBox) {
  TfrmUserIdea& w = OpenActive();
  auto* grid = Child<vcl::TDBGrid>(w, "teDbgWebFaq");
  QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
  Type(QStringLiteral("已"));
  QTest::keyClick(FindBox(), Qt::Key_Down);
  ASSERT_TRUE(grid->hasFocus());
  QTest::keyClick(grid, Qt::Key_Down);
  ASSERT_EQ(CurrentId(), "105");
  // Pressed in the grid this time, after Down has left the find box, so the list has to answer
  // Escape itself and keep the focus.
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_FALSE(FindBox()->isVisible());
  EXPECT_EQ(GridIds().size(), 6u) << "the whole list again";
  EXPECT_EQ(CurrentId(), "105") << "at the same entry";
  EXPECT_TRUE(grid->hasFocus());
}

// Sorting 100,000 rows asks the collation once for all of them, not per
// comparison, and again at each load; numbers within texts go by value.
TEST(ListCollation, RanksEveryRowOnceASortWithNumbersByValue) {
  constexpr int kRows = 100000;
  vcl::TClientDataSet rows("rows");
  rows.SetData(vcl::Variant(testing_host::FeedbackPacket(testing_host::SampleEntries(kRows))));
  int asked = 0;
  std::size_t texts = 0;
  const vcl::TTextOrder collated =
      vcl::CollatedTextOrder(QLocale(QLocale::Chinese, QLocale::China));
  // The wrapper counts the calls and the texts handed over, then passes them on to the real
  // collation. One call has to bring the whole column, all 100,000 texts.
  rows.SetIndexField(Name(kNickname), false, [&](const std::vector<std::string_view>& all) {
    ++asked;
    texts = all.size();
    return collated(all);
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(texts, static_cast<std::size_t>(kRows));
  const std::size_t nickname = rows.FieldByName(Name(kNickname)).Index();
  EXPECT_EQ(rows.DisplayText(0, nickname), "用户1");
  EXPECT_EQ(rows.DisplayText(1, nickname), "用户2") << "not 用户10, as the bytes go";
  EXPECT_EQ(rows.DisplayText(kRows - 1, nickname), "用户100000");
  rows.SetData(vcl::Variant(testing_host::FeedbackPacket(testing_host::SampleEntries(10))));
  // New data is ranked again by the order set before, without another SetIndexField. 用户10 then
  // comes last of the ten, where byte order would put it second.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(rows.DisplayText(9, nickname), "用户10");
}

}  // namespace
