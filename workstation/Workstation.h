#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/ui/Application.h"
#include "workstation/LoginDialog.h"
#include "workstation/ModuleLoader.h"
#include "workstation/Options.h"

namespace server {
class SessionThread;
class Store;
}  // namespace server

namespace workstation {

class ReplyDrafts;

class MainWindow;
class ServerSession;

// The whole demo host, wired together: the store and the feedback server,
// the host session installed for the module, the application object bound
// to the main window, and the loader of the module. Needs a QApplication.
// The application object it creates is current while it lives; the one
// current before is put back when it goes.
class Workstation {
 public:
  // Throws when the store cannot be opened or the worker may not log in,
  // before any window exists; LoginCancelled when the operator cancels the
  // login dialog. `askPassword` asks for a database password the store
  // needs (tests put a script here).
  explicit Workstation(const Options& options,
                       const QString& modulePath = ModuleLoader::DefaultModulePath(),
                       const LoginPrompt& askPassword = AskPassword);
  ~Workstation();
  Workstation(const Workstation&) = delete;
  Workstation& operator=(const Workstation&) = delete;

  vcl::TApplication& App() { return application_; }
  // Runs `call` with the store on the store's thread, and waits.
  void OnStore(const std::function<void(server::Store&)>& call);
  ServerSession& Session() { return *session_; }
  MainWindow& Window() { return *window_; }

 private:
  vcl::TApplication* previousApplication_;
  vcl::TApplication application_;
  std::unique_ptr<ModuleLoader> loader_;
  std::unique_ptr<server::SessionThread> seat_;  // the store and its server, on their thread
  std::unique_ptr<ServerSession> session_;
  std::unique_ptr<ReplyDrafts> drafts_;  // none for a store in memory
  std::unique_ptr<MainWindow> window_;
};

}  // namespace workstation
