#include "bench/centre/DatabaseCpu.h"

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "bench/centre/ProcessStat.h"
#include "server/postgres/PgConnection.h"

namespace centre_bench {

namespace {

constexpr std::chrono::milliseconds kInterval{100};

// User and system CPU seconds of process `pid`, if it still runs.
std::optional<double> CpuSeconds(long pid) {
  const std::vector<std::string> fields = ProcessStatFields(pid);
  if (fields.size() < 13) return std::nullopt;
  return TicksToSeconds(std::stod(fields[11]) + std::stod(fields[12]));
}

}  // namespace

DatabaseCpu::DatabaseCpu(const std::string& superuserConninfo, std::string rolePrefix)
    : rolePrefix_(std::move(rolePrefix)),
      thread_([this, superuserConninfo] { Sample(superuserConninfo); }) {}

DatabaseCpu::~DatabaseCpu() { Stop(); }

void DatabaseCpu::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::map<std::string, double> DatabaseCpu::Seconds() const {
  std::map<std::string, double> seconds;
  for (const auto& [pid, backend] : backends_) {
    seconds[backend.database] += backend.last - backend.first;
  }
  return seconds;
}

void DatabaseCpu::Sample(const std::string& conninfo) {
  try {
    server::postgres::Connection connection(conninfo, {});
    const std::string pattern = rolePrefix_ + "%";
    bool firstLook = true;
    while (!stop_) {
      const server::postgres::Result rows = connection.Exec(
          "SELECT pid, datname FROM pg_stat_activity WHERE usename LIKE $1", {pattern});
      for (int i = 0; i < rows.Rows(); ++i) {
        const long pid = static_cast<long>(rows.Int64(i, 0));
        const std::optional<double> cpu = CpuSeconds(pid);
        if (!cpu) continue;
        const auto [at, added] = backends_.try_emplace(pid);
        if (added) {
          at->second.database = rows.Text(i, 1);
          at->second.first = firstLook ? *cpu : 0;
        }
        at->second.last = *cpu;
      }
      firstLook = false;
      std::this_thread::sleep_for(kInterval);
    }
  } catch (const std::exception& error) {
    error_ = error.what();
  }
}

}  // namespace centre_bench
