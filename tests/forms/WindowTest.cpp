// Arrangement, detail panel, grid, context menu and region list.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include "forms/ModuleReferences.h"
#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;
using testing_host::Region;
using useridea::frmUserIdea;

// Opens the feedback window against a recorded session and compares its widgets, datasets and
// requests with the prepared data. The window loads regions and feedback while it opens, so a test
// changes the fixture's entries or the session's answers before calling Open(). After that, tests
// move the dataset or work a widget and check that the other side followed. The trigger tests
// count server requests instead, because a request proves that a click reached its handler. Combo
// boxes are flattened to a string list, so order, gaps and duplicates show in a single comparison.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) {
    items << box->itemText(i);
  }
  return items;
}

TEST_F(FeedbackWindowTest, GridColumnsTitlesAndWidths) {
  TfrmUserIdea& w = Open();
  auto* model = Child<vcl::TDBGrid>(w, "teDbgWebFaq")->model();
  const struct {
    const char* title;
    int width;
  } columns[] = {{"留言日期", 120}, {"呢称", 125},    {"手机号码", 141},
                 {"城市名称", 146}, {"发布区域", -1}, {"回复工号", 72}};
  ASSERT_EQ(model->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), columns[c].title);
    if (columns[c].width > 0) {
      EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->columnWidth(c), columns[c].width)
          << columns[c].title;
    }
  }
  EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), "13800000001");
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->selectionBehavior(),
            QAbstractItemView::SelectRows);
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->editTriggers(),
            QAbstractItemView::NoEditTriggers);
}

TEST_F(FeedbackWindowTest, ContextMenuOffersFiveItemsInOrder) {
  TfrmUserIdea& w = Open();
  QStringList texts;
  for (QAction* a : w.pmWebFaq->actions()) {
    // A separator becomes "|" plus its object name and an item becomes "name:text", so one list
    // comparison covers names, captions, order and the place of the separator.
    texts << (a->isSeparator() ? "|" + a->objectName() : a->objectName() + ":" + a->text());
  }
  EXPECT_EQ(texts, (QStringList{"pmiUserInfo:用户资料(&I)", "pmiGenAppeal:生成工单(&G)", "|N2",
                                "pmiAnsw:回复(&A)", "pmiDel:删除(&D)"}));
  EXPECT_EQ(w.pmWebFaq->objectName(), "pmWebFaq");
}

TEST_F(FeedbackWindowTest, DetailPanelFollowsTheCurrentRow) {
  entries[1].answ = "已处理";
  entries[1].cityid = "05";
  entries[1].staffno = "8002";
  TfrmUserIdea& w = Open();
  auto expectRow = [&](const testing_host::Entry& e, const std::string& pubcity) {
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(w, "teDbEdtCallerNo")), e.callerno);
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(w, "teDbEdtNickName")), e.nickname);
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(w, "teDbEdtLogDate")), e.logdate);
    EXPECT_EQ(Shown(Child<vcl::TDBLookupComboBox>(w, "TeThemeDBLookupComboBox1")), pubcity);
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(w, "TeThemeDBEdit1")), e.staffno);
    EXPECT_EQ(Shown(Child<vcl::TDBMemo>(w, "teDbMemQues")), e.ques);
    EXPECT_EQ(Shown(Child<vcl::TDBMemo>(w, "teDbMemAnsw")), e.answ);
  };
  expectRow(entries[0], "");
  w.cdsWebFaq.Next();
  expectRow(entries[1], "地区05");
  // Moving the grid's selection moves the row too.
  Child<vcl::TDBGrid>(w, "teDbgWebFaq")->selectRow(2);
  EXPECT_EQ(w.cdsWebFaq.RecNo(), 3);
  expectRow(entries[2], "");
  w.cdsWebFaq.First();
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->currentIndex().row(), 0);
  expectRow(entries[0], "");
}

TEST_F(FeedbackWindowTest, EmptyListShowsEmptyBoxesAndKeepsEveryAction) {
  entries.clear();
  TfrmUserIdea& w = Open();
  for (QWidget* box : std::initializer_list<QWidget*>{
           Child<vcl::TDBEdit>(w, "teDbEdtCallerNo"), Child<vcl::TDBEdit>(w, "teDbEdtNickName"),
           Child<vcl::TDBEdit>(w, "teDbEdtLogDate"),
           Child<vcl::TDBLookupComboBox>(w, "TeThemeDBLookupComboBox1"),
           Child<vcl::TDBEdit>(w, "TeThemeDBEdit1"), Child<vcl::TDBMemo>(w, "teDbMemQues"),
           Child<vcl::TDBMemo>(w, "teDbMemAnsw")}) {
    EXPECT_EQ(Shown(box), "") << box->objectName().toStdString();
  }
  for (QWidget* button : std::initializer_list<QWidget*>{
           Child<QPushButton>(w, "teBtnQuery"), Child<QPushButton>(w, "TeThemeButton1"),
           Child<QPushButton>(w, "teBtnAnsw"), Child<QPushButton>(w, "teBtnDel")}) {
    EXPECT_TRUE(button->isEnabled());
  }
  for (QAction* a : w.pmWebFaq->actions()) {
    EXPECT_TRUE(a->isEnabled());
  }
}

TEST_F(FeedbackWindowTest, PublishRegionNameOrEmpty) {
  entries[0].cityid = "13";
  entries[1].cityid = "";
  entries[2].cityid = "77";
  TfrmUserIdea& w = Open();
  auto* model = Child<vcl::TDBGrid>(w, "teDbgWebFaq")->model();
  EXPECT_EQ(model->data(model->index(0, 4), Qt::DisplayRole).toString(), "地区13");
  EXPECT_EQ(model->data(model->index(1, 4), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(model->data(model->index(2, 4), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(w.cdsWebFaq.FieldByName("pubcity").AsString(), "地区13");
}

TEST_F(FeedbackWindowTest, RegionFilterListsAllRegionsFirstThenThoseInRange) {
  host.session.AnswerOpen("USER_IDEA_CITY_QUERY",
                          vcl::Variant(testing_host::RegionPacket({{"00", "零"},
                                                                   {"01", "一"},
                                                                   {"09", "九"},
                                                                   {"1", "短一"},
                                                                   {"010", "长十"},
                                                                   {"10", "十"},
                                                                   {"13", "十三"},
                                                                   {"14", "十四"},
                                                                   {"2", "二"},
                                                                   {"", "空"}})));
  TfrmUserIdea& w = Open();
  EXPECT_EQ(Items(Child<QComboBox>(w, "tecbxCity")),
            (QStringList{"所有地区", "一", "九", "短一", "长十", "十", "十三"}));
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->currentIndex(), 0);
  // Regions outside the range still name the publish region.
  EXPECT_EQ(w.cdsPubCity.RecordCount(), 10);
}

TEST_F(FeedbackWindowTest, ReopenedWindowBuildsTheFilterOnce) {
  Open().SubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frmUserIdea, nullptr);
  TfrmUserIdea& w = Open();
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->count(), 14);
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->itemText(0), "所有地区");
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->findText("所有地区"), 0);
  EXPECT_EQ(Items(Child<QComboBox>(w, "tecbxCity")).count("所有地区"), 1);
}

TEST_F(FeedbackWindowTest, FailingRegionQueryIsShownAndTheWindowGoesOn) {
  host.session.Fail("USER_IDEA_CITY_QUERY", "地区查询失败");
  entries[0].cityid = "01";
  TfrmUserIdea& w = Open();
  EXPECT_EQ(host.errors, std::vector<std::string>{"地区查询失败"});
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->count(), 0);
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->currentIndex(), -1);
  const auto queries = ParametersOf("USER_IDEA_QUERY");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].find("~1~-1~8001~8001"), std::string::npos) << queries[0];
  EXPECT_FALSE(w.cdsPubCity.Active());
  EXPECT_EQ(w.cdsWebFaq.FieldByName("pubcity").AsString(), "");
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
}

// The reply button's own handler starts by fetching the profile; a result
// without a packet ends it right there, which makes its run visible.
class ReplyTriggerTest : public FeedbackWindowTest {
 protected:
  int ReplyRuns() const { return static_cast<int>(host.session.RequestsOf("SPShouLi").size()); }
};

TEST_F(ReplyTriggerTest, DoubleClickAnywhereInTheGridReachesTheReplyButton) {
  TfrmUserIdea& w = Open();
  host.mainWindow->show();
  QWidget* viewport = Child<vcl::TDBGrid>(w, "teDbgWebFaq")->viewport();
  const QRect firstRow =
      Child<vcl::TDBGrid>(w, "teDbgWebFaq")
          ->visualRect(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->model()->index(0, 1));
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, firstRow.center());
  EXPECT_EQ(ReplyRuns(), 1);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
  EXPECT_EQ(ReplyRuns(), 2);
  EXPECT_EQ(host.errors.size(), 2u);
}

TEST_F(ReplyTriggerTest, MenuItemsPerformTheButtonsClicks) {
  TfrmUserIdea& w = Open();
  int replyClicks = 0;
  int deleteClicks = 0;
  QObject::connect(Child<QPushButton>(w, "teBtnAnsw"), &QPushButton::clicked,
                   [&] { ++replyClicks; });
  QObject::connect(Child<QPushButton>(w, "teBtnDel"), &QPushButton::clicked,
                   [&] { ++deleteClicks; });
  Child<QAction>(w, "pmiAnsw")->trigger();
  EXPECT_EQ(replyClicks, 1);
  EXPECT_EQ(ReplyRuns(), 1);
  host.session.questionAnswers = {false};
  Child<QAction>(w, "pmiDel")->trigger();
  EXPECT_EQ(deleteClicks, 1);
  EXPECT_EQ(host.session.questions, std::vector<std::string>{"确定删除当前记录吗?"});
}

// The room a line edit has for its text: inside its frame and margins, as
// it paints.
int TextRoom(const QLineEdit& box) {
  QStyleOptionFrame frame;
  frame.initFrom(&box);
  frame.rect = box.rect();
  frame.lineWidth =
      box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &box) : 0;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &box);
  constexpr int kLineEditMargin = 2;  // QLineEdit's own, either side
  return contents.width() - box.textMargins().left() - box.textMargins().right() -
         2 * kLineEditMargin;
}

// The window as wide as it opens on 800 by 600 beside the docks, and wider:
// the number, the name and the date are shown whole.
TEST_F(FeedbackWindowTest, DetailPanelShowsNumberNameAndDateWhole) {
  const char* const nicknames[] = {"安静的猫咪", "慢半拍的过客同学们",
                                   "一只在雨天里慢慢散步的会飞的小猫咪"};
  entries[0].logdate = "2027-01-03 04:18:48";
  TfrmUserIdea& w = Open();
  host.mainWindow->resize(2000, 900);
  host.mainWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.mainWindow.get()));
  for (const int width : {793, 1366, 1900}) {
    for (const char* nickname : nicknames) {
      SCOPED_TRACE(std::to_string(width) + " " + nickname);
      entries[0].nickname = nickname;
      Child<QPushButton>(w, "teBtnQuery")->click();
      w.SubWindow()->resize(width + w.SubWindow()->width() - w.width(), 527);
      QApplication::processEvents();
      ASSERT_EQ(w.width(), width);
      for (const char* name : {"teDbEdtCallerNo", "teDbEdtNickName", "teDbEdtLogDate"}) {
        const auto* box = Child<vcl::TDBEdit>(w, name);
        EXPECT_TRUE(box->isVisible()) << name;
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), TextRoom(*box))
            << name << " cut: " << box->text().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), w.size())
                        .contains(QRect(box->mapTo(&w, QPoint(0, 0)), box->size())))
            << name << " outside the window";
      }
    }
  }
}

}  // namespace
