#pragma once

#include <string>
#include <vector>

#include "tests/support/RecordingHostSession.h"

namespace testing_host {

// One kind of error a host session can raise: the platform's exception types,
// the standard library's, and a thrown value that is no exception at all.
struct ErrorKind {
  std::string name;  // for test names: letters, digits and '_'
  RecordingHostSession::Raise raise;
  std::string message;  // what a display shows for it
  bool isException;     // derives from std::exception
};

const std::vector<ErrorKind>& ErrorKinds();

}  // namespace testing_host
