#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace centre_bench {

// What the operators' server processes are doing while the sessions run:
// every few milliseconds a look at pg_stat_activity, counting each active
// operator backend by its wait event ("running" when it waits for nothing).
// Lock waits that serialise the sessions show up here as Lock:…, commits
// waiting for the disk as IO:WALSync.
class WaitSampler {
 public:
  WaitSampler(const std::string& superuserConninfo, std::string rolePrefix);
  ~WaitSampler();  // stops sampling
  WaitSampler(const WaitSampler&) = delete;
  WaitSampler& operator=(const WaitSampler&) = delete;

  void Stop();
  // Samples per wait event, and the number of looks taken.
  const std::map<std::string, std::int64_t>& Counts() const { return counts_; }
  std::int64_t Looks() const { return looks_; }
  std::string Error() const { return error_; }

 private:
  void Sample(const std::string& conninfo);

  std::string rolePrefix_;
  std::atomic<bool> stop_{false};
  std::map<std::string, std::int64_t> counts_;
  std::int64_t looks_ = 0;
  std::string error_;
  std::thread thread_;
};

}  // namespace centre_bench
