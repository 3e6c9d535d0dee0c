/*
 * Lets a store opener fetch its password from the operator through a callback, and turns a failed
 * open into another ask, a cancellation or the final refusal.
 */
#include "workstation/LoginDialog.h"

#include <QInputDialog>
#include <QLineEdit>

#include "server/store/Store.h"
#include "workstation/Display.h"
#include "workstation/RequestTrace.h"

namespace workstation {

std::optional<std::string> AskPasswordInDialog(const std::string& server, const QString& retry) {
  const QString reason = retry.isEmpty() ? QStringLiteral("数据库服务器需要密码。") : retry;
  bool ok = false;
  const QString password = QInputDialog::getText(
      nullptr, QStringLiteral("登录数据库"),
      QStringLiteral("%1\n连接：%2\n\n密码：").arg(reason, QString::fromStdString(server)),
      QLineEdit::Password, QString(), &ok);
  // Accepting a blank field yields an empty string, which still counts as typed; cancelling gives
  // nullopt.
  if (!ok) return std::nullopt;
  return password.toStdString();
}

std::optional<std::string> AskPassword(const std::string& server, const QString& retry) {
  if (!CanAskOperator()) return std::nullopt;
  return AskPasswordInDialog(server, retry);
}

std::unique_ptr<server::Store> OpenWithLogin(const StoreOpener& open, const LoginPrompt& ask) {
  QString retry;
  for (int attempt = 1;; ++attempt) {
    // Reset for each attempt: if the opener fails without calling the prompt, both stay false and
    // its error is rethrown at once.
    bool typed = false;
    bool cancelled = false;
    const server::PasswordPrompt prompt =
        [&](const std::string& server) -> std::optional<std::string> {
      std::optional<std::string> password = ask(server, retry);
      typed = password.has_value();
      cancelled = !typed;
      return password;
    };
    try {
      return open(prompt);
    } catch (const server::StoreError& error) {
      // Tested first, because a cancel also leaves `typed` false and would otherwise be rethrown
      // as a refusal.
      if (cancelled) throw LoginCancelled();
      if (!typed || error.Why() != server::StoreError::Reason::WrongPassword ||
          attempt == kLoginAttempts) {
        // The refusal that ends the start: the operator reads its message,
        // the trace the server's own words.
        TraceErrorDetail(error);
        throw;
      }
      // With 3 attempts, the first wrong password shows 3 - 1 = 2 left, the second 1; the third
      // has already been rethrown.
      retry = QStringLiteral("密码不正确，请重新输入（还可输入 %1 次）。")
                  .arg(kLoginAttempts - attempt);
    }
  }
}

}  // namespace workstation
