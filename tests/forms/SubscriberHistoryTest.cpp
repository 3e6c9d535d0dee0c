// The subscriber beside the message: with the offers, 用户资料 fills the
// customer view with the profile and the number's other messages, a pick
// jumps to one in the list, the reply dialog counts the earlier ones and
// Ctrl+H shows the entry's replies; without them nothing new is sent or shown.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "platform/data/DataPacket.h"
#include "platform/data/DateTime.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using testing_host::Child;
using testing_host::Request;

// Shared by entries 101, 103 and 105, and the parameter expected in the request for a number's
// messages.
constexpr const char* kNumber = "13900000009";

// A reply longer than any column shows.
QString LongReply() {
  return QStringLiteral("您反映的问题已转交网络部门处理，").repeated(12) + QStringLiteral("完。");
}

class SubscriberHistoryTest : public FeedbackWindowTest {
 protected:
  SubscriberHistoryTest() {
    entries = testing_host::SampleEntries(5);
    for (const int i : {0, 2, 4}) entries[static_cast<std::size_t>(i)].callerno = kNumber;
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    // Newest first, as the server answers: 105, 103, 101, and 99 that the
    // list does not hold (outside its dates).
    host.session.AnswerOpen("USER_IDEA_CALLER_MESSAGES", [](const std::string&) {
      vcl::DataPacketBuilder b(
          protocol::PacketColumns<vcl::ColumnDef>(protocol::caller_messages::kColumns));
      const auto at = [](int day) { return vcl::TDateTime::FromParts(2026, 12, day, 10, 0); };
      b.AddNumber(105).AddDateTime(at(6)).AddText("留言5").AddText("已处理").AddText("8002");
      b.AddDateTime(at(7)).EndRow();
      b.AddNumber(103).AddDateTime(at(4)).AddText("留言3").AddNull().AddNull().AddNull().EndRow();
      b.AddNumber(101).AddDateTime(at(2)).AddText("留言1").AddNull().AddNull().AddNull().EndRow();
      b.AddNumber(99).AddDateTime(vcl::TDateTime::FromParts(2025, 1, 1)).AddText("旧留言");
      b.AddNull().AddNull().AddNull().EndRow();
      return vcl::Variant(b.Build());
    });
    host.session.AnswerOpen("USER_IDEA_REPLY_HISTORY", [](const std::string&) {
      vcl::DataPacketBuilder b(
          protocol::PacketColumns<vcl::ColumnDef>(protocol::reply_history::kColumns));
      b.AddText("初稿").AddText("01").AddText("8001");
      b.AddDateTime(vcl::TDateTime::FromParts(2026, 12, 5, 9, 0)).EndRow();
      b.AddText("终稿").AddText("05").AddText("8003");
      b.AddDateTime(vcl::TDateTime::FromParts(2026, 12, 5, 9, 30)).EndRow();
      b.AddText(LongReply().toStdString()).AddText("77").AddText("8002");
      b.AddDateTime(vcl::TDateTime::FromParts(2026, 12, 6, 8, 0)).EndRow();
      return vcl::Variant(b.Build());
    });
  }

  TfrmUserIdea& OpenActive(std::uint32_t offers) {
    // Set before the window opens, because the Ctrl+H action is expected to exist, or not, as soon
    // as it is open.
    host.session.offers = offers;
    TfrmUserIdea& w = Open();
    host.mainWindow->show();
    // Qt delivers keyboard shortcuts only in the active window, so Ctrl+H would do nothing without
    // this and the wait below.
    QApplication::setActiveWindow(host.mainWindow.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(host.mainWindow.get()));
    return w;
  }

  void Select(const std::string& id) {
    ASSERT_TRUE(window->cdsWebFaq.Locate("id", id));
    // Drops the requests made by opening and locating, so a test can compare the whole log with
    // what its own action sent.
    host.session.ClearLog();
  }

  // Replies to the current entry and cancels; what the dialog said of earlier messages.
  QString EarlierShownInReply() {
    QString shown = QStringLiteral("<none>");
    testing_host::OnNextModal([&](QDialog* dialog) {
      if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblEarlierMessages"))) {
        shown = label->text();
      }
      dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    return shown;
  }

  // Looks the action up by object name among those of the list's popup menu; null means that the
  // window did not add it.
  QAction* HistoryAction() const {
    for (QAction* action : window->pmWebFaq->actions()) {
      if (action->objectName() == QStringLiteral("pmiReplyHistory")) return action;
    }
    return nullptr;
  }

  std::vector<std::string> Flags(const std::string& operation) const {
    std::vector<std::string> flags;
    for (const Request& r : host.session.RequestsOf(operation)) flags.push_back(r.flag);
    return flags;
  }
};

TEST_F(SubscriberHistoryTest, WithNothingOfferedTheWindowSendsAndShowsNothingNew) {
  TfrmUserIdea& w = OpenActive(protocol::kOffersNothing);
  Select("103");
  Child<QAction>(w, "pmiUserInfo")->trigger();
  EXPECT_EQ(host.session.requests,
            (std::vector<Request>{{"SetCommonInfoField", "AcceptPhone", ""}}));
  EXPECT_FALSE(host.session.commonInfoChosen) << "nobody asked to be told";

  host.session.ClearLog();
  EXPECT_EQ(EarlierShownInReply(), QStringLiteral("<none>"));
  EXPECT_EQ(Flags("OpenByServerFlag"), std::vector<std::string>{});
  EXPECT_EQ(host.session.requests.size(), 1u) << "the profile lookup only";

  host.session.ClearLog();
  EXPECT_EQ(HistoryAction(), nullptr);
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(host.session.requests.empty());
  EXPECT_EQ(w.findChild<QDialog*>(QStringLiteral("dlgReplyHistory")), nullptr);
}

TEST_F(SubscriberHistoryTest, UserInfoFillsTheCustomerViewAndAPickJumpsToTheEntry) {
  TfrmUserIdea& w = OpenActive(protocol::kOfferSubscriberMessages);
  Select("103");
  Child<QAction>(w, "pmiUserInfo")->trigger();
  std::vector<std::string> fields;
  for (const Request& r : host.session.RequestsOf("SetCommonInfoField")) fields.push_back(r.flag);
  EXPECT_EQ(fields,
            (std::vector<std::string>{"AcceptPhone", "客户姓名", "性别", "客户级别", "品牌",
                                      "所属县市", "归属地市", "留言 2026-12-06 10:00:00 #105",
                                      "留言 2026-12-02 10:00:00 #101", "留言 2025-01-01 #99"}))
      << "the profile, then every other message, newest first";
  ASSERT_EQ(host.session.requests.front().operation, "NewCommonInfo");
  EXPECT_EQ(host.session.RequestsOf("OpenByServerFlag"),
            (std::vector<Request>{{"OpenByServerFlag", "USER_IDEA_CALLER_MESSAGES", kNumber}}));
  EXPECT_EQ(QString::fromStdU16String(host.session.commonInfo["客户姓名"]), QStringLiteral("张三"));
  EXPECT_EQ(QString::fromStdU16String(host.session.commonInfo["留言 2026-12-06 10:00:00 #105"]),
            QStringLiteral("留言5 ｜ 回复（8002，2026-12-07 10:00:00）：已处理"));
  EXPECT_EQ(QString::fromStdU16String(host.session.commonInfo["留言 2026-12-02 10:00:00 #101"]),
            QStringLiteral("留言1 ｜ 未回复"));

  ASSERT_TRUE(host.session.commonInfoChosen);
  host.session.ClearLog();
  host.session.commonInfoChosen("留言 2026-12-06 10:00:00 #105");
  EXPECT_EQ(CurrentId(), "105");
  EXPECT_EQ(Child<vcl::TDBGrid>(w, "teDbgWebFaq")->currentIndex().row(), w.cdsWebFaq.RecNo() - 1);
  host.session.commonInfoChosen("留言 2025-01-01 #99");
  EXPECT_EQ(CurrentId(), "105") << "not in the list: the list stays where it is";
  host.session.commonInfoChosen("客户姓名");
  EXPECT_EQ(CurrentId(), "105");
  EXPECT_TRUE(host.session.requests.empty()) << "a jump sends nothing";

  // The window's end tells the host to tell nobody.
  delete window;
  useridea::frmUserIdea = nullptr;
  window = nullptr;
  EXPECT_FALSE(host.session.commonInfoChosen);
}

// Only messages older than the entry count, including 99, which the list does not hold: 105 has
// 103, 101 and 99 before it, giving 3, while 101 has only 99, giving 1. Each opening of the dialog
// asks for the messages once.
TEST_F(SubscriberHistoryTest, ReplyDialogCountsTheNumbersEarlierMessages) {
  OpenActive(protocol::kOfferSubscriberMessages);
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {
      {"105", "该号码此前留言3条"}, {"103", "该号码此前留言2条"}, {"101", "该号码此前留言1条"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Select(c.id);
    EXPECT_EQ(EarlierShownInReply(), QString::fromUtf8(c.shown));
    EXPECT_EQ(Flags("OpenByServerFlag"), std::vector<std::string>{"USER_IDEA_CALLER_MESSAGES"});
  }
}

// Each reply with its time, worker and region by name (its code where the
// list's regions do not hold it); the one the cursor is on, the newest at
// first, is shown whole below, and the keyboard moves through them all.
TEST_F(SubscriberHistoryTest, CtrlHShowsEveryReplyOfTheEntryWithWhoWhenAndWhere) {
  TfrmUserIdea& w = OpenActive(protocol::kOfferReplyHistory);
  ASSERT_NE(HistoryAction(), nullptr);
  Select("103");
  QTest::keyClick(Child<vcl::TDBGrid>(w, "teDbgWebFaq"), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(host.session.requests,
            (std::vector<Request>{{"OpenByServerFlag", "USER_IDEA_REPLY_HISTORY", "103"}}));
  auto* shown = w.findChild<QDialog*>(QStringLiteral("dlgReplyHistory"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_TRUE(shown->windowTitle().contains(QStringLiteral("记录编号 103")));
  auto* table = Child<QTableWidget>(*shown, "tblReplyHistory");
  ASSERT_EQ(table->rowCount(), 3);
  const char* const cells[3][4] = {{"2026-12-05 09:00:00", "8001", "地区01", "初稿"},
                                   {"2026-12-05 09:30:00", "8003", "地区05", "终稿"},
                                   {"2026-12-06 08:00:00", "8002", "77", nullptr}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (cells[row][column] == nullptr) continue;
      EXPECT_EQ(table->item(row, column)->text().toStdString(), cells[row][column])
          << row << "," << column;
    }
  }

  const auto* whole = Child<QPlainTextEdit>(*shown, "memReplyHistoryText");
  EXPECT_EQ(shown->focusWidget(), table);
  EXPECT_EQ(table->currentRow(), 2);
  EXPECT_EQ(whole->toPlainText(), LongReply());
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(whole->toPlainText(), QStringLiteral("终稿"));
  QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(whole->toPlainText(), QStringLiteral("初稿"));
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_EQ(shown->focusWidget(), whole);
  QTest::keyClick(shown->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(shown->focusWidget(), Child<QPushButton>(*shown, "btnCloseReplyHistory"));
  EXPECT_TRUE(shown->grab().save(QStringLiteral("reply-history.png")));
  Child<QPushButton>(*shown, "btnCloseReplyHistory")->click();
  EXPECT_FALSE(shown->isVisible());
}

}  // namespace
