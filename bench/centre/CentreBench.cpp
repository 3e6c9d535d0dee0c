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

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/centre/BareQuery.h"
#include "bench/centre/CentreData.h"
#include "bench/centre/DatabaseCpu.h"
#include "bench/centre/Latencies.h"
#include "bench/centre/OperatorSession.h"
#include "bench/centre/ProcessStat.h"
#include "bench/centre/WaitSampler.h"
#include "feedback/QueryParameters.h"
#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresStore.h"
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
  int rounds = 1;         // runs of the comparison
  bool control = false;   // the comparison's two stores set up alike
  bool live = false;      // presence claims and store changes, as a live desk runs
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
               "  --rounds N        with --live-cost: N such runs (default 1)\n"
               "  --control         with --live-cost: both stores as the second (no live desk),\n"
               "                    which shows the comparison's own bias\n",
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

RunFigures Run(const Options& options, int round = 0) {
  const vcl::TDateTime today = vcl::Date();
  const vcl::TDateTime monthBegin = vcl::IncMonth(today, -1);
  const vcl::TDateTime monthEnd = today;

  testing_pg::PrivateServer server("useridea-centrebench", options.port,
                                   testing_pg::PrivateServer::Log::Keep);
  std::vector<RunStore> stores;
  const std::int64_t sharedBuffers =
      MakeRoomForStores(server, options.entries, options.liveCost ? 2 : 1);
  const std::size_t measured = MeasuredPlace(round);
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
  const std::vector<CentreOperator> operators =
      CentreOperators(options.sessions, static_cast<int>(stores.size()));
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
  server::postgres::Connection& first = stores[measured].admin->Connection();
  const std::string size =
      first.Exec("SELECT pg_size_pretty(pg_total_relation_size('useridea.user_idea'))").Text(0, 0);

  std::printf("centre benchmark: PostgreSQL 15 on this machine (nproc %ld), Unix socket, %s, %s\n",
              sysconf(_SC_NPROCESSORS_ONLN),
              options.durable ? "durable commits (fsync on)" : "fast commits (fsync off)",
              SetUpName(options, stores).c_str());
  std::printf(
      "store: %lld entries over a year, %s with indexes; generated in %.1f s, seeded by COPY in "
      "%.1f s; shared buffers %lld MB\n",
      static_cast<long long>(options.entries), size.c_str(), generated, seeded,
      static_cast<long long>(sharedBuffers));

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
    plan.monthBegin = monthBegin;
    plan.monthEnd = monthEnd;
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
  double load[1] = {0};
  getloadavg(load, 1);
  WaitSampler sampler(server.SuperuserConninfo(kDatabase), "centre_");
  DatabaseCpu storeCpu(server.SuperuserConninfo("postgres"), "centre_");
  const long postmaster = PostmasterPid(first);
  start = Clock::now();
  const double cpuBefore = ServerCpuSeconds(postmaster);
  sessionStart.go.count_down();
  for (std::thread& t : threads) t.join();
  const double wall = SecondsSince(start);
  const double serverCpu = ServerCpuSeconds(postmaster) - cpuBefore;
  sampler.Stop();
  storeCpu.Stop();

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
  for (const RunStore& store : stores) {
    const SessionResult& all = store.all;
    std::printf("\n%zu sessions at once%s, %s, month %s to %s, one region each, not-replied list\n",
                store.sessions, StoreName(options, stores, store), RunLength(options).c_str(),
                vcl::DateToStr(monthBegin).c_str(), vcl::DateToStr(monthEnd).c_str());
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
    if (stores.size() > 1) {
      std::printf("CPU of its operators' server processes: %.2f s\n",
                  storeCpu.Seconds()[store.database]);
    }
  }

  std::printf("\nserver CPU during the run: %.1f s, %.1f ms per request%s\n", serverCpu,
              1000.0 * serverCpu / static_cast<double>(requests),
              stores[measured].live ? " (claims and changes included)" : "");
  PrintWaits(sampler, plans.size(), load[0]);
  if (options.explain) Explain(first, monthBegin, monthEnd, "01");

  const FloorFigures floor =
      MeasureFloor(server, operators.front(), monthBegin, monthEnd, options.floorRuns);
  std::printf("\nfloor, quiet server, region %s (%zu rows), median of %d:\n",
              feedback::CityCode(operators.front().regionPosition).c_str(), floor.rows,
              options.floorRuns);
  std::printf("  bare libpq into plain containers  %8.2f ms\n", floor.bare.Percentile(50));
  std::printf("  the module's query request        %8.2f ms   ratio %.2f\n",
              floor.request.Percentile(50),
              floor.request.Percentile(50) / floor.bare.Percentile(50));

  std::printf("\nchecks:\n");
  Verdict verdict;
  RunFigures figures;
  for (std::size_t at = 0; at < stores.size(); ++at) {
    RunStore& store = stores[at];
    const SessionResult& all = store.all;
    if (stores.size() > 1) std::printf(" %s:\n", kGuardOn);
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
    const std::size_t role = at == measured ? 0 : 1;
    figures.cpu[role] = storeCpu.Seconds()[store.database];
    figures.sightedMedian = std::max(figures.sightedMedian, all.sighted.Percentile(50));
    figures.sightedP99 = std::max(figures.sightedP99, all.sighted.Percentile(99));
  }
  std::printf("%s\n", verdict.Failed() ? "FAIL" : "PASS");
  if (options.hold) {
    std::printf("server kept for a look: psql \"%s\"; press Enter to stop it\n",
                server.SuperuserConninfo(kDatabase).c_str());
    std::fflush(stdout);
    std::getchar();
  }
  figures.status = verdict.Failed() ? 1 : 0;
  return figures;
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
    return centre_bench::Run(options).status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAIL: %s\n", error.what());
    return 1;
  }
}
