#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace centre_bench {

// The CPU time the operators' server processes use while the sessions run,
// summed by the database they serve: every 100 ms a look at
// pg_stat_activity for the operators' backends and at /proc for each one's
// CPU time. A backend seen at the first look counts from there, one that
// starts later from its start; the last moments of one that ends between two
// looks are missed, alike for every database.
class DatabaseCpu {
 public:
  DatabaseCpu(const std::string& superuserConninfo, std::string rolePrefix);
  ~DatabaseCpu();  // stops sampling
  DatabaseCpu(const DatabaseCpu&) = delete;
  DatabaseCpu& operator=(const DatabaseCpu&) = delete;

  void Stop();
  // Seconds of CPU by database.
  std::map<std::string, double> Seconds() const;
  std::string Error() const { return error_; }

 private:
  struct Backend {
    std::string database;
    double first = 0, last = 0;  // CPU seconds at the first and the last look
  };
  void Sample(const std::string& conninfo);

  std::string rolePrefix_;
  std::atomic<bool> stop_{false};
  std::map<long, Backend> backends_;
  std::string error_;
  std::thread thread_;
};

}  // namespace centre_bench
