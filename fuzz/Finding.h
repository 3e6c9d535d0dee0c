#pragma once

#include <stdexcept>

namespace fuzzing {

// A broken promise found by a fuzzing case: raised where a run must stop and
// be reported, as a crash under the fuzzer and a failure when replayed.
class Finding : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace fuzzing
