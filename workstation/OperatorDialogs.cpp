#include "workstation/OperatorDialogs.h"

#include <QMessageBox>

#include "platform/ui/Application.h"
#include "workstation/ApplicationSetup.h"

namespace workstation {

bool AnswerWithMessageBox(OperatorDialog kind, const QString& message) {
  QWidget* owner = vcl::Application() != nullptr ? vcl::Application()->MainForm() : nullptr;
  if (kind == OperatorDialog::Notice) {
    QMessageBox::information(owner, QStringLiteral("提示"), message);
    return true;
  }
  // Enter answers yes and Escape no, as operators are used to; a cautious
  // question starts on no, so that Enter keeps the work.
  QMessageBox question(QMessageBox::Question, QStringLiteral("请确认"), message,
                       QMessageBox::Yes | QMessageBox::No, owner);
  question.setDefaultButton(kind == OperatorDialog::CautiousQuestion ? QMessageBox::No
                                                                     : QMessageBox::Yes);
  question.setEscapeButton(QMessageBox::No);
  return question.exec() == QMessageBox::Yes;
}

void ShowStartRefusal(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kDisplayName), message, QMessageBox::Ok);
  box.exec();
}

}  // namespace workstation
