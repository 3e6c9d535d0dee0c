#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "tests/support/RecordingHostSession.h"

class QMdiArea;

namespace testing_host {

// A host for window tests: an application object whose main form is an MDI
// main window, the recording session installed, and recorders in place of the
// error display and the plain message box. Everything is put back on
// destruction.
class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  RecordingHostSession session;
  vcl::TApplication application;
  std::unique_ptr<QMainWindow> mainWindow;
  QMdiArea* mdiArea = nullptr;

  std::vector<std::string> errors;    // what the standard error display showed
  std::vector<std::string> messages;  // what ShowMessage showed

 private:
  vcl::TApplication* previous_;
};

}  // namespace testing_host
