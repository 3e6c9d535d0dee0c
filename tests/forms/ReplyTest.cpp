// Profile lookup, the reply dialog and the reply workflow.
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>

#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"
#include "protocol/ReplyTemplates.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using testing_host::Child;
using testing_host::OnNextModal;
using useridea::frmAnsw;

// Runs the reply workflow from the button in the main window, through the profile lookup and the
// modal dialog, to the update request and the row left in the list. A test adjusts `entries` and
// the host, calls Open(), then Reply(row, drive), which selects the row, clicks reply and runs
// `drive` while the dialog is open. Row 1 is unanswered and row 2 already answered, and most cases
// turn on that difference. Afterwards Updates() shows what was sent and Field() what the current
// row holds.
class ReplyTest : public FeedbackWindowTest {
 protected:
  ReplyTest() {
    // Entry 0 has no reply, so its dialog takes the greeting from nickname and the proposed region
    // from cityids. Entry 1 has a reply and opens with its own cityid. Tests may still change
    // these values until Open() loads them.
    entries[0].nickname = "小明";
    entries[0].cityids = "05";
    entries[1].answ = "早已答复";
    entries[1].cityid = "07";
    entries[1].staffno = "8002";
    host.session.AnswerSPShouLi(Profile("张三"));
  }

  static vcl::Variant Profile(const std::string& name) {
    // The lookup answers with an array whose element 3, counted from 0, holds the profile packet.
    // `name` becomes the packet's first column, which is also where the failure marker arrives.
    return vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                                vcl::Variant(testing_host::ProfilePacket(name))});
  }

  // Presses reply on row `recNo`; `drive` runs inside the open dialog.
  void Reply(int recNo, const std::function<void(TfrmAnsw&)>& drive) {
    // Record numbers start at 1, so row 1 is entries[0], whose id in the update requests is 101.
    window->cdsWebFaq.SetRecNo(recNo);
    bool opened = false;
    // Must be set up before the click: the click returns after the dialog has closed, so nothing
    // placed after it could operate the dialog. For the same reason the locals captured by
    // reference are still alive when the handler runs.
    OnNextModal([&](QDialog* dialog) {
      opened = true;
      auto* answ = qobject_cast<TfrmAnsw*>(dialog);
      ASSERT_NE(answ, nullptr);
      EXPECT_EQ(answ, frmAnsw);
      drive(*answ);
      if (dialog->isVisible()) {
        dialog->reject();  // a drive that left it open: end the loop
      }
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
    // The global pointer refers to the dialog while it is open and must be null again once the
    // action ends.
    EXPECT_EQ(frmAnsw, nullptr);
  }

  static void Ok(TfrmAnsw& d) { Child<QPushButton>(d, "teBtnQuery")->click(); }
  static void Cancel(TfrmAnsw& d) { Child<QPushButton>(d, "TeThemeButton1")->click(); }
  static std::string Reply(TfrmAnsw& d) {
    return Child<vcl::TDBMemo>(d, "teDbMemAnsw")->toPlainText().toStdString();
  }
  // Types into the reply box key by key; QTest::keyClicks only knows Latin-1.
  static void Type(TfrmAnsw& d, const QString& text) {
    // Key events insert at the cursor, which the dialog leaves behind the loaded text or the
    // greeting. Typed text is therefore appended, as in 早已答复 followed by ，再补充.
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->setFocus();
    for (const QChar c : text) {
      QTest::sendKeyEvent(QTest::KeyAction::Click, Child<vcl::TDBMemo>(d, "teDbMemAnsw"),
                          Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  std::vector<std::string> Updates() const { return ParametersOf("USER_IDEA_UPDATE"); }
  // Reads the row the list stands on. After Reply(2, ...) that is row 2, so a check on another row
  // needs SetRecNo first.
  std::string Field(std::string_view name) const {
    return window->cdsWebFaq.FieldByName(name).AsString();
  }
};

TEST_F(ReplyTest, ProfileRequestCarriesNumberAndWorker) {
  // A missing number does not stop the lookup. Row 3 sends "~8001", an empty first value with its
  // separator kept, so the worker number stays in second place.
  entries[2].callerno = "";
  Open();
  for (int row : {1, 3}) {
    host.session.ClearLog();
    Reply(row, Cancel);
    const auto requests = host.session.RequestsOf("SPShouLi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flag, "ZEBSC_BOSS/20027");
    EXPECT_EQ(requests[0].parameters, row == 1 ? "13800000001~8001" : "~8001");
  }
}

TEST_F(ReplyTest, UnansweredEntryGetsGreetingAndProposedRegion) {
  Open();
  Reply(1, [](TfrmAnsw& d) {
    EXPECT_EQ(d.windowTitle(), "用户心语回复");
    EXPECT_EQ(Reply(d), "尊敬的【小明】：您好，");
    EXPECT_EQ(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->DisplayText(), "地区05");
    // position() and QString::size() both count UTF-16 units, 11 for this greeting. The
    // std::string form would count 33 UTF-8 bytes and could not be compared with the cursor.
    EXPECT_EQ(Child<vcl::TDBMemo>(d, "teDbMemAnsw")->textCursor().position(),
              QString("尊敬的【小明】：您好，").size());
    EXPECT_EQ(d.focusWidget(), Child<vcl::TDBMemo>(d, "teDbMemAnsw"));
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "teDbEdtCallerNo")->text(), "13800000001");
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit1")->text(), "张三");
    // The boxes do not follow the numbering of the values: the second shows 值3 and the third 值2.
    // Swapping those two bindings would fail here.
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit2")->text(), "值3");
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit3")->text(), "值2");
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit4")->text(), "值19");
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit5")->text(), "值21");
    EXPECT_EQ(Child<vcl::TDBEdit>(d, "TeThemeDBEdit6")->text(), "值22");
    EXPECT_EQ(d.size(), QSize(644, 398));
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    Cancel(d);
  });
}

TEST_F(ReplyTest, AnsweredEntryOpensAsItIs) {
  Open();
  Reply(2, [](TfrmAnsw& d) {
    // An existing reply gets no greeting in front, and the region is the stored 07 rather than a
    // proposal. After cancel the dataset is back in browse state, with no edit left pending.
    EXPECT_EQ(Reply(d), "早已答复");
    EXPECT_EQ(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->DisplayText(), "地区07");
    Cancel(d);
  });
  EXPECT_EQ(window->cdsWebFaq.State(), vcl::TDataSetState::Browse);
}

TEST_F(ReplyTest, ConfirmedReplySendsReplyRegionOperatorAndId) {
  host.session.workerNo = "8005";
  Open();
  host.session.questionAnswers = {true};
  Reply(2, [](TfrmAnsw& d) {
    Type(d, "，再补充");
    Ok(d);
  });
  EXPECT_EQ(host.session.questions, std::vector<std::string>{"确定发布区域为：地区07?"});
  // The four values are reply, region, worker and entry id. The worker is the one logged in at the
  // host, 8005 here, not the staff number 8002 stored in the entry.
  EXPECT_EQ(Updates(), std::vector<std::string>{"早已答复，再补充~07~8005~102"});
  EXPECT_EQ(Field(Name(kAnsw)), "早已答复，再补充");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(ReplyTest, EmptyReplyClosesWithoutAskingAndSendsAnEmptyFirstValue) {
  Open();
  Reply(1, [](TfrmAnsw& d) {
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->clear();
    Ok(d);
  });
  // An empty reply skips the region question but is still sent. Its place before the first ~ stays
  // empty, so region, worker and id keep their positions.
  EXPECT_TRUE(host.session.questions.empty());
  EXPECT_EQ(Updates(), std::vector<std::string>{"~05~8001~101"});
}

TEST_F(ReplyTest, NoRegionAsksForOneAndStaysOpen) {
  entries[0].cityids = "77";  // matches no region
  Open();
  Reply(1, [this](TfrmAnsw& d) {
    EXPECT_EQ(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->DisplayText(), "");
    Ok(d);
    EXPECT_EQ(host.session.infoMessages, std::vector<std::string>{"请选择发布区域！"});
    EXPECT_TRUE(d.isVisible());
    Cancel(d);
  });
  EXPECT_TRUE(Updates().empty());
}

TEST_F(ReplyTest, AnsweringNoKeepsTheDialogOpenWithTheText) {
  Open();
  // Answers are used up in order: the first OK is declined and the second confirmed. A single
  // update at the end shows that the declined attempt sent nothing.
  host.session.questionAnswers = {false, true};
  Reply(1, [](TfrmAnsw& d) {
    Type(d, "请重启手机");
    Ok(d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Reply(d), "尊敬的【小明】：您好，请重启手机");
    Ok(d);
  });
  EXPECT_EQ(Updates(), std::vector<std::string>{"尊敬的【小明】：您好，请重启手机~05~8001~101"});
}

TEST_F(ReplyTest, SeparatorInTheReplyIsRefusedAndNothingIsSent) {
  Open();
  Reply(1, [this](TfrmAnsw& d) {
    // The separator would split the reply into two values and make five out of the four in an
    // update. It is refused before the region question, so no answer is queued here.
    Type(d, "a~b");
    Ok(d);
    ASSERT_EQ(host.session.infoMessages.size(), 1u);
    EXPECT_NE(host.session.infoMessages[0].find("~"), std::string::npos);
    EXPECT_TRUE(host.session.questions.empty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Reply(d), "尊敬的【小明】：您好，a~b");
    Cancel(d);
  });
  EXPECT_TRUE(Updates().empty());
}

// Tab from the reply goes round what the operator works with (the region,
// the templates where offered, OK, cancel) and back, typing nothing; the
// read-only profile and message are left to their own keys.
TEST_F(ReplyTest, TabGoesRoundTheReplyRegionTemplatesAndButtons) {
  const struct {
    const char* name;
    protocol::Offers offers;
    std::vector<const char*> round;  // from the reply, Tab after Tab
  } cases[] = {
      {"nothing offered",
       protocol::kOffersNothing,
       {"teDBLCbxCity", "teBtnQuery", "TeThemeButton1", "teDbMemAnsw"}},
      {"templates offered",
       protocol::kOfferReplyTemplates,
       {"teDBLCbxCity", "cbxReplyTemplates", "teBtnQuery", "TeThemeButton1", "teDbMemAnsw"}},
  };
  // An empty template list is enough, since the chooser must take its place in the tab order even
  // without templates. The first case never asks for it.
  host.session.AnswerOpen(
      "USER_IDEA_TEMPLATE_QUERY",
      vcl::Variant(vcl::DataPacketBuilder(
                       protocol::PacketColumns<vcl::ColumnDef>(protocol::template_list::kColumns))
                       .Build()));
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set after Open() and again for each case, which works because the offers take effect when
    // the reply dialog opens.
    host.session.offers = c.offers;
    Reply(1, [&](TfrmAnsw& d) {
      Type(d, "请重启");
      const auto name = [&d] {
        return d.focusWidget() != nullptr ? d.focusWidget()->objectName().toStdString() : "";
      };
      std::vector<std::string> forth;
      // As many Tab presses as there are stops, so the last one must land on the reply again.
      for (std::size_t step = 0; step < c.round.size(); ++step) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        forth.push_back(name());
      }
      EXPECT_EQ(forth, std::vector<std::string>(c.round.begin(), c.round.end()));
      std::vector<std::string> back;
      for (std::size_t step = 0; step < c.round.size(); ++step) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(name());
      }
      // The reversed round begins with the reply box, where the focus already stands, so that
      // entry is skipped and added at the end. With nothing offered this gives cancel, OK, region,
      // reply.
      std::vector<std::string> expectedBack(c.round.rbegin() + 1, c.round.rend());
      expectedBack.emplace_back("teDbMemAnsw");
      EXPECT_EQ(back, expectedBack) << "Shift+Tab the same way back";
      EXPECT_EQ(Reply(d), "尊敬的【小明】：您好，请重启");
      Cancel(d);
    });
  }
}

// One way of leaving the dialog with Escape: `edit` prepares the text on `row`, and `closes` says
// whether the dialog is gone afterwards. An `answer` without a value means that no question may
// come up.
struct EscapeCase {
  const char* name;
  std::function<void(TfrmAnsw&)> edit;
  int row;
  std::optional<bool> answer;  // to the question, when it comes up
  bool closes;
};

TEST_F(ReplyTest, EscapeAsksBeforeThrowingAChangedReplyAway) {
  host.session.offers = protocol::kOfferDiscardQuestion;
  const auto untouched = [](TfrmAnsw&) {};
  const auto typed = [](TfrmAnsw& d) { ReplyTest::Type(d, "稍后"); };
  // What counts is the text, not whether a key was pressed: a character typed and erased again
  // leaves the reply unchanged, so Escape must not ask.
  const auto typedAndErased = [](TfrmAnsw& d) {
    ReplyTest::Type(d, "x");
    QTest::keyClick(Child<vcl::TDBMemo>(d, "teDbMemAnsw"), Qt::Key_Backspace);
  };
  const EscapeCase cases[] = {
      {"greeting untouched", untouched, 1, std::nullopt, true},
      {"answered entry untouched", untouched, 2, std::nullopt, true},
      {"typed and erased again", typedAndErased, 2, std::nullopt, true},
      {"changed, kept", typed, 2, false, false},
      {"changed, thrown away", typed, 2, true, true},
      {"greeting changed, thrown away", typed, 1, true, true},
  };
  Open();
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.session.questions.clear();
    host.session.dialogOptions.clear();
    host.session.questionAnswers.clear();
    if (c.answer) host.session.questionAnswers.push_back(*c.answer);
    Reply(c.row, [&](TfrmAnsw& d) {
      c.edit(d);
      const std::string edited = Reply(d);
      QTest::keyClick(Child<vcl::TDBMemo>(d, "teDbMemAnsw"), Qt::Key_Escape);
      EXPECT_EQ(d.isVisible(), !c.closes);
      // After "changed, kept" the dialog is still open and Reply() ends it with reject(). That
      // must not ask again, since exactly one question is expected below.
      if (d.isVisible()) {
        EXPECT_EQ(Reply(d), edited);
        EXPECT_EQ(d.focusWidget(), Child<vcl::TDBMemo>(d, "teDbMemAnsw"));
      }
    });
    if (c.answer) {
      EXPECT_EQ(host.session.questions, std::vector<std::string>{"回复内容已修改，确定放弃吗?"});
      EXPECT_EQ(host.session.dialogOptions, std::vector<std::uint32_t>{zeb::kQuesDefaultNo});
    } else {
      EXPECT_TRUE(host.session.questions.empty());
    }
    // An answer still queued would mean that the question never came up, and it would carry over
    // into a later question.
    EXPECT_TRUE(host.session.questionAnswers.empty());
    // Row 1 must be empty again and not keep the greeting the dialog put in. This also lets later
    // cases reuse the same rows.
    EXPECT_EQ(Field(Name(kAnsw)), c.row == 2 ? "早已答复" : "");
  }
  EXPECT_TRUE(Updates().empty());
}

// A host that does not offer the question: Escape closes as cancel does,
// a changed reply too, and nothing is asked.
TEST_F(ReplyTest, EscapeClosesWithoutAQuestionWhereTheHostOffersNone) {
  Open();
  Reply(2, [](TfrmAnsw& d) {
    Type(d, "稍后");
    QTest::keyClick(Child<vcl::TDBMemo>(d, "teDbMemAnsw"), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_TRUE(host.session.questions.empty());
  EXPECT_TRUE(host.session.dialogOptions.empty());
  EXPECT_EQ(Field(Name(kAnsw)), "早已答复");
  EXPECT_TRUE(Updates().empty());
}

TEST_F(ReplyTest, CancelRestoresTheLoadedReplyAndRegion) {
  Open();
  Reply(2, [](TfrmAnsw& d) {
    Type(d, "改动");
    Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")
        ->setCurrentIndex(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->findText("地区03"));
    // In Qt, setCurrentIndex() does not emit activated(), which signals a choice by the user. The
    // test emits it itself so that the change counts as the operator's.
    emit Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")
        ->activated(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->currentIndex());
    Cancel(d);
  });
  EXPECT_EQ(Field(Name(kAnsw)), "早已答复");
  EXPECT_EQ(Field(Name(kCityId)), "07");
  // Here cancel has to take back what the dialog filled in by itself: the greeting and the
  // proposed region 05 both return to empty.
  Reply(1, Cancel);
  EXPECT_EQ(Field(Name(kAnsw)), "");
  EXPECT_EQ(Field(Name(kCityId)), "");
  EXPECT_TRUE(Updates().empty());
}

TEST_F(ReplyTest, SentReplyStaysWhenALaterReplyIsCancelled) {
  Open();
  host.session.questionAnswers = {true};
  Reply(1, [](TfrmAnsw& d) {
    Type(d, "已解决");
    Ok(d);
  });
  // Cancelling row 2 may undo changes to that row but not the reply already sent for row 1, so
  // cancel must not reach back beyond its own dialog.
  Reply(2, Cancel);
  window->cdsWebFaq.SetRecNo(1);
  EXPECT_EQ(Field(Name(kAnsw)), "尊敬的【小明】：您好，已解决");
  EXPECT_EQ(Field(Name(kCityId)), "05");
}

TEST_F(ReplyTest, FailingUpdateIsShownAfterTheDialogAndKeepsTheText) {
  Open();
  host.session.Fail("USER_IDEA_UPDATE", "更新失败");
  host.session.questionAnswers = {true};
  Reply(1, [this](TfrmAnsw& d) {
    Type(d, "稍后回复");
    Ok(d);
    // OK closes the dialog even though the update will fail, and the error appears after that. The
    // typed reply stays in the row, so the operator does not lose it.
    EXPECT_TRUE(host.errors.empty());
  });
  EXPECT_EQ(host.errors, std::vector<std::string>{"更新失败"});
  EXPECT_EQ(Field(Name(kAnsw)), "尊敬的【小明】：您好，稍后回复");
}

TEST_F(ReplyTest, FailureMarkerClosesTheProfileAndBlanksItsBoxes) {
  Open();
  // Three first columns: the failure marker blanks all six boxes and closes the profile dataset,
  // an empty name blanks its own box alone, and an ordinary name fills them all. The dialog opens
  // each time.
  for (const char* first : {"执行失败", "", "李四"}) {
    SCOPED_TRACE(first);
    host.session.AnswerSPShouLi(Profile(first));
    const bool failed = std::string(first) == "执行失败";
    Reply(2, [&](TfrmAnsw& d) {
      for (auto* box :
           {Child<vcl::TDBEdit>(d, "TeThemeDBEdit1"), Child<vcl::TDBEdit>(d, "TeThemeDBEdit2"),
            Child<vcl::TDBEdit>(d, "TeThemeDBEdit3"), Child<vcl::TDBEdit>(d, "TeThemeDBEdit4"),
            Child<vcl::TDBEdit>(d, "TeThemeDBEdit5"), Child<vcl::TDBEdit>(d, "TeThemeDBEdit6")}) {
        // c0 carries the first column's text; the others hold values.
        const bool empty =
            failed || (box == Child<vcl::TDBEdit>(d, "TeThemeDBEdit1") && *first == '\0');
        EXPECT_EQ(box->text().isEmpty(), empty) << box->objectName().toStdString();
      }
      Cancel(d);
    });
    EXPECT_EQ(window->cdsUserInfo.Active(), !failed);
  }
}

TEST_F(ReplyTest, UnusableProfileAnswerEndsTheActionBeforeTheRowChanges) {
  Open();
  const struct {
    const char* what;
    vcl::Variant answer;
  } cases[] = {
      {"not an array", vcl::Variant("0")},
      {"no element 3",
       vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant("")})},
      {"element 3 holds no packet", vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""),
                                                         vcl::Variant(""), vcl::Variant("x")})},
      {"element 3 unassigned", vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""),
                                                    vcl::Variant(""), vcl::Variant()})},
      {"element 3 an array",
       vcl::Variant::Array(
           {vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
            vcl::Variant::Array({vcl::Variant(testing_host::ProfilePacket("张三"))})})},
      {"nothing at all", vcl::Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.errors.clear();
    host.session.AnswerSPShouLi(c.answer);
    window->cdsWebFaq.SetRecNo(1);
    // Clicked directly instead of through Reply(), which expects a dialog. The answer must be
    // checked before the row is edited: otherwise the greeting could remain in the row or the
    // dataset in edit state.
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(frmAnsw, nullptr);
    EXPECT_EQ(window->cdsWebFaq.State(), vcl::TDataSetState::Browse);
    EXPECT_EQ(Field(Name(kAnsw)), "");
  }
  EXPECT_TRUE(Updates().empty());
}

TEST_F(ReplyTest, NoEntryToAnswerOpensNoDialogAndSendsNothing) {
  const struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"empty list",
       [this] {
         entries.clear();
         Child<QPushButton>(*window, "teBtnQuery")->click();
       }},
      {"list closed by a failed reload",
       [this] {
         host.session.Fail("USER_IDEA_QUERY", "查询失败");
         // Confirms the delete. The delete itself goes through and the reload after it fails,
         // which leaves the list closed rather than open and empty.
         host.session.questionAnswers = {true};
         Child<QPushButton>(*window, "teBtnDel")->click();
         host.session.StopFailing("USER_IDEA_QUERY");
       }},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads three rows again, so that the second case has an entry to delete after the first has
    // emptied the list.
    entries = testing_host::SampleEntries(3);
    Child<QPushButton>(*window, "teBtnQuery")->click();
    c.leave();
    // Discards the errors and requests caused by `leave`, so that what follows belongs to the
    // reply button. It must stop with its message before the profile lookup, hence no requests at
    // all.
    host.errors.clear();
    host.session.ClearLog();
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_EQ(host.errors, std::vector<std::string>{"没有可回复的用户心语"});
    EXPECT_TRUE(host.session.requests.empty());
    EXPECT_EQ(frmAnsw, nullptr);
    EXPECT_EQ(window->cdsWebFaq.RecordCount(), 0);
  }
}

}  // namespace
