#include "workstation/LoginDialog.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace workstation {

std::optional<std::string> AskPassword(const std::string& target) {
  const QString platform = QGuiApplication::platformName();
  if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
    return std::nullopt;
  }
  bool ok = false;
  // The target may carry a password of its own; only the host and user are shown.
  const QString password = QInputDialog::getText(
      nullptr, QStringLiteral("登录数据库"),
      QStringLiteral("数据库服务器需要密码。\n连接：%1\n\n密码：")
          .arg(QString::fromStdString(target).section(QLatin1Char('@'), -1)),
      QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return password.toStdString();
}

}  // namespace workstation
