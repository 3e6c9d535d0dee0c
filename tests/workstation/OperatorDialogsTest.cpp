// The host's dialogs answer the keys operators press without looking; a
// refused start and the login dialog speak to the operator.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest/QTest>

#include "tests/support/ModalDriver.h"
#include "workstation/Display.h"
#include "workstation/LoginDialog.h"
#include "workstation/OperatorDialogs.h"

namespace workstation {
namespace {

struct KeyAnswer {
  const char* name;
  Qt::Key key;
  bool answer;
};

void PrintTo(const KeyAnswer& keyAnswer, std::ostream* out) { *out << keyAnswer.name; }

class QuestionKeyTest : public ::testing::TestWithParam<KeyAnswer> {};

TEST_P(QuestionKeyTest, AnswersTheKey) {
  QString title;
  QString focused;
  // The handler has to be set before the question is asked, because AnswerWithMessageBox does not
  // return until the dialog is closed.
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    // The focus is read before the key is pressed, since the key closes the dialog. If no button
    // has the focus, focused stays empty and the check below fails.
    if (auto* button = qobject_cast<QAbstractButton*>(dialog->focusWidget())) {
      focused = button->text();
    }
    QTest::keyClick(dialog, GetParam().key);
  });
  const bool answer =
      AnswerWithMessageBox(OperatorDialog::Question, QStringLiteral("确定发布区域为：北原市?"));
  EXPECT_EQ(answer, GetParam().answer);
  EXPECT_EQ(title, QStringLiteral("请确认"));
  EXPECT_EQ(focused, QStringLiteral("是(&Y)")) << "the focus starts on the yes button";
}

// Y and N are pressed without Alt and must answer on their own. Escape counts as no, so closing
// the question that way never agrees to it.
INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeyTest,
                         ::testing::Values(KeyAnswer{"enter", Qt::Key_Return, true},
                                           KeyAnswer{"keypad_enter", Qt::Key_Enter, true},
                                           KeyAnswer{"escape", Qt::Key_Escape, false},
                                           KeyAnswer{"y", Qt::Key_Y, true},
                                           KeyAnswer{"n", Qt::Key_N, false}),
                         [](const auto& testParam) { return std::string(testParam.param.name); });

// A question whose yes throws work away starts on no: Enter keeps the work,
// and yes takes its own key.
TEST(CautiousQuestionTest, EnterAnswersNo) {
  // The expected answer for Enter is the reverse of the one in the plain question's table, while Y
  // still means yes. The handler serves one dialog, so it is set again for each key.
  for (const KeyAnswer& press :
       {KeyAnswer{"enter", Qt::Key_Return, false}, KeyAnswer{"y", Qt::Key_Y, true}}) {
    QString focused;
    testing_host::OnNextModal([&](QDialog* dialog) {
      if (auto* button = qobject_cast<QAbstractButton*>(dialog->focusWidget())) {
        focused = button->text();
      }
      QTest::keyClick(dialog, press.key);
    });
    EXPECT_EQ(AnswerWithMessageBox(OperatorDialog::CautiousQuestion,
                                   QStringLiteral("回复内容已修改，确定放弃吗?")),
              press.answer)
        << press.name;
    EXPECT_EQ(focused, QStringLiteral("否(&N)")) << press.name;
  }
}

TEST(NoticeTest, EnterDismissesIt) {
  QString title;
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  // A notice has nothing to decide and returns true once dismissed.
  EXPECT_TRUE(AnswerWithMessageBox(OperatorDialog::Notice, QStringLiteral("请选择发布区域！")));
  EXPECT_EQ(title, QStringLiteral("提示"));
}

TEST(StartRefusalTest, ShowsTheMessageUnderTheWorkstationsName) {
  const QString refusal = QStringLiteral(
      "数据库登录失败：用户名或密码不正确。详细信息：password authentication failed");
  QString title;
  QString text;
  // NoIcon is the start value, so a dialog that is not a message box leaves text and icon unset
  // and fails the checks below.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      text = box->text();
      icon = box->icon();
    }
    // The key closes the dialog; ShowStartRefusal returns only after that.
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  ShowStartRefusal(refusal);
  EXPECT_EQ(title, QStringLiteral("客服工作台"));
  EXPECT_EQ(text, refusal);
  EXPECT_EQ(icon, QMessageBox::Critical);
}

// The login dialog: what it says, and the password typed or nothing.
struct LoginAnswer {
  QString prompt;
  std::optional<std::string> password;
};

// Types pw-1 and then presses the given key, so a cancelled dialog is one that already holds a
// password. The label texts are joined into one string, which leaves the tests free of how the
// dialog splits its wording among labels.
LoginAnswer AnswerLogin(const QString& retry, Qt::Key key) {
  LoginAnswer answer;
  testing_host::OnNextModal([&](QDialog* dialog) {
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      answer.prompt += label->text();
    }
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, QStringLiteral("pw-1"));
    // The key goes to the password field, where an operator's typing would be, so it has to take
    // effect on the dialog from there.
    QTest::keyClick(edit, key);
  });
  answer.password = AskPasswordInDialog("op8001@db:5432/useridea", retry);
  return answer;
}

TEST(LoginDialogTest, EnterGivesThePasswordAndEscapeCancels) {
  const LoginAnswer first = AnswerLogin(QString(), Qt::Key_Return);
  // The password comes back exactly as typed.
  EXPECT_EQ(first.password, std::optional<std::string>("pw-1"));
  EXPECT_TRUE(first.prompt.contains(QStringLiteral("数据库服务器需要密码。")))
      << first.prompt.toStdString();
  EXPECT_TRUE(first.prompt.contains(QStringLiteral("op8001@db:5432/useridea")));

  const QString retry = QStringLiteral("密码不正确，请重新输入（还可输入 2 次）。");
  const LoginAnswer again = AnswerLogin(retry, Qt::Key_Escape);
  // Escape gives nullopt and not the typed text or an empty password, so the caller can tell
  // Cancel from an answer.
  EXPECT_EQ(again.password, std::nullopt);
  EXPECT_TRUE(again.prompt.contains(retry)) << again.prompt.toStdString();
  // The reason for asking again replaces the sentence of the first ask; the two are not shown
  // together.
  EXPECT_FALSE(again.prompt.contains(QStringLiteral("需要密码")));
}

TEST(LoginDialogTest, NoScreenNoDialog) {
  // The look tests run on the offscreen platform: nobody could answer.
  EXPECT_FALSE(CanAskOperator());
  // AskPassword, unlike AskPasswordInDialog above, gives up without a screen and returns the same
  // nullopt as Cancel. No modal handler is set here, as no dialog may open.
  EXPECT_EQ(AskPassword("op8001@db:5432/useridea", QString()), std::nullopt);
}

}  // namespace
}  // namespace workstation
