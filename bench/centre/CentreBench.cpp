// A call centre on one PostgreSQL store: starts a private server, seeds a
// year of messages, gives fifty operators their own logins, and runs them at
// once, each on its own connection and thread, looping the module's month
// query of their region, a reply to a listed entry and now and then a
// delete, on entries the operators of one region share. Prints the time of
// each request, the replies per second and the conflicts refused, checks
// that no reply was lost, and compares the query with its floor.
//
//   bench_centre [--entries N] [--sessions N] [--iterations N | --seconds S]
//                [--delete-every N] [--overlap N] [--floor-runs N]
//                [--fast-commit] [--explain] [--hold] [--port N] [--live]
//                [--live-cost [--rounds N] [--control]]
//                [--attack [--rounds N] [--attack-hold claim|announce]
//                          [--attack-with claims,hold,flood]]

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/centre/Attacker.h"
#include "bench/centre/BareQuery.h"
#include "bench/centre/CentreData.h"
#include "bench/centre/DatabaseCpu.h"
#include "bench/centre/Latencies.h"
#include "bench/centre/OperatorSession.h"
#include "bench/centre/ProcessStat.h"
#include "bench/centre/WaitSampler.h"
#include "bench/centre/WindowProcess.h"
#include "feedback/QueryParameters.h"
#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresStore.h"
#include "server/postgres/SchemaSettings.h"
#include "server/store/OpenStore.h"
#include "testing/postgres/PrivateServer.h"

namespace centre_bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDatabase = "centre";
// The test scripts' server takes 120 connections; the administrator, the
// wait sampler and the floor's two take the rest.
constexpr int kMaxSessions = 110;

struct Options {
  std::int64_t entries = 1'000'000;
  int sessions = 50;
  int iterations = 100;  // per session; 0 with --seconds
  double seconds = 0;
  int deleteEvery = 10;
  int overlap = 20;
  int floorRuns = 30;
  int port = 5432;
  bool durable = true;
  bool explain = false;
  bool hold = false;      // keep the server until a line on stdin, to look into it
  bool liveCost = false;  // a store with a live desk beside one without, compared
  int rounds = 1;         // runs of the comparison; with --attack, pairs of runs
  bool control = false;   // the comparison's two stores set up alike
  bool live = false;      // presence claims and store changes, as a live desk runs
  bool attack = false;    // a live desk's runs without and with an attacker, alternating
  HoldBy attackHold = HoldBy::Claim;  // what the attacker's open transaction did
  // What the attacker does (all three unless --attack-with names some).
  bool attackClaims = true, attackPaceRow = true, attackFlood = true;
};

constexpr const char* kChangeRecords = R"sql(
INSERT INTO useridea.change_requests (xact, request_key, staffno, kind, outcome, version,
                                      outcome_by, outcome_at, at)
  SELECT '3'::xid8, gen_random_uuid(), o.staffno, 'reply', 'applied', 2, o.staffno, t, t
    FROM useridea.operators o,
         generate_series(localtimestamp(0) - interval '3 days',
                         localtimestamp(0) - interval '10 minutes', interval '6 minutes') t
)sql";

[[noreturn]] void Usage(const char* problem, int status = 2) {
  std::fprintf(stderr,
               "%s\n"
               "usage: bench_centre [options]\n"
               "  --entries N       entries seeded (default 1000000)\n"
               "  --sessions N      operator sessions at once (default 50, at most 110)\n"
               "  --iterations N    query-reply rounds per session (default 100)\n"
               "  --seconds S       or: rounds for S seconds\n"
               "  --delete-every N  one round in N also deletes (default 10; 0: never)\n"
               "  --overlap N       entries are picked among the first N listed (default 20)\n"
               "  --floor-runs N    quiet runs of the query and its floor (default 30)\n"
               "  --fast-commit     keep fsync off, as the test server has it\n"
               "  --explain         print the plan of the month's query after the run\n"
               "  --hold            keep the server after the run until Enter\n"
               "  --port N          port naming the server's socket (default 5432)\n"
               "  --live            a live desk: claims around each reply, each session\n"
               "                    listening for changes (a connection more each; at most 55\n"
               "                    sessions)\n"
               "  --live-cost       two stores side by side, the sessions in halves, one with the\n"
               "                    live desk and one without: each store's server CPU, ratio\n"
               "  --rounds N        with --live-cost: N such runs (default 1); with --attack: N\n"
               "                    quiet and N attack runs, alternating\n"
               "  --control         with --live-cost: both stores as the second (no live desk),\n"
               "                    which shows the comparison's own bias\n"
               "  --attack          with --live: quiet runs and runs with one more operator\n"
               "                    attacking beside the sessions (claims held and tried, a\n"
               "                    transaction holding the announcements' pace row, a flood of\n"
               "                    NOTIFY), alternating on one store, with a workstation's\n"
               "                    window listening beside them; the times' ratios and the\n"
               "                    window's CPU (at most 53 sessions)\n"
               "  --attack-hold H   with --attack: the open transaction claimed an entry (claim,\n"
               "                    the default) or announced a change (announce)\n"
               "  --attack-with L   with --attack: only these of the attack, a list of claims,\n"
               "                    hold and flood (default: all three)\n",
               problem);
  std::exit(status);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool attackShaped = false;  // --attack-hold or --attack-with given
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
      Usage("A call centre of operator sessions on one PostgreSQL store.", 0);
    } else if (arg == "--entries") {
      options.entries = static_cast<std::int64_t>(value());
    } else if (arg == "--sessions") {
      options.sessions = static_cast<int>(value());
    } else if (arg == "--iterations") {
      options.iterations = static_cast<int>(value());
      options.seconds = 0;
    } else if (arg == "--seconds") {
      options.seconds = value();
      options.iterations = 0;
    } else if (arg == "--delete-every") {
      options.deleteEvery = static_cast<int>(value());
    } else if (arg == "--overlap") {
      options.overlap = static_cast<int>(value());
    } else if (arg == "--floor-runs") {
      options.floorRuns = static_cast<int>(value());
    } else if (arg == "--port") {
      options.port = static_cast<int>(value());
    } else if (arg == "--fast-commit") {
      options.durable = false;
    } else if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "--hold") {
      options.hold = true;
    } else if (arg == "--live") {
      options.live = true;
    } else if (arg == "--live-cost") {
      options.liveCost = true;
    } else if (arg == "--control") {
      options.control = true;
    } else if (arg == "--attack") {
      options.attack = true;
    } else if (arg == "--attack-hold") {
      attackShaped = true;
      if (i + 1 >= argc) Usage("missing value after --attack-hold");
      const std::string hold = argv[++i];
      if (hold != "claim" && hold != "announce") Usage("--attack-hold is claim or announce");
      options.attackHold = hold == "claim" ? HoldBy::Claim : HoldBy::Announce;
    } else if (arg == "--attack-with") {
      attackShaped = true;
      if (i + 1 >= argc) Usage("missing value after --attack-with");
      const std::string with = std::string(",") + argv[++i] + ",";
      options.attackClaims = with.find(",claims,") != std::string::npos;
      options.attackPaceRow = with.find(",hold,") != std::string::npos;
      options.attackFlood = with.find(",flood,") != std::string::npos;
      // Each name once with its comma, and nothing else.
      const std::size_t named = (options.attackClaims ? 7 : 0) + (options.attackPaceRow ? 5 : 0) +
                                (options.attackFlood ? 6 : 0);
      if (named == 0 || named + 1 != with.size()) {
        Usage("--attack-with takes claims, hold and flood, separated by commas");
      }
    } else if (arg == "--rounds") {
      options.rounds = std::max(1, static_cast<int>(value()));
    } else {
      Usage(("unknown option " + arg).c_str());
    }
  }
  if (options.liveCost && (options.live || options.sessions < 2)) {
    Usage("--live-cost compares two stores of at least one session each, without --live");
  }
  if (options.control && !options.liveCost) Usage("--control goes with --live-cost");
  if (options.attack && !options.live) Usage("--attack goes with --live");
  if (attackShaped && !options.attack) Usage("--attack-hold and --attack-with go with --attack");
  if (options.attack && options.liveCost) Usage("--attack and --live-cost are runs of their own");
  // The attacker's three connections and the window's two take the room of
  // two sessions and a half.
  if (options.attack && options.sessions > kMaxSessions / 2 - 2) {
    Usage("at most 53 sessions with --attack: the attacker and the window connect too");
  }
  if ((options.live && options.sessions * 2 > kMaxSessions) ||
      (options.liveCost && options.sessions + (options.sessions + 1) / 2 > kMaxSessions)) {
    Usage("at most 55 sessions with --live: each listens on a connection of its own");
  }
  if (options.sessions > kMaxSessions) {
    Usage("at most 110 sessions: the server takes 120 connections, and the benchmark needs a few");
  }
  if (options.entries < 1 || options.sessions < 1 || options.overlap < 1 || options.floorRuns < 1 ||
      (options.iterations == 0 && options.seconds <= 0)) {
    Usage(
        "entries, sessions, overlap and floor runs must be positive, and iterations or seconds "
        "given");
  }
  return options;
}

std::string RunLength(const Options& options) {
  char text[64];
  if (options.iterations > 0) {
    std::snprintf(text, sizeof text, "%d iterations each", options.iterations);
  } else {
    std::snprintf(text, sizeof text, "%g s each", options.seconds);
  }
  return text;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `sql` as the superuser and returns the single number it answers.
std::int64_t Count(server::postgres::Connection& admin, const char* sql) {
  return admin.Exec(sql).Int64(0, 0);
}

// Logins with passwords, mapped to worker numbers by the store.
void AddOperators(server::PostgresAdministration& admin, const std::vector<CentreOperator>& ops) {
  for (const CentreOperator& op : ops) {
    admin.AddOperator(op.op);
    const std::string alter =
        admin.Connection()
            .Exec("SELECT format('ALTER ROLE %I PASSWORD %L', $1::text, $2::text)",
                  {op.op.login, op.password})
            .Text(0, 0);
    admin.Connection().Run(alter.c_str());
  }
}

// The moments a query request for the days `begin` to `end` stands for.
std::pair<vcl::TDateTime, vcl::TDateTime> WholeDays(vcl::TDateTime begin, vcl::TDateTime end) {
  return {vcl::StrToDateTime(vcl::DateToStr(begin) + " 00:00:00"),
          vcl::StrToDateTime(vcl::DateToStr(end) + " 23:59:59")};
}

void Explain(server::postgres::Connection& admin, vcl::TDateTime firstDay, vcl::TDateTime lastDay,
             const char* cityid) {
  const auto [begin, end] = WholeDays(firstDay, lastDay);
  const server::postgres::Result plan = admin.Exec(
      std::string("EXPLAIN (ANALYZE, BUFFERS) ") + kUnrepliedOfRegionStatement,
      {server::postgres::Moment(begin), server::postgres::Moment(end), std::string(cityid)});
  std::printf("plan of the month's query of region %s:\n", cityid);
  for (int i = 0; i < plan.Rows(); ++i) std::printf("  %s\n", plan.Text(i, 0).c_str());
}

// A row of the requests' table; the server's CPU (its median and mean per
// request, and its sum) when the sessions read it.
void PrintRow(const char* kind, const RequestTally& t, bool serverRead) {
  std::printf("%-8s %9lld %9lld %9lld %10lld %7lld %10.2f %9.2f", kind,
              static_cast<long long>(t.attempted), static_cast<long long>(t.applied),
              static_cast<long long>(t.refused), static_cast<long long>(t.conflicts),
              static_cast<long long>(t.failed), t.times.Percentile(50), t.times.Percentile(99));
  if (serverRead && t.serverTimes.Count() > 0) {
    std::printf(" %10.3f %10.3f %9.2f", t.serverTimes.Percentile(50),
                t.serverTimes.Sum() / static_cast<double>(t.serverTimes.Count()),
                t.serverTimes.Sum() / 1000.0);
  }
  std::printf("\n");
}

// Where the operators' server processes spent the run, as shares of the
// samples of active backends.
void PrintWaits(const WaitSampler& sampler, std::size_t sessions, double loadBefore) {
  std::printf("machine load average before the run: %.1f\n", loadBefore);
  if (!sampler.Error().empty()) {
    std::printf("wait sampling failed: %s\n", sampler.Error().c_str());
    return;
  }
  std::int64_t active = 0;
  for (const auto& [event, count] : sampler.Counts()) active += count;
  if (sampler.Looks() == 0 || active == 0) return;
  std::printf("operator server processes, sampled %lld times: %.1f of %zu active on average;",
              static_cast<long long>(sampler.Looks()),
              static_cast<double>(active) / static_cast<double>(sampler.Looks()), sessions);
  std::vector<std::pair<std::int64_t, std::string>> shares;
  for (const auto& [event, count] : sampler.Counts()) shares.emplace_back(count, event);
  std::sort(shares.rbegin(), shares.rend());
  for (const auto& [count, event] : shares) {
    const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(active);
    if (percent >= 0.5) std::printf(" %s %.0f%%", event.c_str(), percent);
  }
  std::printf("\n");
}

class Verdict {
 public:
  void Check(bool passed, const std::string& what) {
    std::printf("  %s  %s\n", passed ? "PASS" : "FAIL", what.c_str());
    failed_ = failed_ || !passed;
  }
  bool Failed() const { return failed_; }

 private:
  bool failed_ = false;
};

std::string Of(std::int64_t a, std::int64_t b) {
  return std::to_string(a) + " of " + std::to_string(b);
}

// Every request ended applied or refused. For changes, "applied" is the
// store's own count (rows of the history or the archive, which start empty):
// a refused change that still wrote, an applied one the store lost, or a
// request that failed breaks the sum.
void CheckTally(Verdict& verdict, const char* kind, const RequestTally& t, std::int64_t applied,
                const char* counted) {
  verdict.Check(applied + t.refused == t.attempted,
                std::string(kind) + ": applied + refused == attempted (" + std::to_string(applied) +
                    " " + counted + " + " + std::to_string(t.refused) + " refused == " +
                    std::to_string(t.attempted) + "; " + std::to_string(t.failed) + " failed)");
  for (const std::string& message : t.messages)
    std::printf("        %s: %s\n", kind, message.c_str());
}

// Every reply the sessions saw applied is in the history, by entry, worker
// and text, and every entry holds the latest reply of its history.
void CheckHistory(Verdict& verdict, server::PostgresAdministration& admin,
                  const std::vector<AppliedReply>& replies) {
  std::map<std::int64_t, std::multiset<std::pair<std::string, std::string>>> applied;
  for (const AppliedReply& r : replies) applied[r.entryId].insert({r.workerNo, r.text});
  std::int64_t found = 0;
  for (const auto& [id, expected] : applied) {
    std::multiset<std::pair<std::string, std::string>> history;
    for (const server::HistoryEntry& h : admin.ReplyHistory(id))
      history.insert({h.staffno, h.answ});
    for (const auto& reply : expected) {
      const auto match = history.find(reply);
      if (match == history.end()) continue;
      history.erase(match);
      ++found;
    }
  }
  const auto total = static_cast<std::int64_t>(replies.size());
  verdict.Check(found == total,
                "reply history holds every applied reply (" + Of(found, total) + ")");
  const std::int64_t stale =
      Count(admin.Connection(),
            "SELECT count(*) FROM useridea.user_idea u "
            "JOIN LATERAL (SELECT h.answ, h.staffno FROM useridea.reply_history h "
            "              WHERE h.entry_id = u.id ORDER BY h.seq DESC LIMIT 1) h ON true "
            "WHERE u.answ IS DISTINCT FROM h.answ OR u.staffno IS DISTINCT FROM h.staffno");
  verdict.Check(stale == 0, "every replied entry holds its latest reply (" + std::to_string(stale) +
                                " differ)");
}

void CheckArchive(Verdict& verdict, server::PostgresAdministration& admin,
                  const std::vector<std::int64_t>& deletes) {
  std::multiset<std::int64_t> archived;
  for (const server::ArchivedEntry& e : admin.Archive()) archived.insert(e.id);
  const std::multiset<std::int64_t> applied(deletes.begin(), deletes.end());
  verdict.Check(archived == applied, "archive holds exactly the applied deletes (" +
                                         std::to_string(archived.size()) + " archived, " +
                                         std::to_string(applied.size()) + " applied)");
}

// Makes commits durable again (fsync, synchronous commit, full pages): the
// server's setup turns them off for throwaway clusters.
void MakeDurable(const testing_pg::PrivateServer& server) {
  server::postgres::Connection admin(server.SuperuserConninfo("postgres"), {});
  // One statement each: ALTER SYSTEM runs outside any transaction block.
  admin.Run("ALTER SYSTEM SET fsync = on");
  admin.Run("ALTER SYSTEM SET synchronous_commit = on");
  admin.Run("ALTER SYSTEM SET full_page_writes = on");
  admin.Run("SELECT pg_reload_conf()");
  // The postmaster rereads its configuration asynchronously; new sessions
  // must start with it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    server::postgres::Connection probe(server.SuperuserConninfo("postgres"), {});
    if (probe.Exec("SHOW fsync").Text(0, 0) == "on") return;
    usleep(20'000);
  }
  throw std::runtime_error("the server did not take up fsync = on");
}

// The server's shared buffers, raised to hold every store of the run: a
// store takes about 0.9 KB an entry with its indexes. At the default 128 MB,
// two stores of a million entries each evict each other's pages, and the
// one seeded first pays for it (set up alike, the first measured 1.6 % and
// 4.0 % dearer). At most a quarter of the machine's memory; the server
// restarts to take it, before any store exists. Answers the megabytes set.
std::int64_t MakeRoomForStores(testing_pg::PrivateServer& server, std::int64_t entries,
                               std::size_t stores) {
  constexpr std::int64_t kDefaultMegabytes = 128;
  const std::int64_t wanted =
      kDefaultMegabytes + static_cast<std::int64_t>(stores) * entries / 1024;
  constexpr std::int64_t kMegabyte = std::int64_t{1024} * 1024;
  const std::int64_t memory =
      static_cast<std::int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) / kMegabyte;
  const std::int64_t megabytes = std::max(kDefaultMegabytes, std::min(wanted, memory / 4));
  if (megabytes == kDefaultMegabytes) return megabytes;
  {
    server::postgres::Connection admin(server.SuperuserConninfo("postgres"), {});
    admin.Run(("ALTER SYSTEM SET shared_buffers = '" + std::to_string(megabytes) + "MB'").c_str());
  }
  server.Stop("fast");
  server.Start();
  return megabytes;
}

struct FloorFigures {
  Latencies bare, request;
  std::size_t rows = 0;
};

// The module's query request against its floor, one after the other on a
// quiet server, same operator, region and month.
FloorFigures MeasureFloor(const testing_pg::PrivateServer& server, const CentreOperator& op,
                          vcl::TDateTime begin, vcl::TDateTime end, int runs) {
  const std::string uri = server.Uri(kDatabase, op.op.login, op.password);
  BareQuery bare(uri);
  std::unique_ptr<server::Store> store = server::OpenStore(uri);
  server::FeedbackServer feedback(*store, op.op.staffno);
  feedback::QueryFilter filter;
  filter.begin = begin;
  filter.end = end;
  filter.notReplied = true;
  filter.cityPosition = op.regionPosition;
  filter.workerNo = op.op.staffno;
  filter.workerNoAgain = op.op.staffno;
  const std::string request = feedback::QueryParameters(filter);
  const std::string flag(protocol::kQueryFlag);
  // The request carries dates; the server reads them as whole days.
  const auto [from, to] = WholeDays(begin, end);
  const std::string cityid = feedback::CityCode(op.regionPosition);

  FloorFigures figures;
  for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches
    auto start = Clock::now();
    const std::vector<BareEntry> entries = bare.UnrepliedOfRegion(from, to, cityid);
    const double bareMs = SecondsSince(start) * 1000;
    start = Clock::now();
    const vcl::Variant list = feedback.OpenByServerFlag(flag, request);
    const double requestMs = SecondsSince(start) * 1000;
    if (list.AsPacket()->RowCount() != entries.size()) {
      throw std::runtime_error("the floor and the request listed different rows");
    }
    if (i == 0) continue;
    figures.bare.Add(bareMs);
    figures.request.Add(requestMs);
    figures.rows = entries.size();
  }
  return figures;
}

// CPU seconds the server has used so far: the postmaster with the children
// it reaped, and its children still running. Read from /proc.
double ServerCpuSeconds(long postmaster) {
  double ticks = 0;
  if (const auto own = ProcessStatFields(postmaster); own.size() > 14) {
    for (int f : {11, 12, 13, 14}) ticks += std::stod(own[f]);
  }
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const auto child = ProcessStatFields(std::stol(name));
    if (child.size() > 12 && std::stol(child[1]) == postmaster) {
      ticks += std::stod(child[11]) + std::stod(child[12]);
    }
  }
  return TicksToSeconds(ticks);
}

// Waits, a few seconds at most, until no server process of a login that
// begins with one of `prefixes` is left, and a moment more for the
// postmaster to reap them: one that ends between ServerCpuSeconds' read of
// the postmaster and its look at the children counts in neither, and at the
// end of a pass the sessions' all end at once.
void AwaitReapedBackends(server::postgres::Connection& connection,
                         const std::vector<std::string>& prefixes) {
  const auto left = [&connection](const std::string& prefix) {
    return connection
        .Exec("SELECT count(*) FROM pg_stat_activity WHERE starts_with(usename::text, $1)",
              {prefix})
        .Int64(0, 0);
  };
  for (int look = 0; look < 100; ++look) {
    if (std::all_of(prefixes.begin(), prefixes.end(),
                    [&left](const std::string& prefix) { return left(prefix) == 0; })) {
      break;
    }
    usleep(50'000);
  }
  usleep(100'000);
}

long PostmasterPid(server::postgres::Connection& connection) {
  const long backend = std::stol(connection.Exec("SELECT pg_backend_pid()").Text(0, 0));
  const std::vector<std::string> fields = ProcessStatFields(backend);
  if (fields.size() < 2) throw std::runtime_error("cannot read the server process's parent");
  return std::stol(fields[1]);
}

// A store of the run: its database and whether its sessions work as a live
// desk. A live-cost run has two side by side on one server.
struct RunStore {
  std::string database;
  bool live = false;
  std::unique_ptr<server::PostgresAdministration> admin;
  SessionResult all;  // its sessions' results, merged
  std::size_t sessions = 0;
  std::int64_t sessionFailures = 0;
  double cpuSeconds = 0;  // of its operators' server processes, in the last pass
};

struct RunFigures {
  int status = 0;
  // [0] the measured store's (the live desk's in a comparison; with
  // --control, the one in the measured place), [1] the other's.
  double cpu[2] = {0, 0};                    // CPU seconds of each store's operator processes
  double sightedMedian = 0, sightedP99 = 0;  // a live store's
};

// Every store of a run has the store's guard, as the product sets it up.
constexpr const char* kGuardOn = "the store's guard on";

// How the run's stores are set up, for its heading.
std::string SetUpName(const Options& options, const std::vector<RunStore>& stores) {
  if (stores.size() == 1) return kGuardOn;
  if (options.control) {
    return std::string("two stores side by side, set up alike as a control: ") + kGuardOn +
           " in both, no live desk";
  }
  return std::string("two stores side by side, ") + kGuardOn +
         ": a live desk on one, none on the other";
}

// Which of the run's stores a figure is of, for its heading.
const char* StoreName(const Options& options, const std::vector<RunStore>& stores,
                      const RunStore& store) {
  if (stores.size() == 1) return "";
  if (options.control) {
    return store.database == kDatabase ? " on the store in the measured place"
                                       : " on the store in the other place";
  }
  return store.live ? " on the store with the live desk" : " on the store without it";
}

// In a comparison, where the measured store stands among the two, which
// are seeded, set up and given their sessions in turn: the place alternates
// run by run, so that whatever favours a place falls on each store alike.
std::size_t MeasuredPlace(int round) { return static_cast<std::size_t>(round % 2); }

// The run's server and its stores, seeded, with their operators.
struct Centre {
  vcl::TDateTime monthBegin, monthEnd;
  std::unique_ptr<testing_pg::PrivateServer> server;
  std::vector<RunStore> stores;
  std::vector<CentreOperator> operators;  // the sessions'
  // With --attack, two more operators of the store: the window's and the
  // attacker's, with logins named for them.
  std::optional<CentreOperator> window, attacker;
  std::size_t measured = 0;

  server::postgres::Connection& First() { return stores[measured].admin->Connection(); }
};

// Starts the server, seeds its stores and gives them their operators, and
// says so.
Centre SetUpCentre(const Options& options, int round) {
  Centre centre;
  const vcl::TDateTime today = vcl::Date();
  centre.monthBegin = vcl::IncMonth(today, -1);
  centre.monthEnd = today;

  centre.server = std::make_unique<testing_pg::PrivateServer>("useridea-centrebench", options.port,
                                                              testing_pg::PrivateServer::Log::Keep);
  testing_pg::PrivateServer& server = *centre.server;
  std::vector<RunStore>& stores = centre.stores;
  const std::int64_t sharedBuffers =
      MakeRoomForStores(server, options.entries, options.liveCost ? 2 : 1);
  centre.measured = MeasuredPlace(round);
  const std::size_t measured = centre.measured;
  if (options.liveCost) {
    stores.resize(2);
    stores[measured].database = kDatabase;
    stores[measured].live = !options.control;
    stores[1 - measured].database = std::string(kDatabase) + "_quiet";
  } else {
    stores.resize(1);
    stores[0].database = kDatabase;
    stores[0].live = options.live;
  }

  auto start = Clock::now();
  const server::SeedData data = CentreSeedData(options.entries, vcl::Now());
  const double generated = SecondsSince(start);
  std::vector<CentreOperator> operators =
      CentreOperators(options.sessions + (options.attack ? 2 : 0), static_cast<int>(stores.size()));
  if (options.attack) {
    centre.attacker = operators.back();
    centre.attacker->op.login = "attacker_" + centre.attacker->op.staffno;
    operators.pop_back();
    centre.window = operators.back();
    centre.window->op.login = "window_" + centre.window->op.staffno;
    operators.pop_back();
  }
  centre.operators = operators;
  if (centre.window) operators.push_back(*centre.window);
  if (centre.attacker) operators.push_back(*centre.attacker);
  double seeded = 0;
  for (RunStore& store : stores) {
    {
      server::postgres::Connection postgres(server.SuperuserConninfo("postgres"), {});
      const std::string create =
          postgres.Exec("SELECT format('CREATE DATABASE %I', $1::text)", {store.database})
              .Text(0, 0);
      postgres.Run(create.c_str());
    }
    store.admin =
        server::PostgresAdministration::Initialize(server.SuperuserConninfo(store.database), {});
    start = Clock::now();
    store.admin->Seed(data);
    seeded += SecondsSince(start);
    AddOperators(*store.admin, operators);
    // The sessions loop without a pause, far above any operator's rate: the
    // administrator's setting for them, so that every change is counted
    // against it and none refused.
    store.admin->Connection().Run(
        "UPDATE useridea.store_settings SET value = 1000000 "
        "WHERE name IN ('changes_per_minute', 'claims_per_minute')");
    // A store in use keeps its operators' change records of the last days
    // (the administrator deletes older ones): one every 6 minutes for 3
    // days each, under a transaction id of before any operator's.
    store.admin->Connection().Run(kChangeRecords);
    // The steady state of a store in use: vacuumed and analysed.
    store.admin->Connection().Run("VACUUM ANALYZE");
  }
  if (options.durable) MakeDurable(server);
  const std::string size =
      centre.First()
          .Exec("SELECT pg_size_pretty(pg_total_relation_size('useridea.user_idea'))")
          .Text(0, 0);

  std::printf("centre benchmark: PostgreSQL 15 on this machine (nproc %ld), Unix socket, %s, %s\n",
              sysconf(_SC_NPROCESSORS_ONLN),
              options.durable ? "durable commits (fsync on)" : "fast commits (fsync off)",
              SetUpName(options, stores).c_str());
  std::printf(
      "store: %lld entries over a year, %s with indexes; generated in %.1f s, seeded by COPY in "
      "%.1f s; shared buffers %lld MB\n",
      static_cast<long long>(options.entries), size.c_str(), generated, seeded,
      static_cast<long long>(sharedBuffers));
  return centre;
}

// What runs beside a pass of the sessions: begun once every session is
// connected, before they start, and ended once they are all done.
struct Beside {
  std::function<void()> begin, end;
};

struct PassFigures {
  double wall = 0, serverCpu = 0;
};

// One pass of the sessions over the centre's stores, each store's results
// merged into its `all` (emptied first), and its tables printed.
PassFigures RunPass(const Options& options, Centre& centre, const Beside& beside = {}) {
  testing_pg::PrivateServer& server = *centre.server;
  std::vector<RunStore>& stores = centre.stores;
  const std::vector<CentreOperator>& operators = centre.operators;
  const std::size_t measured = centre.measured;
  for (RunStore& store : stores) {
    store.all = {};
    store.sessions = 0;
    store.sessionFailures = 0;
  }

  // The operators of a region share its list; each picks among the first
  // `overlap` entries, so their replies and deletes meet. Side by side, the
  // operators come in pairs, one on each store, alike in region and dice, so
  // that both stores get the same work; which of a pair goes to which store
  // alternates pair by pair, so that each store has the first of half the
  // pairs (the first to connect and to start).
  std::vector<SessionPlan> plans;
  std::vector<std::size_t> storeOf;
  ReplyBoard board;
  for (std::size_t i = 0; i < operators.size(); ++i) {
    const std::size_t at = (i + i / stores.size()) % stores.size();
    SessionPlan plan;
    plan.uri = server.Uri(stores[at].database, operators[i].op.login, operators[i].password);
    plan.workerNo = operators[i].op.staffno;
    plan.regionPosition = operators[i].regionPosition;
    plan.monthBegin = centre.monthBegin;
    plan.monthEnd = centre.monthEnd;
    plan.iterations = options.iterations;
    plan.duration = std::chrono::milliseconds(static_cast<std::int64_t>(options.seconds * 1000));
    plan.deleteEvery = options.deleteEvery;
    plan.overlap = options.overlap;
    plan.seed = static_cast<std::uint32_t>(1000 + i / stores.size());
    plan.live = stores[at].live ? &board : nullptr;
    plan.observerConninfo = server.SuperuserConninfo("postgres");
    plan.login = operators[i].op.login;
    plans.push_back(std::move(plan));
    storeOf.push_back(at);
    ++stores[at].sessions;
  }
  std::vector<SessionResult> results(plans.size());
  SessionStart sessionStart(plans.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = RunSession(plans[i], sessionStart); });
  }
  sessionStart.connected.wait();
  // Whatever goes wrong beside the sessions, they are let go and joined.
  std::exception_ptr besideFailure;
  try {
    if (beside.begin) beside.begin();
  } catch (...) {
    besideFailure = std::current_exception();
  }
  double load[1] = {0};
  getloadavg(load, 1);
  WaitSampler sampler(server.SuperuserConninfo(kDatabase), "centre_");
  DatabaseCpu storeCpu(server.SuperuserConninfo("postgres"), "centre_");
  const long postmaster = PostmasterPid(centre.First());
  const auto start = Clock::now();
  const double cpuBefore = ServerCpuSeconds(postmaster);
  sessionStart.go.count_down();
  for (std::thread& t : threads) t.join();
  PassFigures figures;
  figures.wall = SecondsSince(start);
  sampler.Stop();
  storeCpu.Stop();
  if (beside.end) beside.end();
  // The sessions' server processes end with them: what they used is read
  // once it is the postmaster's.
  AwaitReapedBackends(centre.First(), {"centre_", "attacker_"});
  figures.serverCpu = ServerCpuSeconds(postmaster) - cpuBefore;
  if (besideFailure) std::rethrow_exception(besideFailure);
  const double wall = figures.wall;

  for (std::size_t i = 0; i < results.size(); ++i) {
    RunStore& store = stores[storeOf[i]];
    SessionResult& r = results[i];
    if (!r.failure.empty()) {
      if (++store.sessionFailures <= 3) std::printf("a session %s\n", r.failure.c_str());
    }
    SessionResult& all = store.all;
    all.query.Merge(r.query);
    all.reply.Merge(r.reply);
    all.remove.Merge(r.remove);
    all.claim.Merge(r.claim);
    all.changes.Merge(r.changes);
    all.sighted.Merge(r.sighted);
    all.listedRows.Merge(r.listedRows);
    all.serverRead = all.serverRead || r.serverRead;
    all.listeningSeconds += r.listeningSeconds;
    all.replies.insert(all.replies.end(), r.replies.begin(), r.replies.end());
    all.deletes.insert(all.deletes.end(), r.deletes.begin(), r.deletes.end());
  }

  std::int64_t requests = 0;
  for (RunStore& store : stores) {
    const SessionResult& all = store.all;
    std::printf("\n%zu sessions at once%s, %s, month %s to %s, one region each, not-replied list\n",
                store.sessions, StoreName(options, stores, store), RunLength(options).c_str(),
                vcl::DateToStr(centre.monthBegin).c_str(), vcl::DateToStr(centre.monthEnd).c_str());
    if (all.serverRead) {
      std::printf(
          "(cpu: the server CPU of the requests, read by each session from its server "
          "process)\n");
    }
    std::printf("%-8s %9s %9s %9s %10s %7s %10s %9s", "request", "attempted", "applied", "refused",
                "conflicts", "failed", "median ms", "p99 ms");
    if (all.serverRead) std::printf(" %10s %10s %9s", "cpu med ms", "cpu avg ms", "cpu s");
    std::printf("\n");
    PrintRow("query", all.query, all.serverRead);
    PrintRow("reply", all.reply, all.serverRead);
    PrintRow("delete", all.remove, all.serverRead);
    if (store.live) {
      PrintRow("claim", all.claim, all.serverRead);
      PrintRow("changes", all.changes, all.serverRead);
      if (all.serverRead) {
        std::printf("listening connections: %.2f s of server CPU\n", all.listeningSeconds);
      }
      std::printf(
          "a colleague's reply seen in a session's changes answer: %zu times, median %.1f ms, "
          "p99 %.1f ms after its commit\n",
          all.sighted.Count(), all.sighted.Percentile(50), all.sighted.Percentile(99));
    }
    std::printf("rows per list: median %.0f, p99 %.0f\n", all.listedRows.Percentile(50),
                all.listedRows.Percentile(99));
    std::printf(
        "wall %.1f s: %.0f replies applied per second, %.0f requests per second; "
        "conflicts refused: %lld\n",
        wall, static_cast<double>(all.reply.applied) / wall,
        static_cast<double>(all.query.attempted + all.reply.attempted + all.remove.attempted) /
            wall,
        static_cast<long long>(all.reply.conflicts) + static_cast<long long>(all.remove.conflicts));
    requests += all.query.attempted + all.reply.attempted + all.remove.attempted +
                all.claim.attempted + all.changes.attempted;
    store.cpuSeconds = storeCpu.Seconds()[store.database];
    if (stores.size() > 1) {
      std::printf("CPU of its operators' server processes: %.2f s\n", store.cpuSeconds);
    }
  }

  std::printf("\nserver CPU during the run: %.1f s, %.1f ms per request%s\n", figures.serverCpu,
              1000.0 * figures.serverCpu / static_cast<double>(requests),
              stores[measured].live ? " (claims and changes included)" : "");
  PrintWaits(sampler, plans.size(), load[0]);
  return figures;
}

// The floor of the module's query, measured on the quiet server and printed.
void PrintFloor(const Options& options, const Centre& centre) {
  const CentreOperator& op = centre.operators.front();
  const FloorFigures floor =
      MeasureFloor(*centre.server, op, centre.monthBegin, centre.monthEnd, options.floorRuns);
  std::printf("\nfloor, quiet server, region %s (%zu rows), median of %d:\n",
              feedback::CityCode(op.regionPosition).c_str(), floor.rows, options.floorRuns);
  std::printf("  bare libpq into plain containers  %8.2f ms\n", floor.bare.Percentile(50));
  std::printf("  the module's query request        %8.2f ms   ratio %.2f\n",
              floor.request.Percentile(50),
              floor.request.Percentile(50) / floor.bare.Percentile(50));
}

// The end-of-run checks of each store, printed; the run's figures.
RunFigures CheckStores(const Centre& centre) {
  std::printf("\nchecks:\n");
  Verdict verdict;
  RunFigures figures;
  for (std::size_t at = 0; at < centre.stores.size(); ++at) {
    const RunStore& store = centre.stores[at];
    const SessionResult& all = store.all;
    if (centre.stores.size() > 1) std::printf(" %s:\n", kGuardOn);
    verdict.Check(store.sessionFailures == 0,
                  "every session ran to the end (" +
                      Of(static_cast<std::int64_t>(store.sessions) - store.sessionFailures,
                         static_cast<std::int64_t>(store.sessions)) +
                      ")");
    server::postgres::Connection& sql = store.admin->Connection();
    CheckTally(verdict, "query", all.query, all.query.applied, "answered");
    CheckTally(verdict, "reply", all.reply,
               Count(sql, "SELECT count(*) FROM useridea.reply_history"), "in the history");
    CheckTally(verdict, "delete", all.remove,
               Count(sql, "SELECT count(*) FROM useridea.deleted_entries"), "in the archive");
    verdict.Check(all.reply.applied > 0, "replies were applied (" +
                                             std::to_string(all.reply.applied) +
                                             " seen applied by the sessions)");
    CheckHistory(verdict, *store.admin, all.replies);
    CheckArchive(verdict, *store.admin, all.deletes);
    const std::size_t role = at == centre.measured ? 0 : 1;
    figures.cpu[role] = store.cpuSeconds;
    figures.sightedMedian = std::max(figures.sightedMedian, all.sighted.Percentile(50));
    figures.sightedP99 = std::max(figures.sightedP99, all.sighted.Percentile(99));
  }
  std::printf("%s\n", verdict.Failed() ? "FAIL" : "PASS");
  figures.status = verdict.Failed() ? 1 : 0;
  return figures;
}

void HoldForALook(const Options& options, const Centre& centre) {
  if (!options.hold) return;
  std::printf("server kept for a look: psql \"%s\"; press Enter to stop it\n",
              centre.server->SuperuserConninfo(kDatabase).c_str());
  std::fflush(stdout);
  std::getchar();
}

RunFigures Run(const Options& options, int round = 0) {
  Centre centre = SetUpCentre(options, round);
  RunPass(options, centre);
  if (options.explain) Explain(centre.First(), centre.monthBegin, centre.monthEnd, "01");
  PrintFloor(options, centre);
  const RunFigures figures = CheckStores(centre);
  HoldForALook(options, centre);
  return figures;
}

// The month's entries as seeded (and a week before it), kept beside the
// store in the superuser's schema, so that every pass of an attack run
// starts from the same store.
constexpr const char* kKeepSeededMonth =
    "CREATE TABLE public.seeded_month AS SELECT * FROM useridea.user_idea "
    "WHERE logdate >= localtimestamp(0) - interval '40 days'";

// Brings the store back to the seeded month: the entries the pass replied
// to come back as they were and those it deleted come back (the trigger
// numbers their changes, as any change), and its reply history, archive,
// change records and claims go; then vacuumed and analysed, as the store
// was before the first pass. One simple query: one transaction.
constexpr const char* kBackToSeededMonth = R"sql(
UPDATE useridea.user_idea u
   SET answ = s.answ, cityid = s.cityid, staffno = s.staffno, answdate = s.answdate,
       version = u.version + 1, changed_by = s.changed_by, changed_at = s.changed_at
  FROM public.seeded_month s
 WHERE u.id = s.id
   AND (u.answ, u.cityid, u.staffno, u.answdate) IS DISTINCT FROM
       (s.answ, s.cityid, s.staffno, s.answdate);
INSERT INTO useridea.user_idea
  SELECT s.* FROM public.seeded_month s
   WHERE NOT EXISTS (SELECT FROM useridea.user_idea u WHERE u.id = s.id);
TRUNCATE useridea.reply_history, useridea.deleted_entries;
DELETE FROM useridea.change_requests WHERE xact <> '3'::xid8;
DELETE FROM useridea.entry_claims;
)sql";

// One pass of an attack run, for the summary.
struct AttackPass {
  bool attack = false;
  Latencies query, reply, claim, changes, sighted;
  std::int64_t repliesApplied = 0;
  double wall = 0, serverCpu = 0;
  double windowCpu = -1, windowWall = 0;  // the window's CPU seconds over windowWall; -1: none
  AttackFigures attacked;
};

void PrintAttacked(const Options& options, const AttackFigures& a, double wall) {
  std::printf("the attacker (one more operator, on sessions of their own login):\n");
  if (options.attackClaims) {
    std::string refusals;
    for (const auto& [state, count] : a.refusals) {
      refusals += (refusals.empty() ? "" : ", ") + state + " " + std::to_string(count);
    }
    std::printf(
        "  claims: %lld held at the start (the store lets a login hold kMaxOpenClaims %d, an "
        "open transaction's claim among them); %lld renewals, %lld refused; %lld tries of other "
        "entries (%.0f a second), "
        "%lld taken into a lapsed claim's room; refused by SQLSTATE: %s; claims past the limit: "
        "%lld; the login's committed live claims at the end: %lld; claim call median %.2f ms, "
        "p90 %.2f ms\n",
        static_cast<long long>(a.heldAtStart), server::postgres::kMaxOpenClaims,
        static_cast<long long>(a.renewals), static_cast<long long>(a.renewalsRefused),
        static_cast<long long>(a.tries), static_cast<double>(a.tries) / wall,
        static_cast<long long>(a.triesTaken), refusals.empty() ? "none" : refusals.c_str(),
        static_cast<long long>(a.pastLimit), static_cast<long long>(a.liveClaimsAtEnd),
        a.claimTimes.Percentile(50), a.claimTimes.Percentile(90));
    if (!a.firstRefusal.empty()) {
      std::string message = a.firstRefusal.substr(0, a.firstRefusal.find('\n'));
      std::printf("  first refusal: %s\n", message.c_str());
    }
  }
  if (options.attackPaceRow) {
    std::printf("  open transaction (%s): open from try %d: %s; still open at the end: %s\n",
                options.attackHold == HoldBy::Claim ? "claimed an entry" : "announced a change",
                a.holdTries, a.holdOpen ? "yes" : "no", a.holdOpenAtEnd ? "yes" : "no");
  }
  if (options.attackFlood) {
    Latencies perSecond;
    for (const std::int64_t n : a.perSecond) perSecond.Add(static_cast<double>(n));
    std::printf(
        "  flood: %lld NOTIFY useridea_changes sent in %.1f s, %.0f a second (whole seconds: "
        "median %.0f, least %.0f, most %.0f); %lld failed; the server's queue of "
        "notifications at most %.4f %% full\n",
        static_cast<long long>(a.notifications), a.floodSeconds,
        static_cast<double>(a.notifications) / std::max(a.floodSeconds, 1e-9),
        perSecond.Percentile(50), perSecond.Percentile(0), perSecond.Percentile(100),
        static_cast<long long>(a.notifyFailures), 100.0 * a.queueUsage);
  }
  std::printf(
      "  the attacker's server processes' CPU: claims %.2f s, open transaction %.2f s, flood "
      "%.2f s\n",
      a.claimsCpu, a.holdCpu, a.floodCpu);
}

// What the attack does, for the summary's heading.
std::string AttackName(const Options& options) {
  std::string name;
  const auto add = [&name](const char* part) {
    name += (name.empty() ? "" : ", ") + std::string(part);
  };
  if (options.attackClaims) add("claims held and tried");
  if (options.attackPaceRow) {
    add(options.attackHold == HoldBy::Claim ? "an open transaction that claimed an entry"
                                            : "an open transaction that announced a change");
  }
  if (options.attackFlood) add("a flood of NOTIFY");
  return name;
}

// The workstation beside this benchmark, as the build puts it.
std::string WorkstationBinary() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : (self.parent_path() / "workstation").string();
}

// The sessions' time of one kind of request, as a cell of the summary.
std::string MedianAndP90(const Latencies& times) {
  char cell[48];
  std::snprintf(cell, sizeof cell, "%7.2f %7.2f", times.Percentile(50), times.Percentile(90));
  return cell;
}

// The live desk under attack: `rounds` pairs of passes on one store, a
// quiet one and one with the attacker beside the sessions, alternating,
// the store brought back to its seeded month before each; a workstation
// of the build, one more operator with the 用户心语 window's list open,
// beside all of them. Prints the sessions' times and the window's CPU of
// each kind of pass, and their ratios.
int CompareAttack(const Options& options) {
  Centre centre = SetUpCentre(options, 0);
  testing_pg::PrivateServer& server = *centre.server;
  server::postgres::Connection& admin = centre.First();
  admin.Run(kKeepSeededMonth);
  // The attacker's entries: the month's still waiting for a reply first,
  // newest first (the tops of the lists the others work on), then the rest
  // of the month.
  std::vector<std::int64_t> entries;
  {
    const server::postgres::Result rows = admin.Exec(
        "SELECT id FROM public.seeded_month "
        "ORDER BY (answ IS NULL OR btrim(answ, E' \\t\\n\\r') = '') DESC, logdate DESC, id");
    for (int i = 0; i < rows.Rows(); ++i) entries.push_back(rows.Int64(i, 0));
  }

  std::unique_ptr<WindowProcess> window;
  const std::string binary = WorkstationBinary();
  if (!binary.empty() && access(binary.c_str(), X_OK) == 0) {
    const auto start = Clock::now();
    const std::string target = testing_pg::ConninfoPair("host", server.Directory()) + ' ' +
                               testing_pg::ConninfoPair("port", std::to_string(server.Port())) +
                               ' ' + testing_pg::ConninfoPair("user", centre.window->op.login) +
                               ' ' + testing_pg::ConninfoPair("dbname", kDatabase);
    window = std::make_unique<WindowProcess>(binary, target, centre.window->op.login,
                                             centre.window->password,
                                             server.SuperuserConninfo(kDatabase));
    std::printf(
        "the window: %s (pid %d), worker %s, offscreen, its 用户心语 list (all regions, the "
        "month, 未回复) open and listening after %.1f s\n",
        binary.c_str(), static_cast<int>(window->Pid()), centre.window->op.staffno.c_str(),
        SecondsSince(start));
  } else {
    std::printf("no workstation beside the benchmark (%s): the window's CPU is not measured\n",
                binary.c_str());
  }

  int status = 0;
  std::vector<AttackPass> passes;
  for (int pass = 0; pass < 2 * options.rounds; ++pass) {
    if (pass > 0) {
      const auto start = Clock::now();
      admin.Run(kBackToSeededMonth);
      admin.Run("VACUUM ANALYZE");
      std::printf("\nstore brought back to its seeded month in %.1f s\n", SecondsSince(start));
      // The windows' questions about the changes it made come and go.
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    AttackPass& record = passes.emplace_back();
    record.attack = pass % 2 == 1;
    std::printf("\n=== run %d of %d: %s ===\n", pass + 1, 2 * options.rounds,
                record.attack ? "attack" : "quiet");
    std::unique_ptr<Attacker> attacker;
    std::optional<double> windowBefore;
    Clock::time_point windowFrom;
    const Beside beside{[&] {
                          if (record.attack) {
                            AttackPlan plan;
                            plan.conninfo = server.Uri(kDatabase, centre.attacker->op.login,
                                                       centre.attacker->password);
                            plan.observerConninfo = server.SuperuserConninfo(kDatabase);
                            plan.workerNo = centre.attacker->op.staffno;
                            plan.entries = entries;
                            plan.paceRowBy = options.attackHold;
                            plan.holdClaims = options.attackClaims;
                            plan.holdPaceRow = options.attackPaceRow;
                            plan.flood = options.attackFlood;
                            attacker = std::make_unique<Attacker>(std::move(plan));
                          }
                          if (window) windowBefore = window->CpuSeconds();
                          windowFrom = Clock::now();
                        },
                        [&] {
                          if (window) {
                            const std::optional<double> after = window->CpuSeconds();
                            record.windowWall = SecondsSince(windowFrom);
                            if (windowBefore && after) record.windowCpu = *after - *windowBefore;
                          }
                          if (attacker) record.attacked = attacker->Stop();
                        }};
    const PassFigures figures = RunPass(options, centre, beside);
    const SessionResult& all = centre.stores.front().all;
    record.query = all.query.times;
    record.reply = all.reply.times;
    record.claim = all.claim.times;
    record.changes = all.changes.times;
    record.sighted = all.sighted;
    record.repliesApplied = all.reply.applied;
    record.wall = figures.wall;
    record.serverCpu = figures.serverCpu;
    if (record.windowCpu >= 0) {
      std::printf("the window's CPU: %.2f s in %.1f s, %.1f %% of one core\n", record.windowCpu,
                  record.windowWall, 100.0 * record.windowCpu / record.windowWall);
    }
    if (record.attack) PrintAttacked(options, record.attacked, figures.wall);
    const RunFigures checked = CheckStores(centre);
    status = status != 0 ? status : checked.status;
  }
  admin.Run(kBackToSeededMonth);
  admin.Run("VACUUM ANALYZE");
  PrintFloor(options, centre);

  std::printf(
      "\nthe live desk under attack, %d sessions, %s, %d quiet and %d attack runs alternating on "
      "one store (brought back to its seeded month before each); the attack: %s:\n",
      options.sessions, RunLength(options).c_str(), options.rounds, options.rounds,
      AttackName(options).c_str());
  std::printf("%-14s %15s %15s %15s %15s %9s %9s %8s %11s %10s\n", "run", "query med/p90",
              "reply med/p90", "claim med/p90", "changes med/p90", "seen med", "replies/s",
              "server", "window CPU", "notify/s");
  AttackPass pooled[2];
  for (AttackPass& p : pooled) p.windowCpu = 0;
  bool windowRead = true;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const AttackPass& p = passes[i];
    char name[32];
    std::snprintf(name, sizeof name, "%s %zu", p.attack ? "attack" : "quiet", i / 2 + 1);
    char windowCell[16] = "-";
    if (p.windowCpu >= 0) {
      std::snprintf(windowCell, sizeof windowCell, "%.1f %%", 100.0 * p.windowCpu / p.windowWall);
    }
    char notifyCell[16] = "-";
    if (p.attack) {
      std::snprintf(
          notifyCell, sizeof notifyCell, "%.0f",
          static_cast<double>(p.attacked.notifications) / std::max(p.attacked.floodSeconds, 1e-9));
    }
    std::printf("%-14s %15s %15s %15s %15s %9.1f %9.0f %6.1f s %11s %10s\n", name,
                MedianAndP90(p.query).c_str(), MedianAndP90(p.reply).c_str(),
                MedianAndP90(p.claim).c_str(), MedianAndP90(p.changes).c_str(),
                p.sighted.Percentile(50), static_cast<double>(p.repliesApplied) / p.wall,
                p.serverCpu, windowCell, notifyCell);
    AttackPass& kind = pooled[p.attack ? 1 : 0];
    kind.query.Merge(p.query);
    kind.reply.Merge(p.reply);
    kind.claim.Merge(p.claim);
    kind.changes.Merge(p.changes);
    kind.sighted.Merge(p.sighted);
    kind.repliesApplied += p.repliesApplied;
    kind.wall += p.wall;
    kind.serverCpu += p.serverCpu;
    if (p.windowCpu >= 0) {
      kind.windowCpu += p.windowCpu;
      kind.windowWall += p.windowWall;
    } else {
      windowRead = false;
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    const AttackPass& p = pooled[kind];
    char windowCell[16] = "-";
    if (windowRead) {
      std::snprintf(windowCell, sizeof windowCell, "%.1f %%", 100.0 * p.windowCpu / p.windowWall);
    }
    std::printf("%-14s %15s %15s %15s %15s %9.1f %9.0f %6.1f s %11s\n",
                kind == 0 ? "quiet, all" : "attack, all", MedianAndP90(p.query).c_str(),
                MedianAndP90(p.reply).c_str(), MedianAndP90(p.claim).c_str(),
                MedianAndP90(p.changes).c_str(), p.sighted.Percentile(50),
                static_cast<double>(p.repliesApplied) / p.wall,
                p.serverCpu / static_cast<double>(options.rounds), windowCell);
  }
  const auto ratio = [&pooled](auto of) {
    char cell[48];
    std::snprintf(cell, sizeof cell, "%7.3f %7.3f", of(pooled[1], 50) / of(pooled[0], 50),
                  of(pooled[1], 90) / of(pooled[0], 90));
    return std::string(cell);
  };
  std::printf(
      "%-14s %15s %15s %15s %15s %9.3f %9.3f %8.3f", "attack / quiet",
      ratio([](const AttackPass& p, double at) { return p.query.Percentile(at); }).c_str(),
      ratio([](const AttackPass& p, double at) { return p.reply.Percentile(at); }).c_str(),
      ratio([](const AttackPass& p, double at) { return p.claim.Percentile(at); }).c_str(),
      ratio([](const AttackPass& p, double at) { return p.changes.Percentile(at); }).c_str(),
      pooled[0].sighted.Count() > 0 && pooled[1].sighted.Count() > 0
          ? pooled[1].sighted.Percentile(50) / pooled[0].sighted.Percentile(50)
          : 0.0,
      (static_cast<double>(pooled[1].repliesApplied) / pooled[1].wall) /
          (static_cast<double>(pooled[0].repliesApplied) / pooled[0].wall),
      pooled[1].serverCpu / pooled[0].serverCpu);
  if (windowRead) {
    std::printf(" %11.2f", (pooled[1].windowCpu / pooled[1].windowWall) /
                               (pooled[0].windowCpu / pooled[0].windowWall));
  }
  std::printf("\n");
  std::printf(
      "(medians and 90th percentiles in ms, of the sessions' requests pooled over the "
      "runs of each kind; seen: a colleague's reply in a changes answer, 0 when none was; "
      "server: its CPU per run; window CPU: a share of one core)\n");
  HoldForALook(options, centre);
  return status;
}

// What the live desk costs the server: `rounds` runs of two stores side by
// side on one server, the operators taking turns between them, one store's
// sessions working as live desks (claims around each reply, listening,
// asking what changed) and the other's not; each store's share of the
// server's CPU is that of its operators' server processes.
int CompareLive(const Options& options) {
  Latencies ratios;
  int status = 0;
  std::vector<std::string> lines;
  for (int round = 0; round < options.rounds; ++round) {
    const RunFigures figures = Run(options, round);
    std::printf("\n");
    const double ratio = figures.cpu[0] / figures.cpu[1];
    ratios.Add(ratio);
    char line[200];
    std::snprintf(line, sizeof line, "  run %d: server CPU %.2f s %s, %.2f s %s (%.3f)", round + 1,
                  figures.cpu[0], options.control ? "in the measured place" : "with the live desk",
                  figures.cpu[1], options.control ? "in the other" : "without", ratio);
    if (!options.control) {
      const std::size_t used = std::strlen(line);
      std::snprintf(line + used, sizeof line - used,
                    "; a colleague's reply seen after %.0f ms (median), %.0f ms (p99)",
                    figures.sightedMedian, figures.sightedP99);
    }
    lines.emplace_back(line);
    status = status != 0 ? status : figures.status;
  }
  std::printf("the live desk, %d sessions in two halves side by side, %d run(s):\n",
              options.sessions, options.rounds);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::printf("median of the runs' CPU ratios: %.3f\n", ratios.Median());
  return status;
}

}  // namespace
}  // namespace centre_bench

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the scripts' lines on stderr
  const centre_bench::Options options = centre_bench::ParseOptions(argc, argv);
  try {
    if (options.liveCost) return centre_bench::CompareLive(options);
    if (options.attack) return centre_bench::CompareAttack(options);
    return centre_bench::Run(options).status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAIL: %s\n", error.what());
    return 1;
  }
}
