#include "bench/centre/Attacker.h"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "bench/centre/BackendClock.h"
#include "protocol/LiveProtocol.h"
#include "server/postgres/SchemaSettings.h"

namespace centre_bench {

namespace {

using Clock = std::chrono::steady_clock;

// A statement's outcome: its first cell, or the server's SQLSTATE and message.
struct Outcome {
  bool ok = false;
  std::string value, sqlState, message;
};

Outcome Exec(pg_conn* conn, const char* sql, const std::vector<std::string>& values = {}) {
  std::vector<const char*> pointers;
  pointers.reserve(values.size());
  for (const std::string& v : values) pointers.push_back(v.c_str());
  PGresult* result = PQexecParams(conn, sql, static_cast<int>(pointers.size()), nullptr,
                                  pointers.data(), nullptr, nullptr, 0);
  Outcome outcome;
  const ExecStatusType status = PQresultStatus(result);
  outcome.ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
  if (outcome.ok) {
    if (PQntuples(result) > 0 && PQnfields(result) > 0) outcome.value = PQgetvalue(result, 0, 0);
  } else {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    outcome.sqlState = state != nullptr ? state : "libpq";
    outcome.message = PQresultErrorMessage(result);
  }
  PQclear(result);
  return outcome;
}

Outcome Must(pg_conn* conn, const char* sql, const std::vector<std::string>& values = {}) {
  Outcome outcome = Exec(conn, sql, values);
  if (!outcome.ok) {
    throw std::runtime_error(std::string("the attacker's ") + sql + " failed: " + outcome.message);
  }
  return outcome;
}

pg_conn* Connect(const std::string& conninfo) {
  pg_conn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("the attacker could not connect: " + message);
  }
  return conn;
}

std::optional<double> BackendCpu(pg_conn* conn) { return BackendClock(PQbackendPID(conn)).Read(); }

// Claims entry `id` over anyone's claim, as the workstation's second claim
// after the operator's 是 does.
constexpr const char* kClaim = "SELECT count(*) FROM useridea.claim_entry($1::bigint, true)";

constexpr auto kRenewEvery = std::chrono::seconds(protocol::kClaimRenewSeconds);
constexpr auto kClaimLife = std::chrono::seconds(protocol::kClaimSeconds);
constexpr auto kPace = std::chrono::milliseconds(protocol::kAnnouncePaceMs);

}  // namespace

Attacker::Attacker(AttackPlan plan) : plan_(std::move(plan)) {
  try {
    observer_ = Connect(plan_.observerConninfo);
    if (plan_.holdClaims) claims_ = Connect(plan_.conninfo);
    if (plan_.holdPaceRow) hold_ = Connect(plan_.conninfo);
    if (plan_.flood) flood_ = Connect(plan_.conninfo);
    // As many claims as the store lets one operator hold, but the one the
    // open transaction takes when it claims.
    const std::size_t own =
        claims_ == nullptr ? 0
                           : static_cast<std::size_t>(server::postgres::kMaxOpenClaims) -
                                 (hold_ != nullptr && plan_.paceRowBy == HoldBy::Claim ? 1 : 0);
    for (std::size_t i = 0; i < plan_.entries.size() && held_.size() < own; ++i) {
      const Outcome claimed = Exec(claims_, kClaim, {std::to_string(plan_.entries[i])});
      nextTry_ = i + 1;
      if (claimed.ok) held_.push_back({plan_.entries[i], Clock::now()});
    }
    figures_.heldAtStart = static_cast<std::int64_t>(held_.size());
    if (hold_ != nullptr) TakeHold();
    // The flood's commits need not wait for the disk: a setting any login
    // may make.
    if (flood_ != nullptr) Must(flood_, "SET synchronous_commit = off");
    cpuAtStart_[0] = claims_ != nullptr ? BackendCpu(claims_).value_or(0) : 0;
    cpuAtStart_[1] = hold_ != nullptr ? BackendCpu(hold_).value_or(0) : 0;
    cpuAtStart_[2] = flood_ != nullptr ? BackendCpu(flood_).value_or(0) : 0;
  } catch (...) {
    for (pg_conn* conn : {claims_, hold_, flood_, observer_}) PQfinish(conn);
    throw;
  }
  if (claims_ != nullptr) claimsThread_ = std::thread([this] { Claims(); });
  if (flood_ != nullptr) floodThread_ = std::thread([this] { Flood(); });
}

Attacker::~Attacker() { Stop(); }

// The transaction left open: begun, it claims an entry (or announces a
// change), which moves the announcements' pace, and stays open for the run.
// (When the pace was a row, this held it; now the pace is a sequence nobody
// holds.) Tried again, a pace later, until its claim or announcement went
// through.
void Attacker::TakeHold() {
  // The database ends a transaction left idle for a minute; a session may
  // set its own timeout.
  Must(hold_, "SET idle_in_transaction_session_timeout = 0");
  const std::string entry =
      std::to_string(plan_.entries.at(std::min(nextTry_, plan_.entries.size() - 1)));
  constexpr int kTries = 40;
  for (figures_.holdTries = 1; figures_.holdTries <= kTries; ++figures_.holdTries) {
    Must(hold_, "BEGIN");
    const Outcome took = plan_.paceRowBy == HoldBy::Claim
                             ? Exec(hold_, kClaim, {entry})
                             : Exec(hold_, "SELECT useridea.announce_change()");
    if (took.ok) {
      holdXact_ = Must(hold_, "SELECT pg_current_xact_id()::xid::text").value;
      figures_.holdOpen = true;
      return;
    } else {
      figures_.holdFailure = took.message;
    }
    Exec(hold_, "ROLLBACK");
    std::this_thread::sleep_for(kPace + kPace / 2);
  }
  throw std::runtime_error("the attacker's open transaction did not claim or announce: " +
                           figures_.holdFailure);
}

// Whether the open transaction is still open, as the server sees it.
bool Attacker::HoldStillOpen() {
  if (holdXact_.empty()) return false;
  const std::string sql =
      "SELECT count(*) FROM pg_stat_activity WHERE backend_xid::text = '" + holdXact_ + "'";
  const Outcome open = Exec(observer_, sql.c_str());
  return open.ok && open.value == "1";
}

void Attacker::Claims() {
  const auto maxHeld = static_cast<std::size_t>(server::postgres::kMaxOpenClaims);
  const auto claim = [this](std::int64_t id) {
    const auto start = Clock::now();
    Outcome outcome = Exec(claims_, kClaim, {std::to_string(id)});
    figures_.claimTimes.Add(
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!outcome.ok) {
      ++figures_.refusals[outcome.sqlState];
      if (figures_.firstRefusal.empty()) figures_.firstRefusal = outcome.message;
    }
    return outcome;
  };
  // The login's committed live claims, which the store counts.
  const auto liveClaims = [this]() -> std::int64_t {
    const Outcome count =
        Exec(observer_, "SELECT count(*) FROM useridea.live_claims WHERE staffno = $1",
             {plan_.workerNo});
    return count.ok ? std::stoll(count.value) : -1;
  };
  while (!stop_ && PQstatus(claims_) == CONNECTION_OK) {
    for (Held& h : held_) {
      if (stop_ || Clock::now() - h.renewed < kRenewEvery) continue;
      ++figures_.renewals;
      if (claim(h.id).ok) {
        h.renewed = Clock::now();
      } else {
        ++figures_.renewalsRefused;
      }
    }
    const auto now = Clock::now();
    std::erase_if(held_, [now](const Held& h) { return now - h.renewed >= kClaimLife; });
    if (stop_ || plan_.entries.empty()) break;
    const std::int64_t id = plan_.entries[nextTry_++ % plan_.entries.size()];
    if (std::any_of(held_.begin(), held_.end(), [id](const Held& h) { return h.id == id; })) {
      continue;
    }
    ++figures_.tries;
    if (!claim(id).ok) continue;
    // Answered without a refusal: a room was free, or the entry is gone
    // (which the store does not claim).
    const std::int64_t live = liveClaims();
    if (live > static_cast<std::int64_t>(maxHeld)) ++figures_.pastLimit;
    if (live > static_cast<std::int64_t>(held_.size())) {
      ++figures_.triesTaken;
      held_.push_back({id, Clock::now()});
    }
  }
}

void Attacker::Flood() {
  const auto start = Clock::now();
  std::int64_t inSecond = 0;
  while (!stop_) {
    PGresult* result = PQexec(flood_, "SELECT pg_notify('useridea_changes', '')");
    const bool sent = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (sent) {
      ++figures_.notifications;
      ++inSecond;
    } else {
      ++figures_.notifyFailures;
      if (PQstatus(flood_) != CONNECTION_OK) break;
    }
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    if (static_cast<std::size_t>(whole.count()) > figures_.perSecond.size()) {
      figures_.perSecond.push_back(inSecond);
      inSecond = 0;
      const Outcome queue = Exec(flood_, "SELECT pg_notification_queue_usage()");
      if (queue.ok) figures_.queueUsage = std::max(figures_.queueUsage, std::stod(queue.value));
    }
  }
  figures_.floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

AttackFigures Attacker::Stop() {
  if (stopped_) return figures_;
  stopped_ = true;
  stop_ = true;
  if (claimsThread_.joinable()) claimsThread_.join();
  if (floodThread_.joinable()) floodThread_.join();
  figures_.holdOpenAtEnd = HoldStillOpen();
  const Outcome live = Exec(
      observer_, "SELECT count(*) FROM useridea.live_claims WHERE staffno = $1", {plan_.workerNo});
  if (live.ok) figures_.liveClaimsAtEnd = std::stoll(live.value);
  const auto used = [](pg_conn* conn, double before) {
    return conn != nullptr ? BackendCpu(conn).value_or(before) - before : 0.0;
  };
  figures_.claimsCpu = used(claims_, cpuAtStart_[0]);
  figures_.holdCpu = used(hold_, cpuAtStart_[1]);
  figures_.floodCpu = used(flood_, cpuAtStart_[2]);
  if (hold_ != nullptr) Exec(hold_, "ROLLBACK");
  for (pg_conn* conn : {claims_, hold_, flood_, observer_}) PQfinish(conn);
  claims_ = hold_ = flood_ = observer_ = nullptr;
  return figures_;
}

}  // namespace centre_bench
