// The live desk in the feedback window over the recording host: what it
// sends and asks for a host that offers it, and that a host offering nothing
// gets exactly the requests it always got.
#include <QPushButton>
#include <QTest>
#include <functional>

#include "forms/LiveList.h"
#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "protocol/LiveProtocol.h"
#include "protocol/Offers.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using testing_host::Child;
using testing_host::OnNextModal;

// The window's actions, each from a freshly opened window.
enum class Action { Open, Query, ReplySaved, ReplyCancelled, Delete, CustomerInfo, WorkOrder };
constexpr std::uint32_t kLiveDesk = protocol::kOfferPresence | protocol::kOfferStoreChanges;

// kClaimFlag's answer: the other operators' claims, as (worker, name, seconds).
vcl::Variant Claims(std::vector<std::tuple<std::string, std::string, double>> claims) {
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::live_claims::kColumns));
  for (const auto& [worker, name, held] : claims) {
    packet.AddText(worker).AddText(name).AddNumber(held);
    packet.EndRow();
  }
  return {packet.Build()};
}

class LiveDeskWindow : public FeedbackWindowTest {
 protected:
  LiveDeskWindow() {
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    host.session.AnswerOpen("USER_IDEA_CLAIM", Claims({}));
  }

  // Presses reply on the current row; `drive` runs in the dialog, if it opens.
  bool Reply(const std::function<void(TfrmAnsw&)>& drive) {
    bool opened = false;
    OnNextModal([&](QDialog* dialog) {
      opened = true;
      drive(*qobject_cast<TfrmAnsw*>(dialog));
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    return opened;
  }
  LiveList& Live() const { return *window->findChild<LiveList*>(QStringLiteral("liveList")); }
  static void Save(TfrmAnsw& d) { Child<QPushButton>(d, "teBtnQuery")->click(); }
  static void Cancel(TfrmAnsw& d) { Child<QPushButton>(d, "TeThemeButton1")->click(); }

  void Act(Action action) {
    switch (action) {
      case Action::Open:
        break;
      case Action::Query:
        Child<QPushButton>(*window, "teBtnQuery")->click();
        break;
      case Action::ReplySaved:
        host.session.questionAnswers = {true};
        EXPECT_TRUE(Reply(Save));
        break;
      case Action::ReplyCancelled:
        EXPECT_TRUE(Reply(Cancel));
        break;
      case Action::Delete:
        host.session.questionAnswers = {true};
        Child<QPushButton>(*window, "teBtnDel")->click();
        break;
      case Action::CustomerInfo:
        Child<QAction>(*window, "pmiUserInfo")->trigger();
        break;
      case Action::WorkOrder:
        Child<QAction>(*window, "pmiGenAppeal")->trigger();
        break;
    }
  }

  // "operation flag" of each request since the log was cleared.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& r : host.session.requests) sent.push_back(r.operation + " " + r.flag);
    return sent;
  }
};

TEST_F(LiveDeskWindow, AHostThatOffersNothingGetsTheRequestsItAlwaysGot) {
  using Requests = std::vector<std::string>;
  const Requests claim = {"OpenByServerFlag USER_IDEA_CLAIM"};
  const Requests endClaim = {"UpdateByServerFlag USER_IDEA_CLAIM_END"};
  const struct {
    const char* what;
    Action action;
    Requests plain;
    Requests before, after;  // what a live desk sends around the plain requests
  } actions[] = {
      {"open the window",
       Action::Open,
       {"OpenByServerFlag USER_IDEA_CITY_QUERY", "OpenByServerFlag USER_IDEA_QUERY"},
       {},
       {}},
      {"query", Action::Query, {"OpenByServerFlag USER_IDEA_QUERY"}, {}, {}},
      // The saved reply ends the claim in the store.
      {"reply and save",
       Action::ReplySaved,
       {"SPShouLi ZEBSC_BOSS/20027", "UpdateByServerFlag USER_IDEA_UPDATE"},
       claim,
       {}},
      {"reply cancelled", Action::ReplyCancelled, {"SPShouLi ZEBSC_BOSS/20027"}, claim, endClaim},
      {"delete",
       Action::Delete,
       {"UpdateByServerFlag USER_IDEA_DELETE", "OpenByServerFlag USER_IDEA_QUERY"},
       {},
       {}},
      {"customer information", Action::CustomerInfo, {"SetCommonInfoField AcceptPhone"}, {}, {}},
      {"work order",
       Action::WorkOrder,
       {"NewCommonInfo ", "SetCommonInfoField AcceptPhone", "CallDll Appeal.dll"},
       {},
       {}},
  };
  for (const std::uint32_t offers : {protocol::kOffersNothing, kLiveDesk}) {
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(action.what) + (offers != 0 ? ", live desk" : ", nothing offered"));
      delete useridea::frmUserIdea;
      useridea::frmUserIdea = nullptr;
      host.session.offers = offers;
      host.session.watchStoreCalls = 0;
      host.session.ClearLog();
      Open();
      if (action.action != Action::Open) host.session.ClearLog();
      Act(action.action);
      Requests expected = action.plain;
      if (offers != 0) {
        expected.insert(expected.begin(), action.before.begin(), action.before.end());
        expected.insert(expected.end(), action.after.begin(), action.after.end());
      }
      EXPECT_EQ(Sent(), expected);
      EXPECT_EQ(host.session.watchStoreCalls, offers != 0 ? 1 : 0);
      EXPECT_TRUE(host.session.questionAnswers.empty());
      EXPECT_TRUE(host.errors.empty()) << host.errors.front();
      host.errors.clear();
      // Nothing new on screen either.
      if (offers == 0) {
        EXPECT_EQ(window->findChild<QWidget*>("lblNewEntries"), nullptr);
        EXPECT_EQ(window->findChild<QWidget*>("lblWaiting"), nullptr);
        EXPECT_EQ(Child<QLabel>(*window, "lblRecc")->text(),
                  QString("用户心语共%1条").arg(window->cdsWebFaq.RecordCount()));
      }
    }
  }
}

TEST_F(LiveDeskWindow, AnEntryAnotherOperatorClaimsAsksFirstAndNoSendsNothingMore) {
  host.session.offers = kLiveDesk;
  host.session.AnswerOpen("USER_IDEA_CLAIM", Claims({{"9001", "张三", 75}}));
  Open();
  const std::string id = CurrentId();
  host.session.ClearLog();
  host.session.dialogOptions.clear();
  host.session.questionAnswers = {false};
  // No dialog opens: the watchdog fails a test for any modal it meets.
  Child<QPushButton>(*window, "teBtnAnsw")->click();
  EXPECT_EQ(host.session.questions.back(),
            "工号 9001 正在回复这条留言（1 分钟前开始），仍要回复吗?");
  EXPECT_EQ(host.session.dialogOptions, std::vector<std::uint32_t>{zeb::kQuesDefaultNo});
  EXPECT_EQ(ParametersOf("USER_IDEA_CLAIM"), std::vector<std::string>{id + "~8001~0"});
  EXPECT_EQ(host.session.requests.size(), 1u);

  // Yes claims it alongside and opens the dialog.
  host.session.ClearLog();
  host.session.questionAnswers = {true};
  EXPECT_TRUE(Reply(Cancel));
  EXPECT_EQ(ParametersOf("USER_IDEA_CLAIM"),
            (std::vector<std::string>{id + "~8001~0", id + "~8001~1"}));
  EXPECT_EQ(ParametersOf("USER_IDEA_CLAIM_END"), std::vector<std::string>{id + "~8001"});
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(LiveDeskWindow, AnOpenDialogRenewsItsClaim) {
  host.session.offers = kLiveDesk;
  Open();
  EXPECT_EQ(LiveList::Intervals{}.renewClaim, std::chrono::seconds(protocol::kClaimRenewSeconds));
  constexpr std::chrono::milliseconds kRenew{300};
  Live().SetIntervals({kRenew, std::chrono::seconds(2)});
  const std::string id = CurrentId();
  host.session.ClearLog();
  EXPECT_TRUE(Reply([&](TfrmAnsw& d) {
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return ParametersOf("USER_IDEA_CLAIM").size() >= 2; }, 5000));
    Cancel(d);
  }));
  // The claim, then its renewals, which claim it anyway.
  const std::vector<std::string> claims = ParametersOf("USER_IDEA_CLAIM");
  ASSERT_GE(claims.size(), 2u);
  EXPECT_EQ(claims[0], id + "~8001~0");
  for (std::size_t i = 1; i < claims.size(); ++i) EXPECT_EQ(claims[i], id + "~8001~1");
  // Closed, it renews no more.
  host.session.ClearLog();
  QTest::qWait(static_cast<int>(kRenew.count()) * 3);
  EXPECT_TRUE(host.session.requests.empty());
}

// A question of what changed that fails (the host busy with the window's
// own request, the store away) is asked again by itself, not only at the
// next change.
TEST_F(LiveDeskWindow, AFailedQuestionOfWhatChangedIsAskedAgain) {
  host.session.offers = kLiveDesk;
  Open();
  ASSERT_NE(host.session.storeListener, nullptr);
  host.session.Fail("USER_IDEA_CHANGES", "上一个数据库请求还没有完成，请等它完成后再试。");
  host.session.ClearLog();
  constexpr std::chrono::milliseconds kRetry{400};
  Live().SetIntervals({std::chrono::seconds(protocol::kClaimRenewSeconds), kRetry});
  host.session.storeListener->StoreChanged();
  QTest::qWait(protocol::kChangesFoldMs + 250);
  ASSERT_EQ(host.session.RequestsOf("OpenByServerFlag").size(), 1u);
  // Asked again once the retry's wait and the fold after it are over.
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return host.session.RequestsOf("OpenByServerFlag").size() == 2u; },
                      static_cast<int>(kRetry.count()) + protocol::kChangesFoldMs + 5000));
  EXPECT_TRUE(host.session.infoMessages.empty()) << "no message for it";
}

}  // namespace
