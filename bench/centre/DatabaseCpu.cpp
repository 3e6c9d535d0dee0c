/*
 * Measures CPU time per database by repeatedly reading the clocks of matching backends on one
 * background thread. That thread fills the map of backends and the error text without a lock, so
 * both may be read only after Stop() has joined it. A standard exception in a look ends the
 * sampling and leaves what was gathered so far.
 */
#include "bench/centre/DatabaseCpu.h"

#include <chrono>
#include <exception>
#include <future>
#include <optional>

namespace centre_bench {

namespace {

constexpr std::chrono::milliseconds kInterval{100};

}  // namespace

// The connection is opened, used and closed on the sampling thread, its
// owner; the constructor returns once the first look is taken (or failed).
DatabaseCpu::DatabaseCpu(const std::string& superuserConninfo, std::string rolePrefix)
    : rolePrefix_(std::move(rolePrefix)) {
  std::promise<void> looked;
  std::future<void> firstLook = looked.get_future();
  thread_ = std::thread([this, superuserConninfo, &looked] {
    std::unique_ptr<server::postgres::Connection> connection;
    try {
      connection = std::make_unique<server::postgres::Connection>(superuserConninfo,
                                                                  server::PasswordPrompt{});
      Look(*connection, true);
    } catch (const std::exception& error) {
      error_ = error.what();
      looked.set_value();
      return;
    }
    looked.set_value();
    Sample(*connection);
  });
  firstLook.wait();
}

DatabaseCpu::~DatabaseCpu() { Stop(); }

void DatabaseCpu::Stop() {
  // The flag is tested once a round, so the join can wait for one interval and one look. A second
  // call, as from the destructor, finds nothing to join.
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

void DatabaseCpu::Look(server::postgres::Connection& connection, bool first) {
  const server::postgres::Result rows = connection.Exec(
      "SELECT pid, datname FROM pg_stat_activity WHERE usename LIKE $1", {rolePrefix_ + "%"});
  for (int i = 0; i < rows.Rows(); ++i) {
    const long pid = static_cast<long>(rows.Int64(i, 0));
    const auto [at, added] = backends_.try_emplace(pid);
    if (added) at->second.clock = BackendClock(pid);
    const std::optional<double> cpu = at->second.clock.Read();
    if (!cpu) continue;
    if (at->second.database.empty()) {
      at->second.database = rows.Text(i, 1);
      // With a first look at 2.5 s and a last at 4.0 s a backend counts 1.5 s; one found later
      // starts from 0 and counts the full 4.0 s.
      at->second.first = first ? *cpu : 0;
    }
    at->second.last = *cpu;
  }
}

void DatabaseCpu::Sample(server::postgres::Connection& connection) {
  try {
    while (!stop_) {
      std::this_thread::sleep_for(kInterval);
      Look(connection, false);
    }
  } catch (const std::exception& error) {
    error_ = error.what();
  }
}

}  // namespace centre_bench
