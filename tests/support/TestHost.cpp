/*
 * Points the process-wide application and host session at this object's own recorders, and on
 * destruction takes the session out and puts the earlier application back.
 */
#include "tests/support/TestHost.h"

#include <QMdiArea>

namespace testing_host {

TestHost::TestHost() : mainWindow(std::make_unique<QMainWindow>()), previous_(vcl::Application()) {
  mdiArea = new QMdiArea(mainWindow.get());
  mainWindow->setCentralWidget(mdiArea);
  mainWindow->resize(1024, 768);
  application.SetMainForm(mainWindow.get());
  application.SetHandle(0x1234);
  application.SetErrorDisplay([this](const std::string& m) { errors.push_back(m); });
  application.SetMessageDisplay([this](const std::string& m) { messages.push_back(m); });
  vcl::SetApplication(&application);
  zeb::InstallHostSession(&session);
}

TestHost::~TestHost() {
  // The window goes first, while the application and the session are still installed for anything
  // its widgets do on closing.
  mainWindow.reset();
  zeb::InstallHostSession(nullptr);
  vcl::SetApplication(previous_);
}

}  // namespace testing_host
