// The watchdog of the shared test main: a modal dialog no driver answers
// fails the test with what it says and is closed, so the test goes on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/ModalDriver.h"

namespace {

TEST(ModalWatchdog, AnUnexpectedMessageBoxFailsWithItsTitleAndTextAndIsClosed) {
  int result = -2;
  // Passes only if the statement yields exactly one non-fatal failure containing this text. The
  // watchdog joins the box's text and informative text with " | ".
  EXPECT_NONFATAL_FAILURE(
      {
        QMessageBox box(QMessageBox::Question, QStringLiteral("请确认"),
                        QStringLiteral("确定删除这条用户心语?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setInformativeText(QStringLiteral("删除后可从归档恢复"));
        result = box.exec();
      },
      "title \"请确认\", text \"确定删除这条用户心语? | 删除后可从归档恢复\"");
  EXPECT_NE(result, QMessageBox::Yes);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ModalWatchdog, AnUnexpectedDialogFailsWithItsVisibleLabels) {
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("用户心语回复"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("手机号码：")));
  layout->addWidget(new QLabel(QStringLiteral("13800000001")));
  auto* hidden = new QLabel(QStringLiteral("隐藏的说明"));
  layout->addWidget(hidden);
  // The dialog is not shown yet, but the watchdog asks isVisibleTo, which is false for a label
  // hidden explicitly. Its text is therefore absent from the expected message.
  hidden->hide();
  int result = -1;
  EXPECT_NONFATAL_FAILURE(
      result = dialog.exec(),
      "did not expect: title \"用户心语回复\", text \"手机号码： | 13800000001\"");
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalWatchdog, ADialogItsDriverClosesPasses) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("请确认"), QStringLiteral("发布?"),
                  QMessageBox::Yes | QMessageBox::No);
  // Must be registered before exec(), which blocks until the box closes; the driver's timer then
  // fires inside the box's own event loop.
  testing_host::OnNextModal([](QDialog* dialog) {
    // A mnemonic clicks its button through a timer, after the drive is done.
    QTest::keyClick(dialog, Qt::Key_Y);
  });
  EXPECT_EQ(box.exec(), QMessageBox::Yes);
}

TEST(ModalWatchdog, ADialogFromInsideADriveIsDrivenByTheNextDriver) {
  QDialog outer;
  auto* open = new QPushButton(QStringLiteral("打开"), &outer);
  int innerResult = -1;
  QObject::connect(open, &QPushButton::clicked, &outer, [&] {
    QMessageBox inner(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("已保存"),
                      QMessageBox::Ok, &outer);
    innerResult = inner.exec();
    outer.accept();
  });
  testing_host::OnNextModal([open](QDialog*) {
    // Registered before the click, because click() returns only after the inner box has closed. A
    // later registration would leave that box without a driver.
    testing_host::OnNextModal([](QDialog* dialog) { dialog->accept(); });
    open->click();
  });
  EXPECT_EQ(outer.exec(), QDialog::Accepted);
  // accept() closes the box without pressing a button, so the result is QDialog::Accepted and not
  // QMessageBox::Ok.
  EXPECT_EQ(innerResult, QDialog::Accepted);
}

TEST(ModalWatchdog, ADialogItsDriverLeavesOpenFailsAndIsClosed) {
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("工单"));
  // The empty drive still marks the dialog as driven, so the watchdog allows its grace of 2000 ms
  // before it reports; this test takes about two seconds.
  EXPECT_NONFATAL_FAILURE(
      {
        testing_host::OnNextModal([](QDialog*) {});
        dialog.exec();
      },
      "left open by its driver: title \"工单\"");
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalWatchdog, APopupMenuIsNoModalDialog) {
  QMenu menu;
  menu.addAction(QStringLiteral("回复"));
  menu.popup({10, 10});
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
  // Gives the watchdog's zero-delay check time to run. It looks only at modal windows, so the
  // popup must still be open afterwards.
  QTest::qWait(50);
  EXPECT_TRUE(menu.isVisible());
  menu.close();
}

}  // namespace
