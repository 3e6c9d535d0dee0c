#pragma once

#include <string>
#include <vector>

namespace centre_bench {

// The fields of /proc/PID/stat after the command's name (which may hold
// spaces): the state is field 0, the parent 1, user and system CPU 11 and 12,
// those of reaped children 13 and 14, in clock ticks. Empty when the process
// is gone.
std::vector<std::string> ProcessStatFields(long pid);

// Clock ticks as seconds.
double TicksToSeconds(double ticks);

}  // namespace centre_bench
