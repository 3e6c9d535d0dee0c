/*
 * Reads a process's kernel statistics line and splits up what follows its command name.
 */
#include "bench/centre/ProcessStat.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace centre_bench {

std::vector<std::string> ProcessStatFields(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::vector<std::string> after;
  // The last parenthesis ends the name even if the name holds one: 7 (a) b) S 1 gives S and 1. A
  // missing file has no parenthesis and returns empty.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) return after;
  std::istringstream rest(line.substr(close + 2));
  for (std::string field; rest >> field;) after.push_back(field);
  return after;
}

double TicksToSeconds(double ticks) { return ticks / static_cast<double>(sysconf(_SC_CLK_TCK)); }

}  // namespace centre_bench
