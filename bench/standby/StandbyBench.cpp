// A call centre on a primary with a synchronous streaming standby: the
// centre benchmark's operator sessions with everything on the primary,
// then with their list queries on the standby and their changes on the
// primary, and then the failover drill: the sessions on a target over both
// servers (read-write for changes, prefer-standby for lists) while the
// primary is killed and the standby promoted. Prints the query's median
// and 99th percentile, replies per second and the CPU each server used;
// for the drill the time from the primary's death to each session's next
// request that went through, and the changes lost (must be 0).
//
//   bench_standby [--entries N] [--sessions N] [--iterations N]
//                 [--drill-seconds S] [--kill-after S] [--fast-commit] [--port N]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/centre/CentreData.h"
#include "bench/centre/Latencies.h"
#include "bench/centre/OperatorSession.h"
#include "platform/data/TextRules.h"
#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresStore.h"
#include "testing/postgres/PrivateServer.h"

namespace standby_bench {
namespace {

using centre_bench::CentreOperator;
using centre_bench::SessionPlan;
using centre_bench::SessionResult;
using Clock = std::chrono::steady_clock;
using testing_pg::ConninfoPair;
using testing_pg::PrivateServer;

constexpr const char* kDatabase = "centre";

struct Options {
  std::int64_t entries = 1'000'000;
  int sessions = 50;
  int iterations = 100;
  double drillSeconds = 15;
  double killAfter = 5;
  bool durable = true;
  int port = 5432;
};

[[noreturn]] void Usage(const char* problem, int status = 2) {
  std::fprintf(stderr,
               "%s\n"
               "usage: bench_standby [options]\n"
               "  --entries N         entries seeded (default 1000000)\n"
               "  --sessions N        operator sessions at once (default 50, at most 55)\n"
               "  --iterations N      query-reply rounds per session and setup (default 100)\n"
               "  --drill-seconds S   length of the failover drill (default 15)\n"
               "  --kill-after S      the primary dies this long into it (default 5)\n"
               "  --fast-commit       keep fsync off, as the test servers have it\n"
               "  --port N            port naming the servers' sockets (default 5432)\n",
               problem);
  std::exit(status);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> double {
      if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      if (*end != '\0' || v < 0) Usage(("bad value for " + arg).c_str());
      return v;
    };
    if (arg == "--help") {
      Usage("Operator sessions on a primary and its synchronous standby.", 0);
    } else if (arg == "--entries") {
      options.entries = static_cast<std::int64_t>(value());
    } else if (arg == "--sessions") {
      options.sessions = static_cast<int>(value());
    } else if (arg == "--iterations") {
      options.iterations = static_cast<int>(value());
    } else if (arg == "--drill-seconds") {
      options.drillSeconds = value();
    } else if (arg == "--kill-after") {
      options.killAfter = value();
    } else if (arg == "--fast-commit") {
      options.durable = false;
    } else if (arg == "--port") {
      options.port = static_cast<int>(value());
    } else {
      Usage(("unknown option " + arg).c_str());
    }
  }
  // Each session holds two connections on a server with lists on the
  // standby; the test scripts' servers take 120.
  if (options.sessions < 1 || options.sessions > 55) Usage("sessions must be 1 to 55");
  if (options.entries < 1 || options.iterations < 1 || options.killAfter >= options.drillSeconds) {
    Usage("entries and iterations must be positive, and the kill inside the drill");
  }
  return options;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds the server's processes used so far: the postmaster's own and
// that of its children, the ones reaped (sessions that ended) and the
// running ones (backends, WAL sender or receiver, checkpointer ...).
double CpuSeconds(const PrivateServer& server) {
  std::ifstream pidFile(server.Directory() + "/data/postmaster.pid");
  long postmaster = 0;
  pidFile >> postmaster;
  if (postmaster == 0) return 0;
  const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // Fields after the command in parentheses: state ppid ... utime(14)
    // stime(15) cutime(16) cstime(17), counted from pid as 1.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    const std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                     std::istream_iterator<std::string>()};
    if (f.size() < 15) continue;
    const long pid = std::stol(name);
    const long ppid = std::stol(f[1]);
    if (pid != postmaster && ppid != postmaster) continue;
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    if (pid == postmaster) ticks += std::stod(f[13]) + std::stod(f[14]);
    total += ticks / tick;
  }
  return total;
}

void MakeDurable(const PrivateServer& server) {
  server::postgres::Connection admin(server.SuperuserConninfo("postgres"), {});
  admin.Run("ALTER SYSTEM SET fsync = on");
  admin.Run("ALTER SYSTEM SET synchronous_commit = on");
  admin.Run("ALTER SYSTEM SET full_page_writes = on");
  admin.Run("SELECT pg_reload_conf()");
  for (int attempt = 0; attempt < 100; ++attempt) {
    server::postgres::Connection probe(server.SuperuserConninfo("postgres"), {});
    if (probe.Exec("SHOW fsync").Text(0, 0) == "on") return;
    usleep(20'000);
  }
  throw std::runtime_error("the server did not take up fsync = on");
}

// An operator's key=value target on the given socket directories.
std::string Target(const CentreOperator& op, const std::string& hosts, int port,
                   const std::string& attrs = {}) {
  std::string target = ConninfoPair("host", hosts) + " port=" + std::to_string(port) + ' ' +
                       ConninfoPair("user", op.op.login) + ' ' +
                       ConninfoPair("password", op.password) + ' ' +
                       ConninfoPair("dbname", kDatabase);
  if (!attrs.empty()) target += " target_session_attrs=" + attrs;
  return target;
}

struct Round {
  std::vector<SessionResult> results;
  SessionResult all;
  double wall = 0;
  double primaryCpu = 0, standbyCpu = 0;
};

// Runs the sessions of `plans` at once; `during` runs on this thread once
// they have started.
template <typename During>
Round RunSessions(std::vector<SessionPlan>& plans, const PrivateServer& primary,
                  const PrivateServer& standby, const During& during) {
  Round round;
  round.results.resize(plans.size());
  centre_bench::SessionStart sessionStart(plans.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    threads.emplace_back(
        [&, i] { round.results[i] = centre_bench::RunSession(plans[i], sessionStart); });
  }
  sessionStart.connected.wait();
  const double primaryBefore = CpuSeconds(primary);
  const double standbyBefore = CpuSeconds(standby);
  sessionStart.go.count_down();
  const auto start = Clock::now();
  during();
  for (std::thread& t : threads) t.join();
  round.wall = SecondsSince(start);
  round.primaryCpu = CpuSeconds(primary) - primaryBefore;
  round.standbyCpu = CpuSeconds(standby) - standbyBefore;
  for (const SessionResult& r : round.results) {
    if (!r.failure.empty()) std::printf("a session %s\n", r.failure.c_str());
    round.all.query.Merge(r.query);
    round.all.reply.Merge(r.reply);
    round.all.remove.Merge(r.remove);
    round.all.listedRows.Merge(r.listedRows);
    round.all.replies.insert(round.all.replies.end(), r.replies.begin(), r.replies.end());
    round.all.deletes.insert(round.all.deletes.end(), r.deletes.begin(), r.deletes.end());
  }
  return round;
}

// The CPU figures only where both servers lived through the round.
void PrintRound(const char* name, const Round& r, bool cpu = true) {
  const auto& q = r.all.query;
  std::printf(
      "%-26s query median %7.2f ms  p99 %7.2f ms  reply median %6.2f ms  p99 %7.2f ms  "
      "%5.0f replies/s  failed %lld  rows per list median %.0f  wall %.1f s\n",
      name, q.times.Percentile(50), q.times.Percentile(99), r.all.reply.times.Percentile(50),
      r.all.reply.times.Percentile(99), static_cast<double>(r.all.reply.applied) / r.wall,
      static_cast<long long>(q.failed) + static_cast<long long>(r.all.reply.failed) +
          static_cast<long long>(r.all.remove.failed),
      r.all.listedRows.Percentile(50), r.wall);
  if (cpu) {
    std::printf("%-26s CPU: primary %.1f s (%.1f cores), standby %.1f s (%.1f cores)\n", "",
                r.primaryCpu, r.primaryCpu / r.wall, r.standbyCpu, r.standbyCpu / r.wall);
  }
}

std::vector<SessionPlan> Plans(const std::vector<CentreOperator>& operators,
                               const Options& options) {
  const vcl::TDateTime today = vcl::Date();
  std::vector<SessionPlan> plans;
  for (std::size_t i = 0; i < operators.size(); ++i) {
    SessionPlan plan;
    plan.workerNo = operators[i].op.staffno;
    plan.regionPosition = operators[i].regionPosition;
    plan.monthBegin = vcl::IncMonth(today, -1);
    plan.monthEnd = today;
    plan.iterations = options.iterations;
    plan.seed = static_cast<std::uint32_t>(2000 + i);
    plans.push_back(std::move(plan));
  }
  return plans;
}

int Run(const Options& options) {
  PrivateServer primary("useridea-standbybench-p", options.port, PrivateServer::Log::Keep);
  {
    server::postgres::Connection postgres(primary.SuperuserConninfo("postgres"), {});
    postgres.Run("CREATE DATABASE centre");
  }
  auto admin = server::PostgresAdministration::Initialize(primary.SuperuserConninfo(kDatabase), {});
  auto start = Clock::now();
  admin->Seed(centre_bench::CentreSeedData(options.entries, vcl::Now()));
  const std::vector<CentreOperator> operators = centre_bench::CentreOperators(options.sessions);
  for (const CentreOperator& op : operators) {
    admin->AddOperator(op.op);
    const std::string alter =
        admin->Connection()
            .Exec("SELECT format('ALTER ROLE %I PASSWORD %L', $1::text, $2::text)",
                  {op.op.login, op.password})
            .Text(0, 0);
    admin->Connection().Run(alter.c_str());
  }
  // The sessions loop without a pause, far above any operator's rate: the
  // administrator lifts the store's limit for them.
  admin->Connection().Run("DELETE FROM useridea.store_settings WHERE name = 'changes_per_minute'");
  admin->Connection().Run("VACUUM ANALYZE");
  if (options.durable) MakeDurable(primary);
  const double seeded = SecondsSince(start);
  admin.reset();  // the drill kills this server
  start = Clock::now();
  // Made from the primary's base backup, settings (durability) included.
  PrivateServer standby(PrivateServer::StandbyOf{primary}, "useridea-standbybench-s",
                        PrivateServer::Log::Keep);
  const double backedUp = SecondsSince(start);

  std::printf(
      "standby benchmark: PostgreSQL 15 primary and synchronous standby on this machine (nproc "
      "%ld), Unix sockets, %s; %lld entries seeded in %.1f s, standby made in %.1f s\n",
      sysconf(_SC_NPROCESSORS_ONLN),
      options.durable ? "durable commits (fsync on)" : "fast commits (fsync off)",
      static_cast<long long>(options.entries), seeded, backedUp);
  std::printf(
      "%d sessions at once, %d rounds each (month's not-replied list of the region, a "
      "reply, one round in ten a delete)\n",
      options.sessions, options.iterations);

  const auto nothing = [] {};
  std::vector<SessionPlan> onPrimary = Plans(operators, options);
  for (std::size_t i = 0; i < operators.size(); ++i) {
    onPrimary[i].uri = Target(operators[i], primary.Directory(), options.port);
  }
  const Round allPrimary = RunSessions(onPrimary, primary, standby, nothing);
  PrintRound("everything on the primary", allPrimary);

  std::vector<SessionPlan> split = Plans(operators, options);
  for (std::size_t i = 0; i < operators.size(); ++i) {
    split[i].uri = Target(operators[i], primary.Directory(), options.port);
    split[i].listUri = Target(operators[i], standby.Directory(), options.port);
  }
  const Round listsOnStandby = RunSessions(split, primary, standby, nothing);
  PrintRound("lists on the standby", listsOnStandby);

  // The drill: sessions on both hosts by role; the primary dies while they run.
  const std::string hosts = primary.Directory() + "," + standby.Directory();
  std::atomic<Clock::rep> killedAt = 0;
  std::vector<SessionPlan> drill = Plans(operators, options);
  for (std::size_t i = 0; i < operators.size(); ++i) {
    drill[i].uri = Target(operators[i], hosts, options.port, "read-write");
    drill[i].listUri = Target(operators[i], hosts, options.port, "prefer-standby");
    drill[i].iterations = 0;
    drill[i].duration =
        std::chrono::milliseconds(static_cast<std::int64_t>(options.drillSeconds * 1000));
    drill[i].mark = &killedAt;
    // The rounds before may have answered every entry of a small region's
    // month: the drill lists them all, so that every session has entries
    // to change.
    drill[i].notReplied = false;
  }
  double promoteSeconds = 0;
  const Round failover = RunSessions(drill, primary, standby, [&] {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<std::int64_t>(options.killAfter * 1000)));
    // Dead once pg_ctl has seen it go: requests begun before may still
    // have gone through.
    primary.Stop("immediate");
    killedAt = Clock::now().time_since_epoch().count();
    const auto promoting = Clock::now();
    standby.Promote();
    promoteSeconds = SecondsSince(promoting);
  });
  PrintRound("failover drill", failover, false);

  const Clock::time_point killed{Clock::duration(killedAt.load())};
  centre_bench::Latencies back, changeBack;
  int never = 0;
  for (const SessionResult& r : failover.results) {
    if (r.firstAfterMark) {
      back.Add(std::chrono::duration<double, std::milli>(*r.firstAfterMark - killed).count());
    }
    if (r.firstChangeAfterMark) {
      changeBack.Add(
          std::chrono::duration<double, std::milli>(*r.firstChangeAfterMark - killed).count());
    } else {
      ++never;
    }
  }
  // Every change a session saw applied, on the new primary.
  server::postgres::Connection now(standby.SuperuserConninfo(kDatabase), {});
  std::map<std::int64_t, std::multiset<std::pair<std::string, std::string>>> history;
  for (const auto& reply : failover.all.replies) {
    if (history.contains(reply.entryId)) continue;
    const server::postgres::Result rows =
        now.Exec("SELECT staffno, answ FROM useridea.reply_history WHERE entry_id = $1",
                 {server::postgres::Number(reply.entryId)});
    auto& held = history[reply.entryId];
    for (int i = 0; i < rows.Rows(); ++i) held.insert({rows.Text(i, 0), rows.Text(i, 1)});
  }
  std::int64_t lost = 0;
  for (const auto& reply : failover.all.replies) {
    auto& held = history[reply.entryId];
    const auto match = held.find({reply.workerNo, reply.text});
    if (match == held.end()) {
      ++lost;
    } else {
      held.erase(match);
    }
  }
  for (const std::int64_t id : failover.all.deletes) {
    if (now.Exec("SELECT 1 FROM useridea.deleted_entries WHERE id = $1",
                 {server::postgres::Number(id)})
            .Rows() == 0) {
      ++lost;
    }
  }
  std::printf(
      "failover: the primary killed %.1f s into the drill, the standby promoted in %.2f s; "
      "time from the kill to each session's next request that went through: median %.0f ms, "
      "worst %.0f ms; to its next reply or delete that went through: median %.0f ms, worst "
      "%.0f ms (%zu sessions; %d never got one through); changes reported applied %zu, lost "
      "%lld; requests failed in the drill %lld\n",
      options.killAfter, promoteSeconds, back.Percentile(50), back.Percentile(100),
      changeBack.Percentile(50), changeBack.Percentile(100), changeBack.Count(), never,
      failover.all.replies.size() + failover.all.deletes.size(), static_cast<long long>(lost),
      static_cast<long long>(failover.all.query.failed) +
          static_cast<long long>(failover.all.reply.failed) +
          static_cast<long long>(failover.all.remove.failed));
  const bool passed = lost == 0 && never == 0;
  std::printf("%s\n", passed ? "PASS" : "FAIL");
  return passed ? 0 : 1;
}

}  // namespace
}  // namespace standby_bench

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const standby_bench::Options options = standby_bench::ParseOptions(argc, argv);
  try {
    return standby_bench::Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAIL: %s\n", error.what());
    return 1;
  }
}
