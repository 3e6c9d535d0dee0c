// The reply dialog's 常用回复: offered by the host, listed once per dialog,
// put in at the cursor after the greeting with their placeholders filled.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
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
  static QComboBox* Chooser(TfrmAnsw& d) { return Child<QComboBox>(d, "cbxReplyTemplates"); }
  static QStringList Items(TfrmAnsw& d) {
    QStringList items;
    for (int item = 0; item < Chooser(d)->count(); ++item) items << Chooser(d)->itemText(item);
    return items;
  }
  // The dialog active, so that its shortcuts answer as the operator's keys.
  static void Activate(TfrmAnsw& d) {
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  }
  static QString Previewed(TfrmAnsw& d) { return Child<QLabel>(d, "lblTemplatePreview")->text(); }
  // Keeps the reply with the last item; `title` runs in the title dialog.
  static void SaveAsOwn(TfrmAnsw& d, const std::function<void(QDialog&)>& title) {
    bool asked = false;
    OnNextModal([&](QDialog* ask) {
      asked = true;
      ASSERT_EQ(ask->objectName(), QStringLiteral("dlgTemplateTitle"));
      title(*ask);
      if (ask->isVisible()) ask->reject();
    });
    Choose(d, Chooser(d)->count() - 1);
    EXPECT_TRUE(asked) << "the title is asked for";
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
      EXPECT_EQ(Items(d),
                (QStringList{"1 致谢（Ctrl+1）", "2 署名（Ctrl+2）", "3 ［个人］稍候（Ctrl+3）",
                             "＋ 把本次回复存为个人常用回复…"}));
      EXPECT_EQ(chooser->itemData(1, Qt::ToolTipRole).toString(),
                QStringLiteral("客服代表：8001 张三"));
      EXPECT_EQ(chooser->currentIndex(), -1) << "the box shows its placeholder";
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
      {"the chooser's second item", 0, [](TfrmAnsw& d) { Choose(d, 1); }, kGreeting + signature},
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
// of the operator's own templates under the title they give (one save
// request), offered at once in its place; a reply of the greeting alone is
// not kept, nor one whose title dialog is cancelled.
TEST_F(ReplyTemplateTest, ReplyIsKeptAsTheOperatorsOwnTemplateUnderTheTitleAsked) {
  Open();
  host.session.ClearLog();
  Reply(1, [&](TfrmAnsw& d) {
    Choose(d, 3);
    EXPECT_EQ(host.session.infoMessages.back(), "回复中除问候语外没有内容，没有存为常用回复。");
    Child<vcl::TDBMemo>(d, "teDbMemAnsw")
        ->insertPlainText(QStringLiteral("话费已退回，请查收短信通知。"));
    SaveAsOwn(d, [](QDialog& ask) {
      EXPECT_EQ(Child<QLineEdit>(ask, "edtTemplateTitle")->text(), QStringLiteral("话费已退回"));
      Child<QPushButton>(ask, "btnTemplateTitleCancel")->click();
    });
    EXPECT_EQ(Chooser(d)->count(), 4) << "cancelled: nothing kept";
    SaveAsOwn(d, [](QDialog& ask) {
      Child<QLineEdit>(ask, "edtTemplateTitle")->setText(QStringLiteral("账务::退费"));
      Child<QPushButton>(ask, "btnTemplateTitleOk")->click();
    });
    EXPECT_EQ(host.session.infoMessages.back(), "已存为个人常用回复 4：账务::退费");
    EXPECT_EQ(
        Items(d),
        (QStringList{"1 致谢（Ctrl+1）", "2 署名（Ctrl+2）", "3 ［个人］稍候（Ctrl+3）", "账务",
                     "　4 ［个人］退费（Ctrl+4）", "＋ 把本次回复存为个人常用回复…"}));
    EXPECT_EQ(Chooser(d)->currentIndex(), -1);
    EXPECT_EQ(Chooser(d)->currentText(), QString()) << "the placeholder, not the action";
    CtrlDigit(d, 4);
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral(
                                       "话费已退回，请查收短信通知。话费已退回，请查收短信通知。"));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
  EXPECT_EQ(ParametersOf(std::string(protocol::kTemplateSaveFlag)),
            std::vector<std::string>{"账务::退费~话费已退回，请查收短信通知。~8001"});
}

// The title is proposed and held by characters, as the server counts
// them: a character beyond the first plane (two UTF-16 units) is one, never
// cut in half; an empty title cannot be given.
TEST_F(ReplyTemplateTest, TitleIsProposedAndHeldToItsLimitInCharacters) {
  const QString emoji = QString::fromUtf8("😀");
  const QString nineteen = QStringLiteral("一二三四五六七八九十一二三四五六七八九");
  const struct {
    const char* name;
    QString reply;
    QString proposed;
    std::function<void(QLineEdit&)> type;
    QString saved;  // empty: OK cannot be pressed
  } cases[] = {
      {"a character beyond the first plane at the limit", nineteen + emoji + QStringLiteral("尾"),
       nineteen + emoji, [](QLineEdit&) {}, nineteen + emoji},
      {"typing past the limit", QStringLiteral("好"), QStringLiteral("好"),
       [&](QLineEdit& title) {
         title.selectAll();
         QTest::keyClicks(&title, "abcdefghijklmnopqrs");
         QTest::sendKeyEvent(QTest::KeyAction::Click, &title, Qt::Key_unknown, emoji,
                             Qt::NoModifier);
         QTest::keyClicks(&title, "xyz");
       },
       QStringLiteral("abcdefghijklmnopqrs") + emoji},
      {"no title", QStringLiteral("好"), QStringLiteral("好"),
       [](QLineEdit& title) {
         title.selectAll();
         QTest::keyClick(&title, Qt::Key_Space);
       },
       QString()},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.session.ClearLog();
    Reply(1, [&](TfrmAnsw& d) {
      Child<vcl::TDBMemo>(d, "teDbMemAnsw")->insertPlainText(c.reply);
      SaveAsOwn(d, [&](QDialog& ask) {
        auto* title = Child<QLineEdit>(ask, "edtTemplateTitle");
        EXPECT_EQ(title->text(), c.proposed);
        c.type(*title);
        auto* ok = Child<QPushButton>(ask, "btnTemplateTitleOk");
        EXPECT_EQ(ok->isEnabled(), !c.saved.isEmpty());
        if (ok->isEnabled()) ok->click();
      });
      Child<QPushButton>(d, "TeThemeButton1")->click();
    });
    const auto saves = ParametersOf(std::string(protocol::kTemplateSaveFlag));
    if (c.saved.isEmpty()) {
      EXPECT_TRUE(saves.empty());
    } else {
      EXPECT_EQ(saves, std::vector<std::string>{c.saved.toStdString() + "~" +
                                                c.reply.toStdString() + "~8001"});
    }
  }
}

// Titles "分类::标题" are listed under their category, a heading that
// cannot be chosen; the numbers, and Ctrl+1 to Ctrl+9, follow the list.
TEST_F(ReplyTemplateTest, TitlesWithACategoryAreListedUnderIt) {
  host.session.AnswerOpen(std::string(protocol::kTemplateQueryFlag),
                          vcl::Variant(TemplatePacket({
                              {"shared", "投诉::网速", "网速慢"},
                              {"shared", "致谢", "谢谢"},
                              {"own", "咨询::套餐", "套餐说明"},
                              {"own", "投诉::信号", "信号差"},
                              {"shared", "署名", "客服"},
                          })));
  Open();
  Reply(1, [](TfrmAnsw& d) {
    EXPECT_EQ(Items(d),
              (QStringList{"1 致谢（Ctrl+1）", "2 署名（Ctrl+2）", "投诉", "　3 网速（Ctrl+3）",
                           "　4 ［个人］信号（Ctrl+4）", "咨询", "　5 ［个人］套餐（Ctrl+5）",
                           "＋ 把本次回复存为个人常用回复…"}));
    const auto* model = qobject_cast<QStandardItemModel*>(Chooser(d)->model());
    ASSERT_NE(model, nullptr);
    for (int heading : {2, 5}) {
      EXPECT_FALSE(model->item(heading)->flags() & Qt::ItemIsEnabled) << heading;
    }
    CtrlDigit(d, 4);
    CtrlDigit(d, 3);
    Choose(d, 6);
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral("信号差网速慢套餐说明"));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
}

// Alt+T opens the list; the line beside it shows the text of the template
// the arrow keys highlight, Enter puts it in, and the box shows its
// placeholder again.
TEST_F(ReplyTemplateTest, AltTOpensTheListAndAPreviewFollowsTheHighlight) {
  Open();
  Reply(1, [](TfrmAnsw& d) {
    Activate(d);
    const QString nothing = Previewed(d);
    QTest::keyClick(Child<vcl::TDBMemo>(d, "teDbMemAnsw"), Qt::Key_T, Qt::AltModifier);
    QAbstractItemView* list = Chooser(d)->view();
    ASSERT_TRUE(list->isVisible()) << "the list is open";
    EXPECT_EQ(d.focusWidget(), Chooser(d));
    EXPECT_EQ(Previewed(d).toStdString(), "小明，感谢您的反馈。") << "the first, highlighted";
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Previewed(d).toStdString(), "客服代表：8001 张三");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral("客服代表：8001 张三"));
    EXPECT_EQ(Chooser(d)->currentText(), QString());
    EXPECT_EQ(Previewed(d), nothing);
    // On the closed list an arrow opens it and puts nothing in.
    Chooser(d)->setFocus();
    QTest::keyClick(Chooser(d), Qt::Key_Down);
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(Text(d), kGreeting + QStringLiteral("客服代表：8001 张三"));
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
}

// The chooser's row lies whole inside the dialog, clear of the buttons,
// and its open list leaves the preview in sight and stays on the screen;
// saved for a look.
TEST_F(ReplyTemplateTest, DialogWithTheChooserIsRendered) {
  Open();
  Reply(1, [](TfrmAnsw& d) {
    CtrlDigit(d, 1);
    const auto inDialog = [&d](QWidget* w) { return QRect(w->mapTo(&d, QPoint()), w->size()); };
    QWidget* chooser = Chooser(d);
    QWidget* preview = Child<QLabel>(d, "lblTemplatePreview");
    for (QWidget* w :
         {chooser, preview, static_cast<QWidget*>(Child<QLabel>(d, "lblReplyTemplates"))}) {
      SCOPED_TRACE(w->objectName().toStdString());
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(d.rect().contains(inDialog(w)));
      for (const char* other :
           {"teBtnQuery", "TeThemeButton1", "teDBLCbxCity", "teDbMemAnsw", "lblDeskNote"}) {
        auto* o = Child<QWidget>(d, other);
        EXPECT_FALSE(o->isVisible() && inDialog(w).intersects(inDialog(o))) << other;
      }
    }
    EXPECT_GE(chooser->width(), 160) << "wide enough to read a title";
    EXPECT_GE(preview->width(), 200) << "wide enough to read a text";
    EXPECT_TRUE(d.grab().save(QStringLiteral("reply-dialog-templates.png")));

    Chooser(d)->showPopup();
    QWidget* popup = Chooser(d)->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect popped = popup->frameGeometry();
    EXPECT_FALSE(popped.intersects(QRect(preview->mapToGlobal(QPoint()), preview->size())));
    EXPECT_TRUE(d.screen()->availableGeometry().contains(popped));
    Chooser(d)->hidePopup();
    Child<QPushButton>(d, "TeThemeButton1")->click();
  });
}

}  // namespace
