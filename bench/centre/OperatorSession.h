#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/centre/Latencies.h"
#include "platform/data/DateTime.h"

namespace centre_bench {

// The replies of a live run as they commit, for the colleagues who see them
// come in.
class ReplyBoard {
 public:
  void Replied(std::int64_t id, const std::string& workerNo);
  // When `workerNo`'s reply of entry `id` committed, if it was theirs.
  std::optional<std::chrono::steady_clock::time_point> When(std::int64_t id,
                                                            std::string_view workerNo) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::pair<std::string, std::chrono::steady_clock::time_point>> replies_;
};

// What one operator's workstation does in the benchmark.
struct SessionPlan {
  std::string uri;       // the operator's own login
  std::string workerNo;  // the worker number that login maps to
  int regionPosition = 1;
  vcl::TDateTime monthBegin, monthEnd;
  int iterations = 0;  // 0: loop for `duration` from the start
  std::chrono::milliseconds duration{0};
  int deleteEvery = 10;    // one iteration in this many also deletes
  int overlap = 20;        // entries are picked among the first this many listed
  bool notReplied = true;  // the list with 未回复 ticked
  std::uint32_t seed = 1;
  // Where list queries go when not where changes go (a standby), and how far
  // behind it may be.
  std::string listUri;
  std::chrono::milliseconds listMaxLag{std::chrono::seconds(5)};
  // When it holds a time (steady_clock ticks, nonzero), the session notes
  // when its first requests begun after that time went through.
  const std::atomic<std::chrono::steady_clock::rep>* mark = nullptr;
  // A live desk, as a workstation offering it runs: each reply is claimed
  // first and the claim ended after; the session listens for the store's
  // notifications and, between its own requests, asks what changed.
  ReplyBoard* live = nullptr;
  // When set (a superuser's conninfo on the store's server), the session
  // finds its server processes by its login and reads what each request
  // cost the server's CPU, and what its listening cost.
  std::string observerConninfo;
  std::string login;
};

// How the sessions start together: each counts `connected` down once its
// connections are open, and works once `go` is counted down. Between the
// two the measurements begin, so that no connection's start is counted.
struct SessionStart {
  explicit SessionStart(std::size_t sessions) : connected(static_cast<std::ptrdiff_t>(sessions)) {}
  std::latch connected;
  std::latch go{1};
};

// How the requests of one kind went.
struct RequestTally {
  std::int64_t attempted = 0, applied = 0, refused = 0, failed = 0;
  std::int64_t conflicts = 0;  // refusals naming who changed the entry since
  Latencies times;
  Latencies serverTimes;  // the server CPU of each, in milliseconds, when the session read it
  std::vector<std::string> messages;  // the first few refusals other than conflicts, and failures
  void Merge(const RequestTally& other);
};

struct AppliedReply {
  std::int64_t entryId = 0;
  std::string workerNo;
  std::string text;
};

struct SessionResult {
  RequestTally query, reply, remove;
  RequestTally claim, changes;  // a live run's
  // A live run: milliseconds from a colleague's reply committing to this
  // session's changes answer showing it, once per reply seen.
  Latencies sighted;
  std::vector<AppliedReply> replies;
  std::vector<std::int64_t> deletes;  // entries this session deleted
  Latencies listedRows;               // rows of each list, as samples
  bool serverRead = false;            // whether the tallies hold the server's CPU
  double listeningSeconds = 0;        // the server CPU of the listening connection
  std::string failure;                // the session could not start, or stopped early
  // The end of the first request begun after the mark that the server
  // answered (a refusal too), of any kind and of a reply or delete.
  std::optional<std::chrono::steady_clock::time_point> firstAfterMark, firstChangeAfterMark;
};

// Opens the operator's own store and feedback server, starts with the other
// sessions (`start`), then loops: the month's query of its region as the
// module sends it, a reply to one of the first listed entries, and now and
// then a delete of one. Never throws: refusals and failures are in the
// result.
SessionResult RunSession(const SessionPlan& plan, SessionStart& start);

}  // namespace centre_bench
