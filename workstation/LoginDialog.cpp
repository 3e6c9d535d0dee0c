#include "workstation/LoginDialog.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace workstation {

std::optional<std::string> AskPassword(const std::string& server) {
  const QString platform = QGuiApplication::platformName();
  if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
    return std::nullopt;
  }
  bool ok = false;
  const QString password =
      QInputDialog::getText(nullptr, QStringLiteral("登录数据库"),
                            QStringLiteral("数据库服务器需要密码。\n连接：%1\n\n密码：")
                                .arg(QString::fromStdString(server)),
                            QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return password.toStdString();
}

}  // namespace workstation
