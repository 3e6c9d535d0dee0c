// Two operators on one store, as a centre's workstations are: the feedback
// window over the workstation's own host session and feedback server on one
// connection, a colleague's feedback server on another. What the colleague
// does reaches the window through the store's own change signal, without a
// query and without moving the current row or the scroll. Built once per
// kind of store, each with its StoreUnderTest.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>

#include "forms/LiveList.h"
#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "host/HostSession.h"
#include "platform/data/TextRules.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Forms.h"
#include "protocol/ListShape.h"
#include "protocol/LiveProtocol.h"
#include "server/FeedbackServer.h"
#include "server/SessionThread.h"
#include "server/store/StoreTime.h"
#include "tests/server/StoreUnderTest.h"
#include "tests/support/Child.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestHost.h"
#include "workstation/ServerSession.h"

namespace {

using server_test::StoreUnderTest;
using testing_host::Child;
using testing_host::OnNextModal;
using workstation::OperatorDialog;

// Enough rows that the grid has to scroll at the window size SetUp gives, and more than the record
// 40 that WorkDownTheList goes to.
constexpr int kEntries = 60;
// The longest Within waits for a change to show; it returns as soon as the condition holds.
constexpr std::chrono::seconds kWithin{5};

// Counts back in whole store seconds: HoursAgo(2) is now less 7200. The LL keeps the product in 64
// bits.
vcl::TDateTime HoursAgo(int hours) {
  return server::FromStoreSeconds(server::ToStoreSeconds(vcl::Now()) - hours * 3600LL);
}

server::SeedData Seed() {
  server::SeedData data;
  data.regions = {{"01", "甲市"}, {"02", "乙市"}};
  data.operators = {{"8001", "李四", "01", ""}, {"9001", "张三", "01", ""}};
  data.subscribers = {{"13800000001", "01"}};
  data.profiles = {{"13800000001", "王小鱼", "金卡", "女", "全球通", "东县"}};
  // The newest first: id 1 an hour ago, id 60 sixty hours ago, none replied.
  for (int id = 1; id <= kEntries; ++id) {
    // The id doubles as the age in hours, so each entry has its own time and a lower id is a newer
    // entry.
    data.entries.push_back({id, HoursAgo(id), "13800000001", "小鱼" + std::to_string(id),
                            "留言" + std::to_string(id), std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt});
  }
  return data;
}

class LiveDeskStores : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
    store_->Create(Seed());
    // The worker the session names itself, and then the login on the
    // session's own thread.
    const std::optional<std::string> worker = store_->LogIn("8001").workerNo;
    // The lambda runs on the seat's thread, so the store connection is opened there and not on the
    // test's thread. It reaches store_ through this, so store_ has to outlive the seat.
    seat_ = std::make_unique<server::SessionThread>(
        [this](server::StoreThread&) { return store_->LogIn("8001").store; }, worker);
    session_ = std::make_unique<workstation::ServerSession>(*seat_);
    // Stands in for the operator: each question is recorded in asked_ and takes the next scripted
    // answer from the front of answers_.
    session_->SetAnswerer([this](OperatorDialog kind, const QString& message) {
      asked_.emplace_back(kind, message);
      // A question no test scripted fails the test but is still answered No, as front() on an
      // empty deque is undefined.
      if (answers_.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << message.toStdString();
        return false;
      }
      const bool answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    // Installed before the window is created, since the window runs its first query while opening.
    // Only a plain pointer is handed over, so TearDown has to replace it before session_ is
    // destroyed.
    zeb::InstallHostSession(session_.get());

    // Kept as a member because the colleague's server works on the store this login holds.
    theirs_ = store_->LogIn("9001");
    colleague_ = std::make_unique<server::FeedbackServer>(*theirs_.store, theirs_.workerNo);
    // The range 2000 to 2100 takes in every seeded entry, whatever the day the test runs.
    colleague_->OpenByServerFlag("USER_IDEA_QUERY",
                                 "0~~2000-01-01 00:00:00~2100-12-31 23:59:59~0~0~~0~00~9001~9001");

    window_ = vcl::CreateMdiChild<TfrmUserIdea>(host_.mainWindow.get());
    useridea::frmUserIdea = window_;
    live_ = window_->findChild<LiveList*>("liveList");
    ASSERT_NE(live_, nullptr);
    // The tests count from a full list, so the window's default query has to bring in even the
    // entry sixty hours old.
    ASSERT_EQ(window_->cdsWebFaq.RecordCount(), kEntries);
    host_.mainWindow->resize(1024, 700);
    QTest::qWait(50);
  }
  void TearDown() override {
    // The window goes first, while the session it works with is still installed. The members
    // follow in reverse order of declaration: the servers before the stores they use, store_ last.
    delete window_;
    useridea::frmUserIdea = nullptr;
    zeb::InstallHostSession(&host_.session);
    EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
    // An answer left over means a question the test expected was never asked.
    EXPECT_TRUE(answers_.empty());
  }

  // The grid's row of entry `id`; the list holds it from its query.
  int RowOf(std::int64_t id) {
    // Rows count from 0 but SetRecNo counts from 1, so the tests pass RowOf(id) + 1 to make an
    // entry current.
    vcl::TClientDataSet& list = window_->cdsWebFaq;
    const std::size_t field =
        list.FieldByName(protocol::Name(protocol::feedback_list::kId)).Index();
    for (int row = 0; row < list.RecordCount(); ++row) {
      if (list.DisplayText(row, field) == std::to_string(id)) return row;
    }
    ADD_FAILURE() << "entry " << id << " is not listed";
    return -1;
  }
  QString WaitingShown() { return window_->findChild<QLabel*>("lblWaiting")->text(); }
  std::string CurrentId() {
    // The id identifies the current entry even when a reload has moved it to another row.
    return window_->cdsWebFaq.FieldByName(protocol::Name(protocol::feedback_list::kId)).AsString();
  }
  static bool Within(const std::function<bool()>& shown) {
    const auto until = std::chrono::steady_clock::now() + kWithin;
    while (!shown()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // qWait keeps the event loop running between looks, so the window can take in the store's
      // changes; a plain sleep would hold them up.
      QTest::qWait(20);
    }
    return true;
  }
  // Deep in the list, scrolled: where the operator works.
  void WorkDownTheList() {
    // The row is set before the scroll, because making a row current may itself scroll the grid.
    // The values to compare are read last, once both have settled.
    window_->cdsWebFaq.SetRecNo(40);
    QTest::qWait(20);
    QScrollBar* scroll = Child<vcl::TDBGrid>(*window_, "teDbgWebFaq")->verticalScrollBar();
    // With a maximum above 2, half of it is neither end: 3 gives 1. A jump to the top or the
    // bottom would therefore be noticed.
    ASSERT_GT(scroll->maximum(), 2);
    scroll->setValue(scroll->maximum() / 2);
    recNo_ = window_->cdsWebFaq.RecNo();
    scrolled_ = scroll->value();
  }
  // Compares with what WorkDownTheList stored, so that has to run first.
  void ExpectRowAndScrollKept() {
    EXPECT_EQ(window_->cdsWebFaq.RecNo(), recNo_);
    EXPECT_EQ(Child<vcl::TDBGrid>(*window_, "teDbgWebFaq")->verticalScrollBar()->value(),
              scrolled_);
  }
  std::vector<std::string> ClaimsSeenByColleague(std::int64_t id) {
    // Looking means claiming: the colleague opens a claim on the entry and the reply lists the
    // other holders, the worker number in column 0. The colleague's own claim is not among them.
    const vcl::DataPacketPtr claims =
        colleague_->OpenByServerFlag("USER_IDEA_CLAIM", std::to_string(id) + "~9001~0").AsPacket();
    std::vector<std::string> holders;
    for (std::size_t row = 0; row < claims->RowCount(); ++row) {
      holders.emplace_back(claims->Text(row, 0));
    }
    // Withdraws the claim just made for looking, and with it one the colleague already held on
    // this entry.
    colleague_->UpdateByServerFlag("USER_IDEA_CLAIM_END", std::to_string(id) + "~9001");
    return holders;
  }
  // Presses reply; `drive` runs in the dialog.
  void Reply(const std::function<void(TfrmAnsw&)>& drive) {
    bool opened = false;
    OnNextModal([&](QDialog* dialog) {
      // Set inside the dialog, so a reply button that opens nothing fails the test below.
      opened = true;
      drive(*qobject_cast<TfrmAnsw*>(dialog));
      // The click on the reply button returns only when the dialog has closed, so one that `drive`
      // left open is rejected here.
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window_, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
  }

  // Declared first and so destroyed last, after every session and connection made from it.
  std::unique_ptr<StoreUnderTest> store_ = server_test::MakeStoreUnderTest();
  testing_host::TestHost host_;
  std::unique_ptr<server::SessionThread> seat_;
  StoreUnderTest::Login theirs_;
  std::unique_ptr<server::FeedbackServer> colleague_;
  std::unique_ptr<workstation::ServerSession> session_;
  // Scripted answers, used from the front; true is Yes.
  std::deque<bool> answers_;
  std::vector<std::pair<OperatorDialog, QString>> asked_;
  TfrmUserIdea* window_ = nullptr;
  LiveList* live_ = nullptr;
  // The current record and scroll position noted by WorkDownTheList.
  int recNo_ = 0, scrolled_ = 0;
};

TEST_F(LiveDeskStores, AColleaguesClaimIsShownAndNoSendsNothing) {
  WorkDownTheList();
  const int row = RowOf(5);
  colleague_->OpenByServerFlag("USER_IDEA_CLAIM", "5~9001~0");
  ASSERT_TRUE(Within([&] { return live_->RowNote(row) == "张三（9001）回复中"; }));
  EXPECT_TRUE(live_->RowTip(row).startsWith("张三（工号 9001）正在回复"))
      << live_->RowTip(row).toStdString();
  ExpectRowAndScrollKept();

  // Replying to it asks first, No by default; No opens nothing and claims
  // nothing (the watchdog fails the test for a dialog).
  window_->cdsWebFaq.SetRecNo(row + 1);
  answers_ = {false};
  // Clicked directly and not through Reply, which expects the dialog to open.
  Child<QPushButton>(*window_, "teBtnAnsw")->click();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].first, OperatorDialog::CautiousQuestion);
  EXPECT_EQ(asked_[0].second,
            QStringLiteral("张三（9001）正在回复这条留言（刚刚开始），仍要回复吗?"));
  // Lists holders other than 9001, so empty means 8001 took no claim.
  EXPECT_TRUE(ClaimsSeenByColleague(5).empty());
}

TEST_F(LiveDeskStores, AClaimNotRenewedLapsesAndBlocksNobody) {
  const int row = RowOf(7);
  colleague_->OpenByServerFlag("USER_IDEA_CLAIM", "7~9001~0");
  // Waits for the note to appear first; otherwise the wait for an empty note below would pass
  // before the claim had ever been shown.
  ASSERT_TRUE(Within([&] { return !live_->RowNote(row).isEmpty(); }));
  // The colleague's workstation stops: no renewal for the claim's lifetime.
  store_->AgeClaims(protocol::kClaimSeconds + 1);
  ASSERT_TRUE(Within([&] { return live_->RowNote(row).isEmpty(); }));

  window_->cdsWebFaq.SetRecNo(row + 1);
  std::vector<std::string> whileOpen;
  Reply([&](TfrmAnsw& dialog) {
    // Read while the dialog is open, as the operator's claim lasts only that long.
    whileOpen = ClaimsSeenByColleague(7);
    Child<QPushButton>(dialog, "TeThemeButton1")->click();
  });
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(whileOpen, std::vector<std::string>{"8001"});
  EXPECT_TRUE(ClaimsSeenByColleague(7).empty());  // ended when the dialog closed
}

TEST_F(LiveDeskStores, AColleaguesReplyAndDeleteAreShownWithoutAQuery) {
  WorkDownTheList();
  const int replied = RowOf(3), deleted = RowOf(4);
  EXPECT_EQ(Child<QLabel>(*window_, "lblRecc")->text(), QStringLiteral("用户心语共60条"));
  EXPECT_EQ(WaitingShown(), QStringLiteral("，待回复60条"));
  colleague_->UpdateByServerFlag("USER_IDEA_UPDATE", "张三的回复~01~9001~3");
  colleague_->UpdateByServerFlag("USER_IDEA_DELETE", "4");
  // The delete was sent after the reply, so once it shows, the reply's note is expected to be
  // there too.
  ASSERT_TRUE(Within([&] { return live_->RowGone(deleted); }));
  EXPECT_EQ(live_->RowNote(replied), QStringLiteral("张三（9001）已回复"));
  EXPECT_EQ(live_->RowNote(deleted), QStringLiteral("已被 张三（9001）删除"));
  EXPECT_FALSE(live_->RowGone(replied));
  // Still listed: greyed, not taken away under the operator's hands.
  EXPECT_EQ(window_->cdsWebFaq.RecordCount(), kEntries);
  EXPECT_EQ(Child<QLabel>(*window_, "lblRecc")->text(), QStringLiteral("用户心语共60条"));
  // 60 less the one replied and the one deleted, although the total above still counts the deleted
  // row.
  EXPECT_EQ(WaitingShown(), QStringLiteral("，待回复58条"));
  ExpectRowAndScrollKept();
}

TEST_F(LiveDeskStores, NewEntriesAreAnnouncedAndOneKeyBringsThemIn) {
  // Not the first row, so newer entries loaded above it would change its number; the id is
  // compared after the reload.
  window_->cdsWebFaq.SetRecNo(10);
  const std::string current = CurrentId();
  auto* announced = window_->findChild<QLabel*>("lblNewEntries");
  ASSERT_NE(announced, nullptr);
  // isHidden asks about the label itself, whether or not the window around it is on screen.
  EXPECT_FALSE(!announced->isHidden());
  for (int id = 101; id <= 103; ++id) store_->AddEntry(id, HoursAgo(0), "13800000001");
  ASSERT_TRUE(Within([&] { return !announced->isHidden(); }));
  EXPECT_EQ(announced->text(), QStringLiteral("3 条新留言，按 F5 载入"));
  EXPECT_EQ(window_->cdsWebFaq.RecordCount(), kEntries);

  host_.mainWindow->show();
  host_.mainWindow->activateWindow();
  // Keyboard focus needs an active window, so the key is sent only after the window has become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.mainWindow.get()));
  Child<vcl::TDBGrid>(*window_, "teDbgWebFaq")->setFocus();
  QTest::keyClick(Child<vcl::TDBGrid>(*window_, "teDbgWebFaq"), Qt::Key_F5);
  EXPECT_EQ(window_->cdsWebFaq.RecordCount(), kEntries + 3);
  EXPECT_EQ(CurrentId(), current);
  EXPECT_FALSE(!announced->isHidden());
  EXPECT_EQ(Child<QLabel>(*window_, "lblRecc")->text(), QStringLiteral("用户心语共63条"));
  EXPECT_EQ(WaitingShown(), QStringLiteral("，待回复63条"));
}

TEST_F(LiveDeskStores, TheOperatorsOwnSavedReplyShowsAsSaved) {
  const int row = RowOf(2);
  window_->cdsWebFaq.SetRecNo(row + 1);
  answers_ = {true};  // the publishing region
  Reply([](TfrmAnsw& dialog) { Child<QPushButton>(dialog, "teBtnQuery")->click(); });
  EXPECT_EQ(live_->RowNote(row), QStringLiteral("已保存"));
  EXPECT_EQ(Child<QLabel>(*window_, "lblRecc")->text(), QStringLiteral("用户心语共60条"));
  // 60 less the one just replied to, with no wait: the window counts its own save at once.
  EXPECT_EQ(WaitingShown(), QStringLiteral("，待回复59条"));
  // Its own change comes back from the store as saved too.
  QTest::qWait(2 * workstation::ServerSession::kChangePollMs);
  // After two poll periods the note must still be the operator's own, not one in the form used for
  // a colleague, such as "张三（9001）已回复".
  EXPECT_EQ(live_->RowNote(row), QStringLiteral("已保存"));
}

}  // namespace
