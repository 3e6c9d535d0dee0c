#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "tests/workstation/StoreRows.h"
#include "workstation/Workstation.h"

class QWidget;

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

  // The rows a query over the in-memory store under the workstation gives
  // (see StoreRows), read on the store's thread.
  std::vector<Row> StoreRows(const char* sql, std::initializer_list<std::string> parameters = {});
  // The ids of the entries with this number and message.
  std::vector<Row> EntryIds(const std::string& callerNo, const std::string& question);
};

}  // namespace workstation_testing
