/*
 * Tallies active backends by wait event on a thread with its own connection. The counts have no
 * lock, so read them, the looks and the error after Stop has joined the thread.
 */
#include "bench/centre/WaitSampler.h"

#include <chrono>
#include <exception>

#include "server/postgres/PgConnection.h"

namespace centre_bench {

namespace {
constexpr std::chrono::milliseconds kInterval{10};
}  // namespace

// thread_ is declared last, so the members Sample uses exist before it starts; the conninfo is
// captured by copy because the argument may be gone while the thread runs.
WaitSampler::WaitSampler(const std::string& superuserConninfo, std::string rolePrefix)
    : rolePrefix_(std::move(rolePrefix)),
      thread_([this, superuserConninfo] { Sample(superuserConninfo); }) {}

WaitSampler::~WaitSampler() { Stop(); }

void WaitSampler::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void WaitSampler::Sample(const std::string& conninfo) {
  try {
    server::postgres::Connection connection(conninfo, {});
    const std::string pattern = rolePrefix_ + "%";
    while (!stop_) {
      const server::postgres::Result rows = connection.Exec(
          "SELECT coalesce(wait_event_type || ':' || wait_event, 'running'), count(*) "
          "FROM pg_stat_activity WHERE state = 'active' AND usename LIKE $1 GROUP BY 1",
          {pattern});
      // Each look adds its backends: 3 and then 2 on one event make 5.
      for (int i = 0; i < rows.Rows(); ++i) counts_[rows.Text(i, 0)] += rows.Int64(i, 1);
      ++looks_;
      std::this_thread::sleep_for(kInterval);
    }
  } catch (const std::exception& error) {
    error_ = error.what();
  }
}

}  // namespace centre_bench
