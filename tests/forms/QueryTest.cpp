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

// Builds the parameter text a freshly opened window must send: eleven fields joined by "~". On
// 2026-04-15 it gives "0~~2026-03-15 00:00:00~2026-04-15 23:59:59~1~0~~0~00~8001~8001". The 0
// before an empty caller number, an empty staff number and city 00 turns to 1 once that filter is
// set; the lone 1 after the dates is the ticked unanswered box.
std::string DefaultQuery() {
  const vcl::TDateTime today = vcl::Date();
  return "0~~" + vcl::DateToStr(vcl::IncMonth(today, -1)) + " 00:00:00~" + vcl::DateToStr(today) +
         " 23:59:59~1~0~~0~00~8001~8001";
}

TEST_F(FeedbackWindowTest, CreationLoadsRegionsThenRunsTheDefaultQuery) {
  TfrmUserIdea& w = Open();
  ASSERT_EQ(host.session.RequestsOf("OpenByServerFlag").size(), 2u);
  // Requests are compared by position, so loading the regions after the query fails even if both
  // are sent.
  EXPECT_EQ(host.session.requests[0],
            (testing_host::Request{"OpenByServerFlag", "USER_IDEA_CITY_QUERY", ""}));
  EXPECT_EQ(host.session.requests[1],
            (testing_host::Request{"OpenByServerFlag", "USER_IDEA_QUERY", DefaultQuery()}));
  for (const auto& range : host.session.openRanges) {
    EXPECT_EQ(range, std::make_pair(1, -1));
  }
  // An exact count, so one more lookup of the worker number while opening breaks this test.
  EXPECT_EQ(host.session.workerNoCalls, 2);
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(w.cdsWebFaq.RecNo(), 1);
  EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共3条");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(FeedbackWindowTest, CaptionCountsAnEmptyResultAsZero) {
  // Must come before Open(), which already runs the first query.
  entries.clear();
  TfrmUserIdea& w = Open();
  EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共0条");
  EXPECT_TRUE(w.cdsWebFaq.IsEmpty());
}

TEST_F(FeedbackWindowTest, QueryButtonSendsTheFilters) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  // The spaces around the number are deliberate: the expected text holds it trimmed.
  w.ui->teEdtCallerNo->setText("  13800000002 ");
  w.ui->teEdtStaffNo->setText("8002");
  w.ui->teCbxNotAnsw->setChecked(false);
  // Index 5 is sent as "1~05", the flag and a two-digit code; index 0 is sent as "0~00".
  w.ui->tecbxCity->setCurrentIndex(5);
  // Begin and end on the same day are accepted, and the times 00:00:00 and 23:59:59 make the range
  // cover that whole day.
  w.ui->TeDTPBegin->setDate(QDate(2026, 3, 31));
  w.ui->teDTPEnd->setDate(QDate(2026, 3, 31));
  // Shrinks the answer from three rows to one, so the caption below proves the list was loaded
  // again.
  entries.resize(1);
  w.ui->teBtnQuery->click();
  EXPECT_EQ(ParametersOf("USER_IDEA_QUERY"),
            std::vector<std::string>{
                "1~13800000002~2026-03-31 00:00:00~2026-03-31 23:59:59~0~1~8002~1~05~8001~8001"});
  EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共1条");
}

TEST_F(FeedbackWindowTest, BeginAfterEndIsRefusedAndNothingIsSent) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  w.ui->TeDTPBegin->setDate(QDate(2026, 4, 2));
  w.ui->teDTPEnd->setDate(QDate(2026, 4, 1));
  w.ui->teBtnQuery->click();
  EXPECT_EQ(host.session.infoMessages, std::vector<std::string>{"起始日期限不能大于结束日期!"});
  // Checks the whole log, not just the query flag, so no other request may go out either.
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
}

// "~" joins the fields of the parameter text, so "80~01" inside a filter would shift every field
// after it. The query must stop with an error before it is sent.
TEST_F(FeedbackWindowTest, SeparatorInAFilterIsShownAndTheListStays) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  // With no rows left to answer, a query that slipped through would drop the count from 3 to 0.
  entries.clear();
  for (auto* box : {w.ui->teEdtCallerNo, w.ui->teEdtStaffNo}) {
    host.errors.clear();
    // Both boxes are emptied on each pass, so the error can only come from the box under test.
    w.ui->teEdtCallerNo->clear();
    w.ui->teEdtStaffNo->clear();
    box->setText("80~01");
    w.ui->teBtnQuery->click();
    // Has to be an ASSERT, because the next line reads errors[0].
    ASSERT_EQ(host.errors.size(), 1u) << box->objectName().toStdString();
    EXPECT_NE(host.errors[0].find("~"), std::string::npos);
    EXPECT_TRUE(ParametersOf("USER_IDEA_QUERY").empty());
    EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
    EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共3条");
  }
}

TEST_F(FeedbackWindowTest, FailingQueryFromTheButtonKeepsListAndCaption) {
  TfrmUserIdea& w = Open();
  host.session.Fail("USER_IDEA_QUERY", "服务器忙");
  entries.clear();
  w.ui->teBtnQuery->click();
  EXPECT_EQ(host.errors, std::vector<std::string>{"服务器忙"});
  // The old rows must survive the failure: closing the list before the new answer has arrived
  // would fail here.
  EXPECT_TRUE(w.cdsWebFaq.Active());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共3条");
}

TEST_F(FeedbackWindowTest, ResetRestoresFiltersAndLeavesListAndCaption) {
  TfrmUserIdea& w = Open();
  host.session.ClearLog();
  // Every filter is moved off its default first, so a control that reset forgets shows up below.
  w.ui->teEdtCallerNo->setText("138");
  w.ui->teEdtStaffNo->setText("8002");
  w.ui->teCbxNotAnsw->setChecked(false);
  w.ui->tecbxCity->setCurrentIndex(3);
  w.ui->TeDTPBegin->setDate(QDate(2020, 1, 1));
  w.ui->teDTPEnd->setDate(QDate(2020, 1, 2));
  entries.clear();
  w.ui->TeThemeButton1->click();
  const vcl::TDateTime today = vcl::Date();
  EXPECT_TRUE(w.ui->teEdtCallerNo->text().isEmpty());
  EXPECT_TRUE(w.ui->teEdtStaffNo->text().isEmpty());
  EXPECT_TRUE(w.ui->teCbxNotAnsw->isChecked());
  EXPECT_EQ(w.ui->tecbxCity->currentIndex(), 0);
  // The same one-month range as in DefaultQuery(), converted from QDate to compare with the
  // platform's date type.
  EXPECT_EQ(vcl::FromQDate(w.ui->TeDTPBegin->date()), vcl::IncMonth(today, -1));
  EXPECT_EQ(vcl::FromQDate(w.ui->teDTPEnd->date()), today);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(w.cdsWebFaq.RecordCount(), 3);
  EXPECT_EQ(w.ui->lblRecc->text(), "用户心语共3条");
}

TEST_F(FeedbackWindowTest, FilterControlsStartAsOperatorsExpect) {
  TfrmUserIdea& w = Open();
  EXPECT_EQ(w.windowTitle(), "用户心语");
  // The letter after "&" is the button's Alt shortcut, so changing a caption can also change a
  // key.
  EXPECT_EQ(w.ui->teBtnQuery->text(), "查询(&Q)");
  EXPECT_EQ(w.ui->TeThemeButton1->text(), "重置(&R)");
  EXPECT_EQ(w.ui->teBtnAnsw->text(), "回复(&A)");
  EXPECT_EQ(w.ui->teBtnDel->text(), "删除(&D)");
  EXPECT_EQ(w.ui->teCbxNotAnsw->text(), "未回复");
  EXPECT_EQ(w.ui->teEdtStaffNo->maxLength(), 10);
  EXPECT_EQ(w.ui->tecbxCity->maxVisibleItems(), 14);
  EXPECT_FALSE(w.ui->tecbxCity->isEditable());
  EXPECT_EQ(w.ui->TeThemePanel1->height(), 65);
  EXPECT_EQ(w.ui->TeThemePanel3->height(), 189);
  EXPECT_TRUE(w.SubWindow()->isMaximized());
}

// Staff number and city come after the three action buttons, and reset is last. Qt derives the tab
// order from the order of creation unless setTabOrder changes it, so adding or moving a control in
// the form can break this.
TEST_F(FeedbackWindowTest, KeyboardOrderOfTheFilterPanel) {
  TfrmUserIdea& w = Open();
  const std::vector<QWidget*> expected = {w.ui->teEdtCallerNo, w.ui->TeDTPBegin,   w.ui->teDTPEnd,
                                          w.ui->teCbxNotAnsw,  w.ui->teBtnQuery,   w.ui->teBtnAnsw,
                                          w.ui->teBtnDel,      w.ui->teEdtStaffNo, w.ui->tecbxCity,
                                          w.ui->TeThemeButton1};
  EXPECT_EQ(FocusOrder(expected), expected);
}

}  // namespace
