/*
 * Reads another process's CPU time through its POSIX CPU clock; without a usable clock, Read
 * answers nullopt rather than zero.
 */
#include "bench/centre/BackendClock.h"

#include <sys/types.h>

namespace centre_bench {

BackendClock::BackendClock(long pid) {
  reads_ = clock_getcpuclockid(static_cast<pid_t>(pid), &clock_) == 0;
}

std::optional<double> BackendClock::Read() const {
  timespec now{};
  if (!reads_ || clock_gettime(clock_, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace centre_bench
