#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/centre/BackendClock.h"
#include "server/postgres/PgConnection.h"

namespace centre_bench {

// The CPU time the operators' server processes use while the sessions run,
// summed by the database they serve: a first look when constructed, then
// every 100 ms, at pg_stat_activity for the operators' backends and at each
// one's CPU clock. A backend seen at the first look counts from
// there, one that starts later from its start; the last moments of one that
// ends between two looks are missed, alike for every database.
class DatabaseCpu {
 public:
  DatabaseCpu(const std::string& superuserConninfo, std::string rolePrefix);
  ~DatabaseCpu();  // stops sampling
  DatabaseCpu(const DatabaseCpu&) = delete;
  DatabaseCpu& operator=(const DatabaseCpu&) = delete;

  void Stop();
  // Seconds of CPU by database.
  std::map<std::string, double> Seconds() const;
  // What stopped the sampling, once Stop() has returned.
  std::string Error() const { return error_; }

 private:
  struct Backend {
    BackendClock clock;
    std::string database;        // empty until its clock was first read
    double first = 0, last = 0;  // CPU seconds at the first and the last look
  };
  void Look(server::postgres::Connection& connection, bool first);
  void Sample(server::postgres::Connection& connection);

  std::string rolePrefix_;
  std::atomic<bool> stop_{false};
  std::map<long, Backend> backends_;
  std::string error_;
  std::thread thread_;
};

}  // namespace centre_bench
