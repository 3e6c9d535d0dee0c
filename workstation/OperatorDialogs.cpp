#include "workstation/OperatorDialogs.h"

#include <QMessageBox>

#include "platform/ui/Application.h"

namespace workstation {

bool AnswerWithMessageBox(OperatorDialog kind, const QString& message) {
  QWidget* owner = vcl::Application() != nullptr ? vcl::Application()->MainForm() : nullptr;
  if (kind == OperatorDialog::Notice) {
    QMessageBox::information(owner, QStringLiteral("提示"), message);
    return true;
  }
  return QMessageBox::question(owner, QStringLiteral("请确认"), message,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace workstation
