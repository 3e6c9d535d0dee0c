// The live desk in the feedback window over the recording host: what it
// sends and asks for a host that offers it, and that a host offering nothing
// gets exactly the requests it always got.
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>
#include <utility>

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

// An entry as kChangesFlag's answer tells it now.
struct News {
  std::string state;  // one of changed_entries' kState... texts
  std::string by{}, byName{}, answ{};
  std::string claimBy{}, claimName{};
};

// kChangesFlag's answer telling these entries (by id); `named` false is a
// server from before the replier's name, which sends no column for it.
vcl::Variant Changes(const std::vector<std::pair<std::string, News>>& entries, bool named = true) {
  namespace changed = protocol::changed_entries;
  std::vector<vcl::ColumnDef> columns = protocol::PacketColumns<vcl::ColumnDef>(changed::kColumns);
  if (!named) columns.pop_back();
  vcl::DataPacketBuilder packet(std::move(columns));
  for (const auto& [id, news] : entries) {
    packet.AddNumber(std::stod(id)).AddText(news.state).AddText(news.by).AddText(news.answ);
    packet.AddText(news.claimBy).AddText(news.claimName);
    packet.AddNumber(news.claimBy.empty() ? 0 : 5).AddNumber(news.claimBy.empty() ? 0 : 25);
    if (named) packet.AddText(news.byName);
    packet.EndRow();
  }
  return vcl::Variant::Array(
      {vcl::Variant("1"), vcl::Variant(std::int64_t{0}), vcl::Variant(packet.Build())});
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
  // The store changed, and the window asked what and heard `answer`.
  void Tell(const vcl::Variant& answer) {
    host.session.AnswerOpen("USER_IDEA_CHANGES", answer);
    const std::size_t asked = ParametersOf("USER_IDEA_CHANGES").size();
    ASSERT_NE(host.session.storeListener, nullptr);
    host.session.storeListener->StoreChanged();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ParametersOf("USER_IDEA_CHANGES").size() > asked; }, 5000));
  }
  // The grid's row of entry `id`.
  int RowOf(const std::string& id) const {
    vcl::TClientDataSet& list = window->cdsWebFaq;
    const std::size_t field =
        list.FieldByName(protocol::Name(protocol::feedback_list::kId)).Index();
    for (int row = 0; row < list.RecordCount(); ++row) {
      if (list.DisplayText(row, field) == id) return row;
    }
    ADD_FAILURE() << "entry " << id << " is not listed";
    return -1;
  }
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
            "张三（9001）正在回复这条留言（1 分钟前开始），仍要回复吗?");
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

// What a colleague does to the entry of the open reply dialog is said at
// once in the dialog's own line, naming them, while the operator's typed
// reply, its cursor and the focus stay as they were.
TEST_F(LiveDeskWindow, AColleaguesChangeOfTheOpenEntryIsToldInTheDialog) {
  host.session.offers = kLiveDesk;
  // Listed with a reply of 9002's, which news of a claim brings again.
  entries[0].answ = "旧回复";
  entries[0].cityid = "01";
  entries[0].staffno = "9002";
  const News claimed{"waiting", "", "", "", "9001", "张三"};
  const struct {
    const char* what;
    std::vector<News> news;  // told in turn, each the answer to a question of its own
    bool named;
    std::string note;  // empty: the line hidden
  } cases[] = {
      {"a colleague replies",
       {{"replied", "9001", "张三", "张三的回复"}},
       true,
       "张三（9001）刚刚回复了这条留言"},
      {"a colleague deletes",
       {{"deleted", "9001", "张三"}},
       true,
       "张三（9001）刚刚删除了这条留言"},
      {"a colleague claims", {claimed}, true, "张三（9001）正在回复这条留言"},
      {"their claim ends", {claimed, {"waiting"}}, true, ""},
      {"a claim brings the listed reply again",
       {{"replied", "9002", "王五", "旧回复", "9001", "张三"}},
       true,
       "张三（9001）正在回复这条留言"},
      {"a server without names",
       {{"replied", "9001", "", "张三的回复"}},
       false,
       "工号 9001 刚刚回复了这条留言"},
      {"the operator's own save", {{"replied", "8001", "李四", "我的回复"}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete useridea::frmUserIdea;
    useridea::frmUserIdea = nullptr;
    Open();
    const std::string id = CurrentId();
    EXPECT_TRUE(Reply([&](TfrmAnsw& d) {
      auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("teDbMemAnsw"));
      auto* note = d.findChild<QLabel*>(QStringLiteral("lblDeskNote"));
      ASSERT_NE(note, nullptr);
      EXPECT_TRUE(note->isHidden());
      QTest::keyClicks(memo, " typed");
      const QString typed = memo->toPlainText();
      const int cursor = memo->textCursor().position();
      EXPECT_EQ(d.focusWidget(), memo);
      for (const News& news : c.news) Tell(Changes({{id, news}}, c.named));
      EXPECT_EQ(note->isHidden(), c.note.empty()) << note->text().toStdString();
      if (!c.note.empty()) {
        EXPECT_EQ(note->text().toStdString(), c.note);
      }
      EXPECT_EQ(memo->toPlainText(), typed);
      EXPECT_TRUE(typed.endsWith(" typed"));
      EXPECT_EQ(memo->textCursor().position(), cursor);
      EXPECT_EQ(d.focusWidget(), memo);
      Cancel(d);
    }));
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  }
}

// The list's marks name the colleague with their number, and the grid
// shows each whole, within the feedback window filling a host of 800×600.
TEST_F(LiveDeskWindow, MarksNameTheColleagueAndAreShownWhole) {
  host.session.offers = kLiveDesk;
  entries = testing_host::SampleEntries(5);
  const struct {
    const char* id;
    News news;
    std::string mark;
  } marks[] = {
      {"101", {"replied", "9001", "张三", "张三的回复"}, "张三（9001）已回复"},
      {"102", {"deleted", "9001", "张三"}, "已被 张三（9001）删除"},
      {"103", {"waiting", "", "", "", "9001", "张三"}, "张三（9001）回复中"},
      {"104", {"deleted", "9004", "欧阳小明"}, "已被 欧阳小明（9004）删除"},
      {"105", {"replied", "9003", "", "回复"}, "工号 9003 已回复"},  // a name the store has not
  };
  host.mainWindow->resize(800, 600);
  Open();
  window->showMaximized();
  host.mainWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.mainWindow.get()));
  std::vector<std::pair<std::string, News>> news;
  for (const auto& m : marks) news.emplace_back(m.id, m.news);
  Tell(Changes(news));

  auto* grid = Child<vcl::TDBGrid>(*window, "teDbgWebFaq");
  const auto& columns = grid->Model()->Columns();
  const auto staffNo =
      std::find_if(columns.begin(), columns.end(), [](const vcl::TGridColumn& column) {
        return column.fieldName ==
               QString::fromUtf8(protocol::Name(protocol::feedback_list::kStaffNo));
      });
  ASSERT_NE(staffNo, columns.end());
  const int column = static_cast<int>(staffNo - columns.begin());
  // A cell's text as the grid's style lays it out: the grid line takes the
  // cell's last pixel, and the text keeps a margin on either side.
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  const int room = grid->columnWidth(column) - 1 - 2 * margin;
  for (const auto& m : marks) {
    SCOPED_TRACE(m.id);
    const QString note = Live().RowNote(RowOf(m.id));
    EXPECT_EQ(note.toStdString(), m.mark);
    EXPECT_EQ(grid->fontMetrics().elidedText(note, Qt::ElideRight, room), note)
        << "in " << room << " pixels";
  }
  // Nor are they scrolled out of sight.
  EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
}

}  // namespace
