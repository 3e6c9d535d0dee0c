// The demo customer-service workstation: serves the 用户心语 module from an
// embedded feedback store.
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "workstation/AdminCommands.h"
#include "workstation/ApplicationSetup.h"
#include "workstation/Display.h"
#include "workstation/LoginDialog.h"
#include "workstation/MainWindow.h"
#include "workstation/OperatorDialogs.h"
#include "workstation/Options.h"
#include "workstation/Screenshot.h"
#include "workstation/WindowLayout.h"
#include "workstation/Workstation.h"

namespace {

// The text is converted to the locale's 8-bit encoding; the temporary byte array lives until the
// call ends, so the pointer passed to fprintf stays valid.
void Print(std::FILE* stream, const QString& text) {
  std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a password in the store target leaves the process's
  // arguments before anything, Qt included, reads or copies them.
  const QStringList arguments = workstation::TakeArguments(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("workstation"));
  const workstation::ParsedOptions parsed = workstation::ParseOptions(arguments);
  if (parsed.outcome == workstation::ParsedOptions::Outcome::Help) {
    Print(stdout, parsed.message);
    return 0;
  }
  if (parsed.outcome == workstation::ParsedOptions::Outcome::Error) {
    Print(stderr, parsed.message);
    return 2;
  }
  // An administrator's command needs no display and opens no window.
  if (parsed.outcome == workstation::ParsedOptions::Outcome::Admin) {
    const workstation::AdminOutcome outcome = workstation::RunAdminCommand(parsed.admin);
    Print(outcome.ok ? stdout : stderr, outcome.message);
    return outcome.ok ? 0 : 1;
  }
  const workstation::Options& options = parsed.options;
  if (!workstation::HasDisplay()) {
    if (options.screenshotPath.isEmpty()) {
      Print(stderr, QStringLiteral("no display: run with QT_QPA_PLATFORM=offscreen "
                                   "or use --screenshot FILE"));
      return 2;
    }
    workstation::UseOffscreenPlatform();
  }

  QApplication application(argc, argv);
  workstation::SetUpApplication(application);
  try {
    workstation::Workstation host(options);
    if (!options.screenshotPath.isEmpty()) {
      const QString failure = workstation::TakeScreenshot(host, options.screenshotPath);
      if (!failure.isEmpty()) {
        Print(stderr, QStringLiteral("screenshot failed: %1").arg(failure));
        return 1;
      }
      return 0;
    }
    QSettings settings(QSettings::UserScope, QStringLiteral("useridea"),
                       QStringLiteral("workstation"));
    workstation::RestoreWindowLayout(host.Window(), settings);
    host.Window().show();
    // From the event loop, as the operator's click on its menu item would.
    if (options.openUserIdea) {
      QTimer::singleShot(0, &host.Window(), [&host] { host.Window().OpenUserIdea(); });
    }
    const int status = QApplication::exec();
    workstation::SaveWindowLayout(host.Window(), settings);
    return status;
  } catch (const workstation::LoginCancelled&) {
    return workstation::kLoginCancelledStatus;
  } catch (const std::exception& error) {
    // Started from the desktop's menu, the operator sees no standard error.
    const QString message = QString::fromUtf8(error.what());
    Print(stderr, message);
    if (options.screenshotPath.isEmpty() && workstation::CanAskOperator()) {
      workstation::ShowStartRefusal(message);
    }
    return 1;
  }
}
