// What the window does when its host offers drafts, an entry's newest
// version and undoing a delete, and that it does none of it otherwise.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "forms/ModuleReferences.h"
#include "forms/ReplyConflict.h"
#include "forms/UndoDelete.h"
#include "forms/UntAnsw.h"
#include "platform/data/Errors.h"
#include "protocol/DeskRequests.h"
#include "protocol/Offers.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using testing_host::Child;
using testing_host::OnNextModal;
using testing_host::Request;

// Thrown by the scripted host and compared word for word with what is reported, so a refusal must
// reach the operator unchanged.
constexpr const char* kRefusal = "该留言已被工号 8002 于 18:19 回复，请重新查询后再操作";
// Leaves out kOfferDiscardQuestion, which the Escape test adds on its own.
constexpr protocol::Offers kAll =
    protocol::kOfferReplyDrafts | protocol::kOfferNewestVersion | protocol::kOfferUndoDelete;

// Opens the window with chosen offers and drives the reply dialog from inside its modal loop.
// Drafts and requests are then read back from the host session.
class DeskTest : public FeedbackWindowTest {
 protected:
  void OpenOffering(protocol::Offers offers) {
    // Set before Open, because the window decides while opening what to build, such as the undo
    // bar.
    host.session.offers = offers;
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    Open();
  }
  std::string FirstId() const { return "101"; }

  // Opens the reply dialog on the first row; `drive` runs inside it.
  void Reply(const std::function<void(TfrmAnsw&)>& drive) {
    window->cdsWebFaq.SetRecNo(1);
    bool opened = false;
    // The handler must be in place before the click, which blocks until the dialog is closed.
    OnNextModal([&](QDialog* dialog) {
      opened = true;
      auto* answ = qobject_cast<TfrmAnsw*>(dialog);
      ASSERT_NE(answ, nullptr);
      drive(*answ);
      // A drive that leaves the dialog open would keep the modal loop running and the test would
      // never end.
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
  }
  // Sends the characters as the text of key events with no key code, since Chinese characters have
  // none. They land after what the dialog already shows, so typing 甲 gives the greeting followed
  // by 甲.
  static void Type(TfrmAnsw& d, const QString& text) {
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->setFocus();
    for (const QChar c : text) {
      QTest::sendKeyEvent(QTest::KeyAction::Click, Child<vcl::TDBMemo>(d, "teDbMemAnsw"),
                          Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  // Takes the dialog and, inside this fixture, hides the function of the same name that the other
  // tests call with a box.
  static std::string Shown(TfrmAnsw& d) {
    return Child<vcl::TDBMemo>(d, "teDbMemAnsw")->toPlainText().toStdString();
  }
  static void Escape(TfrmAnsw& d) {
    // Sent to the dialog itself and handled before sendEvent returns, so callers can check right
    // away whether it is still visible.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &escape);
  }
  // The first reply sent fails as a reply someone else made first would.
  void RefuseFirstReply() {
    // Shared, because the condition outlives this function. The counter moves only for replies:
    // the first compares 0 with 0 and fails, the second compares 1 with 0 and passes.
    auto count = std::make_shared<int>(0);
    host.session.FailWhen(
        [count](const Request& r) { return r.flag == "USER_IDEA_UPDATE" && (*count)++ == 0; },
        [] { throw vcl::Exception(kRefusal); });
  }
  std::string Greeting() const { return "尊敬的【用户1】：您好，"; }
};

TEST_F(DeskTest, ADraftOutlivesARefusedSaveAFailureARequeryAndACancel) {
  OpenOffering(protocol::kOfferReplyDrafts);
  host.session.Fail("USER_IDEA_UPDATE", kRefusal);
  // Answers the question about the region that is asked when a reply is sent.
  host.session.questionAnswers = {true};
  Reply([&](TfrmAnsw& d) {
    Type(d, "已为您处理");
    // Looked up in the dialog, where this name belongs to the button that sends the reply. The
    // main window has a button of the same name that queries the list.
    Child<QPushButton>(d, "teBtnQuery")->click();
  });
  EXPECT_EQ(host.errors, std::vector<std::string>{kRefusal});
  // The draft is the whole text including the proposed greeting, not just what was typed.
  EXPECT_EQ(host.session.drafts[FirstId()], Greeting() + "已为您处理");

  // The list is queried again: the row shows what the server holds, and
  // the dialog opens on the draft.
  Child<QPushButton>(*window, "teBtnQuery")->click();
  host.session.StopFailing();
  Reply([&](TfrmAnsw& d) {
    EXPECT_EQ(Shown(d), Greeting() + "已为您处理");
    EXPECT_TRUE(d.windowTitle().contains("已恢复未发送的回复"));
    Type(d, "，谢谢");
    Child<QPushButton>(d, "TeThemeButton1")->click();  // cancel keeps it
  });
  EXPECT_EQ(host.session.drafts[FirstId()], Greeting() + "已为您处理，谢谢");
  // Cancelling treats the two copies differently: the row goes back to its empty reply while the
  // draft keeps the longer text.
  EXPECT_EQ(window->cdsWebFaq.FieldByName("answ").AsString(), "") << "the cancel undid the row";

  // Typed back to what the dialog proposes by itself, there is nothing to keep.
  Reply([&](TfrmAnsw& d) {
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->setPlainText(QString::fromStdString(Greeting()));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
  // Uses count, because operator[] would itself create an empty draft.
  EXPECT_EQ(host.session.drafts.count(FirstId()), 0u);
}

TEST_F(DeskTest, EscapesYesThrowsTheDraftAwayAndASentReplyLeavesNone) {
  OpenOffering(protocol::kOfferReplyDrafts | protocol::kOfferDiscardQuestion);
  // Used in order: the first Escape is answered No and the dialog stays, the second Yes and the
  // draft is dropped.
  host.session.questionAnswers = {false, true};
  Reply([&](TfrmAnsw& d) {
    Type(d, "草稿");
    Escape(d);  // No: keeps writing
    EXPECT_TRUE(d.isVisible());
    Escape(d);  // Yes: thrown away
  });
  EXPECT_EQ(host.session.drafts.count(FirstId()), 0u);
  EXPECT_EQ(host.session.questions.size(), 2u);

  // Put straight into the host's store, as if left from an earlier session. The dialog must show
  // it instead of the greeting.
  host.session.drafts[FirstId()] = "上次的草稿";
  host.session.questionAnswers = {true};
  Reply([&](TfrmAnsw& d) {
    EXPECT_EQ(Shown(d), "上次的草稿");
    Child<QPushButton>(d, "teBtnQuery")->click();
  });
  // The parts are the text, the region 02, the operator 8001 and the entry 101, joined by ~.
  EXPECT_EQ(ParametersOf("USER_IDEA_UPDATE").back(), "上次的草稿~02~8001~101");
  EXPECT_EQ(host.session.drafts.count(FirstId()), 0u);
  EXPECT_TRUE(host.errors.empty());
}

// The conflict view: each choice, what goes to the server, what the row and
// the draft become.
TEST_F(DeskTest, TheConflictViewShowsTheirReplyAndDoesWhatIsChosen) {
  // Keeping their reply sends nothing further. Sending theirs, edited, goes out with their region
  // 07, while sending one's own goes out with 02. In both cases the operator is 8001, not the 8002
  // who replied first.
  const struct {
    const char* button;
    const char* edit;     // typed over their reply first; nullptr: left
    const char* sent;     // the second reply sent; nullptr: none
    const char* rowAnsw;  // the row afterwards
  } cases[] = {
      {"btnKeepTheirs", nullptr, nullptr, "对方的回复"},
      {"btnSendTheirs", "对方的回复，补充一句", "对方的回复，补充一句~07~8001~101",
       "对方的回复，补充一句"},
      {"btnSendMine", nullptr, "尊敬的【用户1】：您好，我的回复~02~8001~101",
       "尊敬的【用户1】：您好，我的回复"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts from a new window, and the failure rule of the case before is dropped, so
    // that its own first reply is the one refused.
    delete useridea::frmUserIdea;
    useridea::frmUserIdea = nullptr;
    host.session.StopFailing();
    host.session.ClearLog();
    host.errors.clear();
    OpenOffering(kAll);
    // A copy, so the list still shows the unanswered entry while the host's newest version already
    // has a reply.
    testing_host::Entry theirs = entries[0];
    theirs.answ = "对方的回复";
    theirs.cityid = "07";
    theirs.staffno = "8002";
    host.session.AnswerOpen(std::string(protocol::kNewestEntryFlag),
                            vcl::Variant(testing_host::FeedbackPacket({theirs})));
    RefuseFirstReply();
    host.session.questionAnswers = {true};
    bool shown = false;
    Reply([&](TfrmAnsw& d) {
      Type(d, "我的回复");
      // Registered inside the reply dialog and just before sending. Any earlier, it would have
      // caught the reply dialog instead of the conflict view.
      OnNextModal([&](QDialog* dialog) {
        shown = true;
        auto* view = qobject_cast<TfrmReplyConflict*>(dialog);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->findChild<QPlainTextEdit*>("memTheirs")->toPlainText(), "对方的回复");
        EXPECT_EQ(view->findChild<QPlainTextEdit*>("memMine")->toPlainText().toStdString(),
                  Greeting() + "我的回复");
        EXPECT_TRUE(view->findChild<QLabel*>("lblConflict")->text().contains("8002"));
        if (c.edit != nullptr) {
          view->findChild<QPlainTextEdit*>("memTheirs")->setPlainText(c.edit);
        }
        view->findChild<QPushButton*>(c.button)->click();
      });
      Child<QPushButton>(d, "teBtnQuery")->click();
    });
    EXPECT_TRUE(shown);
    // Once a choice is made, the refusal is not reported as an error as well.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(ParametersOf(std::string(protocol::kNewestEntryFlag)),
              std::vector<std::string>{"101"});
    const std::vector<std::string> updates = ParametersOf("USER_IDEA_UPDATE");
    // The refused reply is counted too, so 1 means nothing more was sent and 2 means the choice
    // went out. The check stops the test before updates[1] could be read out of range.
    ASSERT_EQ(updates.size(), c.sent == nullptr ? 1u : 2u);
    if (c.sent != nullptr) {
      EXPECT_EQ(updates[1], c.sent);
    }
    EXPECT_EQ(window->cdsWebFaq.FieldByName("answ").AsString(), c.rowAnsw);
    // Whatever was chosen, the matter is settled and no draft may come back the next time.
    EXPECT_EQ(host.session.drafts.count(FirstId()), 0u);
  }
}

TEST_F(DeskTest, ConflictViewClosedWithoutAChoiceLeavesTheRefusalAndTheDraft) {
  OpenOffering(kAll);
  testing_host::Entry theirs = entries[0];
  theirs.answ = "对方的回复";
  theirs.staffno = "8002";
  host.session.AnswerOpen(std::string(protocol::kNewestEntryFlag),
                          vcl::Variant(testing_host::FeedbackPacket({theirs})));
  RefuseFirstReply();
  host.session.questionAnswers = {true};
  Reply([&](TfrmAnsw& d) {
    Type(d, "我的");
    // Closing the view chooses nothing, so the refusal is reported like any other error, no second
    // reply is sent and the typed text is kept as a draft.
    OnNextModal([](QDialog* dialog) { dialog->reject(); });
    Child<QPushButton>(d, "teBtnQuery")->click();
  });
  EXPECT_EQ(host.errors, std::vector<std::string>{kRefusal});
  EXPECT_EQ(ParametersOf("USER_IDEA_UPDATE").size(), 1u);
  EXPECT_EQ(host.session.drafts[FirstId()], Greeting() + "我的");
}

TEST_F(DeskTest, OwnDeleteIsUndoneFromTheStatusLineOrTheMenu) {
  OpenOffering(protocol::kOfferUndoDelete);
  auto* bar = window->findChild<UndoDeleteBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(window->pmWebFaq->actions().contains(bar->UndoAction())) << "in the context menu";
  const testing_host::Entry deleted = entries[0];
  // Plays the server: the undo puts the entry back at the front, so row 1 is 101 again for the
  // second round.
  host.session.onUpdate = [this, deleted](const std::string& flag, const std::string& id) {
    if (flag == "USER_IDEA_DELETE") std::erase_if(entries, [&](auto& e) { return e.id == 101; });
    if (flag == std::string(protocol::kUndoDeleteFlag) && id == "101")
      entries.insert(entries.begin(), deleted);
  };
  for (const bool byMenu : {false, true}) {
    SCOPED_TRACE(byMenu ? "menu" : "status line");
    host.session.questionAnswers = {true};
    window->cdsWebFaq.SetRecNo(1);
    Child<QPushButton>(*window, "teBtnDel")->click();
    ASSERT_TRUE(!bar->isHidden());
    auto* message = bar->findChild<QLabel*>("lblUndoDelete");
    EXPECT_EQ(message->text(), "已删除 13800000001 的留言 <a href=\"undo\">撤销</a>");
    EXPECT_TRUE(bar->UndoAction()->isEnabled());
    if (byMenu) {
      bar->UndoAction()->trigger();
    } else {
      // Emitting the label's own signal with the link's target has the effect of a click on 撤销.
      emit message->linkActivated("undo");
    }
    // The undo is followed by a reload, which makes the query the last request.
    EXPECT_EQ(host.session.requests.back().flag, "USER_IDEA_QUERY");
    EXPECT_EQ(ParametersOf(std::string(protocol::kUndoDeleteFlag)).back(), "101");
    EXPECT_EQ(CurrentId(), "101") << "the entry back is the current row";
    EXPECT_FALSE(!bar->isHidden());
    EXPECT_FALSE(bar->UndoAction()->isEnabled());
  }
  // Refused (too late, someone else's): said, and nothing is left to undo.
  host.session.Fail(std::string(protocol::kUndoDeleteFlag),
                    "该留言于 18:19 删除，已超过可撤销的时间，如需恢复请联系管理员");
  host.session.questionAnswers = {true};
  // Row 1 is still current from the undo above, so this deletes 101 once more. The bar disappears
  // although the undo fails, so it cannot be tried again.
  Child<QPushButton>(*window, "teBtnDel")->click();
  bar->UndoAction()->trigger();
  EXPECT_EQ(host.errors.size(), 1u);
  EXPECT_FALSE(!bar->isHidden());
}

TEST_F(DeskTest, CtrlZInTheListUndoesTheDelete) {
  OpenOffering(protocol::kOfferUndoDelete);
  host.mainWindow->show();
  QApplication::setActiveWindow(host.mainWindow.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.mainWindow.get()));
  // Before anything is deleted the key must send nothing.
  QTest::keyClick(Child<vcl::TDBGrid>(*window, "teDbgWebFaq"), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(ParametersOf(std::string(protocol::kUndoDeleteFlag)).empty()) << "nothing to undo";
  host.session.questionAnswers = {true};
  // Row 2 makes the id telling: 102 has to be remembered from the delete, because after it another
  // entry is current.
  window->cdsWebFaq.SetRecNo(2);
  Child<QPushButton>(*window, "teBtnDel")->click();
  Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->setFocus();
  QTest::keyClick(Child<vcl::TDBGrid>(*window, "teDbgWebFaq"), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ParametersOf(std::string(protocol::kUndoDeleteFlag)), std::vector<std::string>{"102"});
}

// A host that offers nothing: the same actions send exactly the base
// requests, and nothing new is on screen or asked (Escape closes a changed
// reply as cancel does).
TEST_F(DeskTest, AHostOfferingNothingGetsNoNewRequestAndSeesNothingNew) {
  OpenOffering(protocol::kOffersNothing);
  EXPECT_EQ(window->findChild<UndoDeleteBar*>(), nullptr);
  // The undo entry would be one more, so the exact number shows that the menu is unchanged.
  EXPECT_EQ(window->pmWebFaq->actions().size(), 5);
  host.session.ClearLog();
  host.session.Fail("USER_IDEA_UPDATE", kRefusal);
  // One answer is for the region when sending and one for the delete. Had Escape asked something
  // too, it would have used up the second.
  host.session.questionAnswers = {true, true};
  Reply([&](TfrmAnsw& d) {
    Type(d, "甲");
    Child<QPushButton>(d, "teBtnQuery")->click();
  });
  Reply([&](TfrmAnsw& d) {
    EXPECT_EQ(Shown(d), Greeting() + "甲") << "the row keeps a refused reply, as ever";
    EXPECT_EQ(d.windowTitle(), "用户心语回复");
    Type(d, "乙");
    Escape(d);
    EXPECT_FALSE(d.isVisible());
  });
  Child<QPushButton>(*window, "teBtnDel")->click();
  // Each opening of the dialog fetches the profile again, hence two of those requests. The last
  // line borrows the parameters actually sent, so for the reload only its kind and place are
  // checked.
  const std::vector<Request> expected = {
      {"SPShouLi", "ZEBSC_BOSS/20027", "13800000001~8001"},
      {"UpdateByServerFlag", "USER_IDEA_UPDATE", "尊敬的【用户1】：您好，甲~02~8001~101"},
      {"SPShouLi", "ZEBSC_BOSS/20027", "13800000001~8001"},
      {"UpdateByServerFlag", "USER_IDEA_DELETE", "101"},
      {"OpenByServerFlag", "USER_IDEA_QUERY", host.session.requests.back().parameters},
  };
  EXPECT_EQ(host.session.requests, expected);
  EXPECT_EQ(host.errors, std::vector<std::string>{kRefusal});
  EXPECT_EQ(host.session.questions.size(), 2u) << "the region's and the delete's, no other";
  // Both prepared answers were used, so neither expected question was skipped.
  EXPECT_TRUE(host.session.questionAnswers.empty());
}

}  // namespace
