#include "workstation/Workstation.h"

#include <QMdiArea>
#include <filesystem>
#include <system_error>

#include "host/HostSession.h"
#include "platform/ui/Handles.h"
#include "server/FeedbackServer.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteStore.h"
#include "server/store/OpenStore.h"
#include "workstation/LoginDialog.h"
#include "workstation/MainWindow.h"
#include "workstation/RequestTrace.h"
#include "workstation/ServerSession.h"

namespace workstation {

namespace {

// The demo run: a SQLite file this start makes (a missing or empty file, or
// ":memory:") gets the demo data, so that a first start has messages to work
// on. A store that existed keeps what it holds, entries or none.
std::unique_ptr<server::Store> OpenWorkstationStore(const std::string& target) {
  const vcl::TDateTime today = vcl::Now();
  std::error_code error;
  const bool newFile = target == ":memory:" || !std::filesystem::exists(target, error) ||
                       std::filesystem::file_size(target, error) == 0;
  std::unique_ptr<server::Store> store = server::OpenStore(target, {AskPassword, today});
  auto* sqlite = dynamic_cast<server::SqliteStore*>(store.get());
  if (newFile && sqlite != nullptr && !sqlite->HasEntries()) {
    sqlite->Seed(server::DemoSeedData(today));
  }
  return store;
}

}  // namespace

Workstation::Workstation(const Options& options, const QString& modulePath)
    : previousApplication_(vcl::Application()),
      loader_(std::make_unique<ModuleLoader>(modulePath)),
      store_(OpenWorkstationStore(options.databasePath.toStdString())),
      server_(std::make_unique<server::FeedbackServer>(
          *store_, options.workerNo.isEmpty()
                       ? std::nullopt
                       : std::optional<std::string>(options.workerNo.toStdString()))),
      session_(std::make_unique<ServerSession>(*server_)),
      window_(std::make_unique<MainWindow>(*loader_, *session_, *server_)) {
  if (options.trace) {
    EnableRequestTrace();
  }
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
  server_.reset();
  store_.reset();
  loader_.reset();
  vcl::SetApplication(previousApplication_);
}

}  // namespace workstation
