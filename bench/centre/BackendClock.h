#pragma once

#include <ctime>
#include <optional>

namespace centre_bench {

// The CPU time of one server process, read to the nanosecond through its
// CPU clock: the benchmark runs on the server's machine, so a session can
// read what each of its requests cost its server process.
class BackendClock {
 public:
  BackendClock() = default;  // reads nothing
  explicit BackendClock(long pid);

  bool Reads() const { return reads_; }
  // CPU seconds of the process so far, unless nothing is read or it is gone.
  std::optional<double> Read() const;

 private:
  bool reads_ = false;
  clockid_t clock_{};
};

}  // namespace centre_bench
