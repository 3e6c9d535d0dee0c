// The first query, the query and reset buttons, and the count caption.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

#include "platform/data/TextRules.h"
#include "platform/ui/DateConvert.h"
#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;

// Drives the feedback window's filter panel through its widgets and checks what reaches the test
// host. A typical test opens the window, clears the request log, sets filters, clicks a button and
// compares the logged parameters, messages, list and caption. The host's rows come from `entries`
// at the moment a query runs, so emptying it after Open() shows whether an action that should
// leave the list alone replaced it after all. DefaultQuery() builds the eleven values, joined by
// ~, that an untouched panel sends: one month back at 00:00:00 up to today at 23:59:59, with the
// worker number 8001 twice at the end.
std::string DefaultQuery() {
  const vcl::TDateTime today = vcl::Date();
  return "0~~" + vcl::DateToStr(vcl::IncMonth(today, -1)) + " 00:00:00~" + vcl::DateToStr(today) +
         " 23:59:59~1~0~~0~00~8001~8001";
}

TEST_F(FeedbackWindowTest, CreationLoadsRegionsThenRunsTheDefaultQuery) {
  TfrmUserIdea& w = Open();
  // The assertion stops the test here when a request is missing, because the next checks index
  // requests[0] and requests[1]. Their order matters too: the regions are asked for before the
  // entries.
  ASSERT_EQ(host.session.RequestsOf("OpenByServerFlag").size(), 2u);
  EXPECT_EQ(host.session.requests[0],
            (testing_host::Request{"OpenByServerFlag", "USER_IDEA_CITY_QUERY", ""}));
  EXPECT_EQ(host.session.requests[1],
            (testing_host::Request{"OpenByServerFlag", "USER_IDEA_QUERY", DefaultQuery()}));
  for (const auto& range : host.session.openRanges) {
    EXPECT_EQ(range, std::make_pair(1, -1));
  }
  EXPECT_EQ(host.session.workerNoCalls, 2);
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(w.cdsWebFaq.RecNo(), 1);
  EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共3条");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(FeedbackWindowTest, CaptionCountsAnEmptyResultAsZero) {
  // Emptied before Open(), so the very first query already returns no rows. The caption must then
  // read 0 rather than stay blank.
  entries.clear();
  TfrmUserIdea& w = Open();
  EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共0条");
  EXPECT_TRUE(w.cdsWebFaq.IsEmpty());
}

TEST_F(FeedbackWindowTest, QueryButtonSendsTheFilters) {
  TfrmUserIdea& w = Open();
  // Drops the two requests made while opening, so that the parameters compared below come from the
  // button alone.
  host.session.ClearLog();
  Child<QLineEdit>(w, "teEdtCallerNo")->setText("  13800000002 ");
  Child<QLineEdit>(w, "teEdtStaffNo")->setText("8002");
  Child<QCheckBox>(w, "teCbxNotAnsw")->setChecked(false);
  Child<QComboBox>(w, "tecbxCity")->setCurrentIndex(5);
  Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->setDate(QDate(2026, 3, 31));
  Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 3, 31));
  entries.resize(1);
  Child<QPushButton>(w, "teBtnQuery")->click();
  // The caller number arrives without its surrounding spaces and with a 1 before it, the unticked
  // box gives 0, and staff number and region each get a 1 in front. Region index 5 becomes 05.
  // Equal begin and end dates are accepted and cover the whole day.
  EXPECT_EQ(ParametersOf("USER_IDEA_QUERY"),
            std::vector<std::string>{
                "1~13800000002~2026-03-31 00:00:00~2026-03-31 23:59:59~0~1~8002~1~05~8001~8001"});
  EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共1条");
}

TEST_F(FeedbackWindowTest, BeginAfterEndIsRefusedAndNothingIsSent) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  // Begin is one day after end, the smallest difference that must be refused. The message replaces
  // the query, so the three rows loaded on opening stay.
  Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->setDate(QDate(2026, 4, 2));
  Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2026, 4, 1));
  Child<QPushButton>(w, "teBtnQuery")->click();
  EXPECT_EQ(host.session.infoMessages, std::vector<std::string>{"起始日期限不能大于结束日期!"});
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
}

TEST_F(FeedbackWindowTest, SeparatorInAFilterIsShownAndTheListStays) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  // From here on a query that got through would leave 0 rows, so the count of 3 below proves that
  // the old list was kept.
  entries.clear();
  for (auto* box : {Child<QLineEdit>(w, "teEdtCallerNo"), Child<QLineEdit>(w, "teEdtStaffNo")}) {
    host.errors.clear();
    // Both boxes are emptied on each pass, so the separator stands in one box at a time and the
    // error can come from that box alone.
    Child<QLineEdit>(w, "teEdtCallerNo")->clear();
    Child<QLineEdit>(w, "teEdtStaffNo")->clear();
    box->setText("80~01");
    Child<QPushButton>(w, "teBtnQuery")->click();
    ASSERT_EQ(host.errors.size(), 1u) << box->objectName().toStdString();
    EXPECT_NE(host.errors[0].find("~"), std::string::npos);
    EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
    EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
    EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共3条");
  }
}

TEST_F(FeedbackWindowTest, FailingQueryFromTheButtonKeepsListAndCaption) {
  TfrmUserIdea& w = Open();
  // The failure is set after Open(), so the first query has filled the list. A failed query from
  // this button leaves the dataset open with its old rows, unlike the failed reload after a delete
  // in ReplyTest, which leaves no rows.
  host.session.Fail("USER_IDEA_QUERY", "服务器忙");
  entries.clear();
  Child<QPushButton>(w, "teBtnQuery")->click();
  EXPECT_EQ(host.errors, std::vector<std::string>{"服务器忙"});
  EXPECT_TRUE(w.cdsWebFaq.Active());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共3条");
}

TEST_F(FeedbackWindowTest, ResetRestoresFiltersAndLeavesListAndCaption) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  Child<QLineEdit>(w, "teEdtCallerNo")->setText("138");
  Child<QLineEdit>(w, "teEdtStaffNo")->setText("8002");
  Child<QCheckBox>(w, "teCbxNotAnsw")->setChecked(false);
  Child<QComboBox>(w, "tecbxCity")->setCurrentIndex(3);
  Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->setDate(QDate(2020, 1, 1));
  Child<vcl::TDateTimePicker>(w, "teDTPEnd")->setDate(QDate(2020, 1, 2));
  // Reset must not query: a hidden reload would bring 0 rows and a logged request, and both are
  // checked below.
  entries.clear();
  Child<QPushButton>(w, "TeThemeButton1")->click();
  const vcl::TDateTime today = vcl::Date();
  EXPECT_TRUE(Child<QLineEdit>(w, "teEdtCallerNo")->text().isEmpty());
  EXPECT_TRUE(Child<QLineEdit>(w, "teEdtStaffNo")->text().isEmpty());
  EXPECT_TRUE(Child<QCheckBox>(w, "teCbxNotAnsw")->isChecked());
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->currentIndex(), 0);
  // The dates are converted back to TDateTime to compare them with the same one-month range that
  // DefaultQuery() uses.
  EXPECT_EQ(vcl::FromQDate(Child<vcl::TDateTimePicker>(w, "TeDTPBegin")->date()),
            vcl::IncMonth(today, -1));
  EXPECT_EQ(vcl::FromQDate(Child<vcl::TDateTimePicker>(w, "teDTPEnd")->date()), today);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(Child<QLabel>(w, "lblRecc")->text(), "用户心语共3条");
}

TEST_F(FeedbackWindowTest, FilterControlsStartAsOperatorsExpect) {
  TfrmUserIdea& w = Open();
  EXPECT_EQ(w.windowTitle(), "用户心语");
  EXPECT_EQ(Child<QPushButton>(w, "teBtnQuery")->text(), "查询(&Q)");
  EXPECT_EQ(Child<QPushButton>(w, "TeThemeButton1")->text(), "重置(&R)");
  EXPECT_EQ(Child<QPushButton>(w, "teBtnAnsw")->text(), "回复(&A)");
  EXPECT_EQ(Child<QPushButton>(w, "teBtnDel")->text(), "删除(&D)");
  EXPECT_EQ(Child<QCheckBox>(w, "teCbxNotAnsw")->text(), "未回复");
  EXPECT_EQ(Child<QLineEdit>(w, "teEdtStaffNo")->maxLength(), 10);
  EXPECT_EQ(Child<QComboBox>(w, "tecbxCity")->maxVisibleItems(), 14);
  EXPECT_FALSE(Child<QComboBox>(w, "tecbxCity")->isEditable());
  EXPECT_EQ(Child<QFrame>(w, "TeThemePanel1")->height(), 65);
  EXPECT_EQ(Child<QFrame>(w, "TeThemePanel3")->height(), 189);
  EXPECT_TRUE(w.SubWindow()->isMaximized());
}

TEST_F(FeedbackWindowTest, KeyboardOrderOfTheFilterPanel) {
  TfrmUserIdea& w = Open();
  // The order differs from a plain walk through the filters: query, reply and delete come before
  // staff number and region, and reset is last. Widgets are compared by pointer, so a replaced
  // control must keep its object name and its place.
  const std::vector<QWidget*> expected = {
      Child<QLineEdit>(w, "teEdtCallerNo"),       Child<vcl::TDateTimePicker>(w, "TeDTPBegin"),
      Child<vcl::TDateTimePicker>(w, "teDTPEnd"), Child<QCheckBox>(w, "teCbxNotAnsw"),
      Child<QPushButton>(w, "teBtnQuery"),        Child<QPushButton>(w, "teBtnAnsw"),
      Child<QPushButton>(w, "teBtnDel"),          Child<QLineEdit>(w, "teEdtStaffNo"),
      Child<QComboBox>(w, "tecbxCity"),           Child<QPushButton>(w, "TeThemeButton1")};
  EXPECT_EQ(FocusOrder(expected), expected);
}

}  // namespace
