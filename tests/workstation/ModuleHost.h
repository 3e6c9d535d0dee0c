#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "workstation/Workstation.h"

class QWidget;
struct sqlite3;

namespace workstation_testing {

// The workstation with the built module and an in-memory store, shown on
// the offscreen screen. Errors, plain messages and the operator's dialogs
// are recorded; questions are answered from a script (none left: the test
// fails and the answer is no).
class ModuleHost {
 public:
  ModuleHost();

  workstation::Workstation host;
  std::vector<std::string> errors;
  std::vector<std::string> messages;
  std::vector<QString> notices;
  std::vector<QString> questions;
  std::deque<bool> answers;

  // Opens the feedback window through the main window and returns it; the
  // test fails when it does not open.
  QWidget* OpenFeedbackWindow();

  // The in-memory store under the workstation, for reading it directly.
  sqlite3* StoreDb();
};

}  // namespace workstation_testing
