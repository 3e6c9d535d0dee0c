#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/store/StoreKind.h"

namespace workstation {

// The operator cancelled the login dialog: the start ends without a refusal
// to report (the workstation exits with kLoginCancelledStatus).
class LoginCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "login cancelled"; }
};

// The workstation's exit status when the operator cancels the login.
inline constexpr int kLoginCancelledStatus = 3;
// How many passwords the operator may type before the start is refused.
inline constexpr int kLoginAttempts = 3;

// Asks for the database password of `server` ("user@host:port/database").
// `retry` is empty at the first ask and otherwise says why it asks again.
// Empty when the operator cancels.
using LoginPrompt =
    std::function<std::optional<std::string>(const std::string& server, const QString& retry)>;

// The login dialog, modal; empty when the operator cancels it.
std::optional<std::string> AskPasswordInDialog(const std::string& server, const QString& retry);
// The login dialog where there is a screen to ask on; empty without one.
std::optional<std::string> AskPassword(const std::string& server, const QString& retry);

using StoreOpener = std::function<std::unique_ptr<server::Store>(const server::PasswordPrompt&)>;

// Opens a store through `open` with `ask` as its password prompt. When the
// store refuses a password the operator typed, the operator is asked again,
// up to kLoginAttempts passwords in all, and the last refusal is thrown; a
// password the operator did not type (the target's, PGPASSWORD's) is
// refused at once. Throws LoginCancelled when the operator cancels.
std::unique_ptr<server::Store> OpenWithLogin(const StoreOpener& open, const LoginPrompt& ask);

}  // namespace workstation
