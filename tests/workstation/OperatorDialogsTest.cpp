// The host's dialogs answer the keys operators press without looking.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QtTest/QTest>

#include "tests/support/ModalDriver.h"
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
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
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

INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeyTest,
                         ::testing::Values(KeyAnswer{"enter", Qt::Key_Return, true},
                                           KeyAnswer{"keypad_enter", Qt::Key_Enter, true},
                                           KeyAnswer{"escape", Qt::Key_Escape, false},
                                           KeyAnswer{"y", Qt::Key_Y, true},
                                           KeyAnswer{"n", Qt::Key_N, false}),
                         [](const auto& testParam) { return std::string(testParam.param.name); });

TEST(NoticeTest, EnterDismissesIt) {
  QString title;
  testing_host::OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  EXPECT_TRUE(AnswerWithMessageBox(OperatorDialog::Notice, QStringLiteral("请选择发布区域！")));
  EXPECT_EQ(title, QStringLiteral("提示"));
}

}  // namespace
}  // namespace workstation
