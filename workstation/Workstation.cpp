#include "workstation/Workstation.h"

#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <chrono>

#include "host/HostSession.h"
#include "platform/ui/Handles.h"
#include "server/FeedbackServer.h"
#include "server/SessionThread.h"
#include "server/demo/DemoData.h"
#include "server/store/OpenStore.h"
#include "workstation/LoginDialog.h"
#include "workstation/MainWindow.h"
#include "workstation/ReplyDrafts.h"
#include "workstation/RequestTrace.h"
#include "workstation/ServerSession.h"

namespace workstation {

namespace {

// The demo run: a store this start makes (a missing or empty file, or one in
// memory) gets the demo data, so that a first start has messages to work on.
// A store that existed keeps what it holds, entries or none. A password the
// store refuses is asked again in the login dialog.
// Runs on the store's thread; the login dialog is asked on the caller's.
std::unique_ptr<server::Store> OpenWorkstationStore(const Options& options,
                                                    const LoginPrompt& askPassword,
                                                    server::StoreThread& thread) {
  // Before the store opens: the trace has the store's own words of a refusal.
  if (options.trace) EnableRequestTrace();
  const LoginPrompt askOnCaller = [&](const std::string& server, const QString& retry) {
    std::optional<std::string> password;
    thread.OnCaller([&] { password = askPassword(server, retry); });
    return password;
  };
  const server::StoreTarget resolved = server::ResolveTarget(options.databasePath.toStdString());
  const bool newStore = resolved.kind.MakesNewStore(resolved.location);
  std::unique_ptr<server::Store> store = OpenWithLogin(
      [&](const server::PasswordPrompt& prompt) {
        return server::OpenStore(resolved,
                                 {.askPassword = prompt, .settings = options.storeSettings});
      },
      askOnCaller);
  auto* admin = dynamic_cast<server::StoreAdministration*>(store.get());
  if (newStore && admin != nullptr && !admin->HasEntries()) {
    admin->Seed(server::DemoSeedData(vcl::Now()));
  }
  return store;
}

// The drafts of a store that outlives the workstation, under the name its
// kind gives it (StoreKind::Identity).
std::unique_ptr<ReplyDrafts> DraftsFor(const QString& target, const QString& workerNo) {
  const server::StoreTarget resolved = server::ResolveTarget(target.toStdString());
  const std::optional<std::string> identity = resolved.kind.Identity(resolved.location);
  if (!identity) return nullptr;
  return std::make_unique<ReplyDrafts>(ReplyDrafts::DefaultFolder(),
                                       QString::fromStdString(*identity), workerNo);
}

// What befalls the drafts is said in the main window's status bar: that they
// are not kept, in a line of its own that stays there until they are kept
// again (a tip shown over a menu or a button does not wipe it), the rest as
// passing messages, as what the store did by itself is.
void ShowDraftLines(ReplyDrafts& drafts, MainWindow& window) {
  auto* trouble = new QLabel(&window);
  trouble->setObjectName(QStringLiteral("draftTrouble"));
  trouble->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
  trouble->hide();
  window.statusBar()->insertPermanentWidget(0, trouble);
  QObject::connect(&drafts, &ReplyDrafts::troubled, trouble, [trouble](const QString& line) {
    trouble->setText(line);
    trouble->setToolTip(line);
    trouble->show();
  });
  QObject::connect(&drafts, &ReplyDrafts::keptAgain, trouble,
                   [trouble, &window](const QString& line) {
                     trouble->hide();
                     window.statusBar()->showMessage(line);
                   });
  QObject::connect(&drafts, &ReplyDrafts::notice, &window,
                   [&window](const QString& line) { window.statusBar()->showMessage(line); });
}

}  // namespace

void Workstation::OnStore(const std::function<void(server::Store&)>& call) {
  seat_->Run([&call](server::FeedbackServer&, server::Store& store) { call(store); });
}

Workstation::Workstation(const Options& options, const QString& modulePath,
                         const LoginPrompt& askPassword)
    : previousApplication_(vcl::Application()),
      loader_(std::make_unique<ModuleLoader>(modulePath)),
      seat_(std::make_unique<server::SessionThread>(
          [&](server::StoreThread& thread) {
            return OpenWorkstationStore(options, askPassword, thread);
          },
          options.workerNo.isEmpty() ? std::nullopt
                                     : std::optional<std::string>(options.workerNo.toStdString()))),
      session_(std::make_unique<ServerSession>(*seat_)),
      window_(std::make_unique<MainWindow>(*loader_, *session_)) {
  seat_->Run([&options](server::FeedbackServer& server, server::Store&) {
    server.SetUndoWindow(std::chrono::minutes(options.undoMinutes));
  });
  // After the window, which shows what they say (what they find at start
  // reaches it from the event loop).
  drafts_ = DraftsFor(options.databasePath, session_->WorkerNo());
  if (drafts_) ShowDraftLines(*drafts_, *window_);
  session_->SetReplyDrafts(drafts_.get());
  vcl::SetApplication(&application_);
  application_.SetMainForm(window_.get());
  application_.SetHandle(vcl::HandleOf(window_.get()));
  zeb::InstallHostSession(session_.get());
}

// The module's windows are closed first, as the operator would close them,
// so that they run their close handling. The order after that matters: the
// module's windows die with the main window while the module is still
// loaded, and the module's unload hands the application object back before
// this one goes.
Workstation::~Workstation() {
  window_->MdiArea()->closeAllSubWindows();
  window_.reset();
  zeb::InstallHostSession(nullptr);
  session_.reset();
  drafts_.reset();
  seat_.reset();
  loader_.reset();
  vcl::SetApplication(previousApplication_);
}

}  // namespace workstation
