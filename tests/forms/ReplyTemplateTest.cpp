// The reply dialog's 常用回复: offered by the host, listed once per dialog,
// put in at the cursor after the greeting with their placeholders filled.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <functional>

#include "forms/ReplyTemplateChooser.h"
#include "forms/UntAnsw.h"
#include "platform/data/DataPacket.h"
#include "protocol/Offers.h"
#include "protocol/ReplyTemplates.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using testing_host::Child;
using testing_host::OnNextModal;

const QString kGreeting = QStringLiteral("尊敬的【小明】：您好，");

struct Template {
  const char* kind;
  const char* title;
  const char* text;
};

vcl::DataPacketPtr TemplatePacket(const std::vector<Template>& templates) {
  vcl::DataPacketBuilder packet(
      protocol::PacketColumns<vcl::ColumnDef>(protocol::template_list::kColumns));
  double id = 0;
  for (const Template& t : templates) {
    packet.AddNumber(++id).AddText(t.kind).AddText(t.title).AddText(t.text).AddText("张三");
    packet.EndRow();
  }
  return packet.Build();
}

class ReplyTemplateTest : public FeedbackWindowTest {
 protected:
  ReplyTemplateTest() {
    entries[0].nickname = "小明";
    entries[0].cityids = "05";
    entries[1].answ = "早已答复";
    entries[1].cityid = "07";
    host.session.AnswerSPShouLi(
        vcl::Variant::Array({vcl::Variant("0"), vcl::Variant(""), vcl::Variant(""),
                             vcl::Variant(testing_host::ProfilePacket("张三"))}));
    host.session.AnswerOpen(std::string(protocol::kTemplateQueryFlag),
                            vcl::Variant(TemplatePacket({
                                {"shared", "致谢", "{昵称}，感谢您的反馈。"},
                                {"shared", "署名", "客服代表：{工号} {姓名}"},
                                {"own", "稍候", "我们将在{时限}内处理。"},
                            })));
    host.session.offers = protocol::kOfferReplyTemplates;
  }

  // Presses reply on row `recNo`; `drive` runs inside the open dialog.
  void Reply(int recNo, const std::function<void(TfrmAnsw&)>& drive) {
    window->cdsWebFaq.SetRecNo(recNo);
    bool opened = false;
    OnNextModal([&](QDialog* dialog) {
      opened = true;
      auto* answ = qobject_cast<TfrmAnsw*>(dialog);
      ASSERT_NE(answ, nullptr);
      drive(*answ);
      if (dialog->isVisible()) dialog->reject();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
  }

  static QString Text(TfrmAnsw& d) { return Child<vcl::TDBMemo>(d, "teDbMemAnsw")->toPlainText(); }
  static void MoveCursor(TfrmAnsw& d, int position) {
    QTextCursor cursor = Child<vcl::TDBMemo>(d, "teDbMemAnsw")->textCursor();
    cursor.setPosition(position);
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->setTextCursor(cursor);
  }
  static void CtrlDigit(TfrmAnsw& d, int digit) {
    QTest::keyClick(Child<vcl::TDBMemo>(d, "teDbMemAnsw"), static_cast<Qt::Key>(Qt::Key_0 + digit),
                    Qt::ControlModifier);
  }
  static void Choose(TfrmAnsw& d, int item) {
    auto* chooser = d.findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates"));
    ASSERT_NE(chooser, nullptr);
    chooser->setCurrentIndex(item);
    emit chooser->activated(item);
  }
};

// A host that offers nothing gets exactly the requests it got before, and
// the dialog shows no chooser and takes no Ctrl+digit.
TEST_F(ReplyTemplateTest, HostOfferingNothingSeesNoTemplateRequestAndNoChooser) {
  host.session.offers = protocol::kOffersNothing;
  Open();
  host.session.ClearLog();
  Reply(1, [](TfrmAnsw& d) {
    EXPECT_EQ(d.templates, nullptr);
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates")), nullptr);
    CtrlDigit(d, 1);
    EXPECT_EQ(Text(d), kGreeting);
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
  std::vector<std::string> operations;
  for (const testing_host::Request& r : host.session.requests) {
    EXPECT_NE(r.flag, protocol::kTemplateQueryFlag);
    operations.push_back(r.operation + " " + r.flag);
  }
  EXPECT_EQ(operations, (std::vector<std::string>{"SPShouLi ZEBSC_BOSS/20027"}))
      << "the requests of a reply, as before";
}

// Offered: one list request per dialog, with the operator's worker number.
TEST_F(ReplyTemplateTest, DialogListsTheTemplatesOnceAsItOpens) {
  Open();
  for (int round = 0; round < 2; ++round) {
    host.session.ClearLog();
    Reply(1, [](TfrmAnsw& d) {
      ASSERT_NE(d.templates, nullptr);
      EXPECT_EQ(d.templates->TemplateCount(), 3);
      auto* chooser = d.findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates"));
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->count(), 5);
      EXPECT_EQ(chooser->itemText(4), QStringLiteral("＋ 把本次回复存为个人常用回复"));
      EXPECT_EQ(chooser->itemText(1), QStringLiteral("1 致谢（Ctrl+1）"));
      EXPECT_EQ(chooser->itemText(3), QStringLiteral("3 ［个人］稍候（Ctrl+3）"));
      EXPECT_EQ(chooser->itemData(2, Qt::ToolTipRole).toString(),
                QStringLiteral("客服代表：8001 张三"));
      Child<QPushButton>(d, "TeThemeButton1")->click();
    });
    EXPECT_EQ(ParametersOf(std::string(protocol::kTemplateQueryFlag)),
              std::vector<std::string>{"8001"});
  }
}

// Each way in puts the filled template at the cursor, but never inside the
// greeting the dialog wrote: a cursor there goes after it.
TEST_F(ReplyTemplateTest, TemplateGoesInAtTheCursorAfterTheGreetingFilled) {
  const QString thanks = QStringLiteral("小明，感谢您的反馈。");
  const QString signature = QStringLiteral("客服代表：8001 张三");
  const struct {
    const char* name;
    int cursor;  // where the cursor stands before; -1 the end
    std::function<void(TfrmAnsw&)> insert;
    QString expected;
  } cases[] = {
      {"Ctrl+1 where the dialog left the cursor", -1, [](TfrmAnsw& d) { CtrlDigit(d, 1); },
       kGreeting + thanks},
      {"Ctrl+2 with the cursor at the start", 0, [](TfrmAnsw& d) { CtrlDigit(d, 2); },
       kGreeting + signature},
      {"Ctrl+1 inside the greeting", 3, [](TfrmAnsw& d) { CtrlDigit(d, 1); }, kGreeting + thanks},
      {"Ctrl+1 with the region chooser in focus", -1,
       [](TfrmAnsw& d) {
         Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->setFocus();
         QTest::keyClick(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity"), Qt::Key_1,
                         Qt::ControlModifier);
       },
       kGreeting + thanks},
      {"the chooser's second item", 0, [](TfrmAnsw& d) { Choose(d, 2); }, kGreeting + signature},
      {"a placeholder it does not know stays", -1, [](TfrmAnsw& d) { CtrlDigit(d, 3); },
       kGreeting + QStringLiteral("我们将在{时限}内处理。")},
      {"Ctrl+4 with three templates", -1, [](TfrmAnsw& d) { CtrlDigit(d, 4); }, kGreeting},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(1, [&](TfrmAnsw& d) {
      ASSERT_EQ(Text(d), kGreeting);
      if (c.cursor >= 0) MoveCursor(d, c.cursor);
      c.insert(d);
      EXPECT_EQ(Text(d), c.expected);
      EXPECT_EQ(Child<vcl::TDBMemo>(d, "teDbMemAnsw")->textCursor().position(), c.expected.size())
          << "the cursor stands after what went in";
      Child<QPushButton>(d, "TeThemeButton1")->click();
    });
  }
}

// Between typed words the template goes in where the cursor is, and what
// is sent is the reply with it; a reply without the greeting takes it at
// the cursor, even at the start.
TEST_F(ReplyTemplateTest, TemplateBetweenTypedWordsIsSentWithTheReply) {
  Open();
  Reply(1, [&](TfrmAnsw& d) {
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")->insertPlainText(QStringLiteral("甲乙"));
    MoveCursor(d, static_cast<int>(kGreeting.size()) + 1);
    CtrlDigit(d, 1);
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral("甲小明，感谢您的反馈。乙"));
    host.session.questionAnswers.push_back(true);
    Child<QPushButton>(d, "teBtnQuery")->click();
  });
  EXPECT_EQ(ParametersOf("USER_IDEA_UPDATE"),
            std::vector<std::string>{"尊敬的【小明】：您好，甲小明，感谢您的反馈。乙~05~8001~" +
                                     CurrentId()});

  Reply(2, [](TfrmAnsw& d) {
    MoveCursor(d, 0);
    CtrlDigit(d, 2);
    EXPECT_EQ(Text(d), QStringLiteral("客服代表：8001 张三早已答复"));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
}

// The chooser's last item keeps the reply, without the greeting, as one
// of the operator's own templates (one save request), offered at once
// under the next number; a reply of the greeting alone is not kept.
TEST_F(ReplyTemplateTest, ReplyIsKeptAsTheOperatorsOwnTemplate) {
  Open();
  host.session.ClearLog();
  Reply(1, [&](TfrmAnsw& d) {
    Choose(d, 4);
    EXPECT_EQ(host.session.infoMessages.back(), "回复中除问候语外没有内容，没有存为常用回复。");
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")
        ->insertPlainText(QStringLiteral("话费已退回，请查收短信通知。"));
    Choose(d, 4);
    EXPECT_EQ(host.session.infoMessages.back(), "已存为个人常用回复 4：话费已退回，请查收短");
    auto* chooser = d.findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates"));
    EXPECT_EQ(chooser->itemText(4), QStringLiteral("4 ［个人］话费已退回，请查收短（Ctrl+4）"));
    EXPECT_EQ(chooser->itemText(5), QStringLiteral("＋ 把本次回复存为个人常用回复"));
    CtrlDigit(d, 4);
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral(
                                       "话费已退回，请查收短信通知。话费已退回，请查收短信通知。"));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
  EXPECT_EQ(ParametersOf(std::string(protocol::kTemplateSaveFlag)),
            std::vector<std::string>{"话费已退回，请查收短~话费已退回，请查收短信通知。~8001"});
}

// The dialog with its chooser, saved for a look.
TEST_F(ReplyTemplateTest, DialogWithTheChooserIsRendered) {
  Open();
  Reply(1, [](TfrmAnsw& d) {
    CtrlDigit(d, 1);
    auto* chooser = d.findChild<QComboBox*>(QStringLiteral("cbxReplyTemplates"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_GE(chooser->width(), 160) << "wide enough to read a title";
    EXPECT_TRUE(Child<QPushButton>(d, "teBtnQuery")->isVisible());
    EXPECT_TRUE(Child<vcl::TDBLookupComboBox>(d, "teDBLCbxCity")->isVisible());
    EXPECT_TRUE(d.grab().save(QStringLiteral("reply-dialog-templates.png")));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
}

}  // namespace
