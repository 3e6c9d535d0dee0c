/*
 * Plays one operator against the feedback server: it opens a store, waits at a shared start, then
 * repeats list query, reply and occasional delete until its iterations or time run out. Each
 * request passes through Attempt, which times it, sorts its outcome into a tally and reads the
 * server process's CPU clock before and after. In a live run the replies are also claimed, and
 * between requests the session takes in change signals and asks what changed. Live sessions share
 * the ReplyBoard, guarded by a mutex, to measure how long a colleague's reply takes to be seen.
 */
#include "bench/centre/OperatorSession.h"

#include <poll.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <random>

#include "bench/centre/BackendClock.h"
#include "bench/centre/CentreData.h"
#include "feedback/ChangeFold.h"
#include "feedback/LiveDesk.h"
#include "feedback/QueryParameters.h"
#include "feedback/Reply.h"
#include "platform/data/DataPacket.h"
#include "platform/data/TextRules.h"
#include "protocol/ListShape.h"
#include "protocol/LiveProtocol.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresStore.h"

namespace centre_bench {

namespace {

constexpr std::size_t kKeptMessages = 5;
// A refusal counts as a conflict when its text contains either phrase, so the count depends on the
// server's wording; other refusals are kept as messages.
constexpr std::string_view kConflictMarks[] = {"已被工号", "已有改动"};

bool IsConflict(std::string_view message) {
  for (const std::string_view mark : kConflictMarks) {
    if (message.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

void Keep(RequestTally& tally, std::string message) {
  if (tally.messages.size() < kKeptMessages) tally.messages.push_back(std::move(message));
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Notes the end of the session's first request begun after the plan's mark.
struct MarkWatch {
  const std::atomic<std::chrono::steady_clock::rep>* mark;
  std::optional<std::chrono::steady_clock::time_point>& first;
  std::optional<std::chrono::steady_clock::time_point>* firstChange;  // for replies and deletes

  // Ignores a request begun before the mark even if it ends after it. With the mark at 1000, one
  // running from 990 to 1010 is skipped and one from 1005 to 1020 sets the time to its end. A
  // value once set is not overwritten, so the first such request counts.
  void Succeeded(std::chrono::steady_clock::time_point began) const {
    if (mark == nullptr) return;
    const std::chrono::steady_clock::rep at = mark->load();
    if (at == 0 || began.time_since_epoch().count() < at) return;
    const auto now = std::chrono::steady_clock::now();
    if (!first) first = now;
    if (firstChange != nullptr && !*firstChange) *firstChange = now;
  }
};

// Adds what the request cost the server's CPU to its tally on leaving; not
// when the process is gone (a reconnected session has another).
class ServerCost {
 public:
  ServerCost(const BackendClock& server, RequestTally& tally)
      : server_(server), tally_(tally), before_(server.Read()) {}
  ~ServerCost() {
    const std::optional<double> after = server_.Read();
    if (before_ && after) tally_.serverTimes.Add(1000.0 * (*after - *before_));
  }
  ServerCost(const ServerCost&) = delete;
  ServerCost& operator=(const ServerCost&) = delete;

 private:
  const BackendClock& server_;
  RequestTally& tally_;
  std::optional<double> before_;
};

// Runs one request, timing it and sorting its outcome into the tally;
// returns whether it applied.
template <typename Call>
bool Attempt(const BackendClock& server, RequestTally& tally, const MarkWatch& watch, Call&& call) {
  ++tally.attempted;
  // Built before the timer starts and destroyed after the outcome is sorted, so neither clock read
  // counts in the request's time.
  const ServerCost cost(server, tally);
  const auto start = std::chrono::steady_clock::now();
  try {
    call();
    tally.times.Add(MillisecondsSince(start));
    ++tally.applied;
    watch.Succeeded(start);
    return true;
  } catch (const server::RequestError& refusal) {
    tally.times.Add(MillisecondsSince(start));
    ++tally.refused;
    watch.Succeeded(start);  // the server answered
    if (IsConflict(refusal.what())) {
      ++tally.conflicts;
    } else {
      Keep(tally, std::string("refused: ") + refusal.what());
    }
  } catch (const std::exception& error) {
    tally.times.Add(MillisecondsSince(start));
    ++tally.failed;
    Keep(tally, std::string("failed: ") + error.what());
  }
  return false;
}

// A request no mark watches (claims, the changes' question).
template <typename Call>
bool Attempt(const BackendClock& server, RequestTally& tally, Call&& call) {
  std::optional<std::chrono::steady_clock::time_point> unwatched;
  return Attempt(server, tally, MarkWatch{nullptr, unwatched, nullptr}, std::forward<Call>(call));
}

// The session's server processes, found by its login: the one that answers
// its requests and the one that listens, if it listens.
struct SessionBackends {
  BackendClock requests, listening;
};

// Needs the session's connections to be open already. pg_stat_activity keeps showing an idle
// backend's last statement, which tells the listening one apart; if several rows fall on one side,
// the last one read stays.
SessionBackends FindBackends(const SessionPlan& plan) {
  SessionBackends found;
  if (plan.observerConninfo.empty()) return found;
  server::postgres::Connection observer(plan.observerConninfo, {});
  const server::postgres::Result rows = observer.Exec(
      "SELECT pid, query = 'LISTEN useridea_changes' FROM pg_stat_activity WHERE usename = $1",
      {plan.login});
  for (int i = 0; i < rows.Rows(); ++i) {
    BackendClock clock(static_cast<long>(rows.Int64(i, 0)));
    (rows.Text(i, 1) == "t" ? found.listening : found.requests) = clock;
  }
  return found;
}

// The cells of a listed row the module reads to reply or delete.
struct ListedRow {
  std::string id, nickname, homeCity;
};

class ListedRows {
 public:
  explicit ListedRows(const vcl::DataPacket& packet)
      : packet_(packet),
        id_(*packet.ColumnIndex(protocol::Name(protocol::feedback_list::kId))),
        nickname_(*packet.ColumnIndex(protocol::Name(protocol::feedback_list::kNickname))),
        homeCity_(*packet.ColumnIndex(protocol::Name(protocol::feedback_list::kCityIds))) {}
  std::size_t Count() const { return packet_.RowCount(); }
  ListedRow Row(std::size_t row) const {
    // The module sends the id as its Float field reads as text.
    return {vcl::FloatToStr(packet_.Number(row, id_)), Cell(row, nickname_), Cell(row, homeCity_)};
  }

 private:
  std::string Cell(std::size_t row, std::size_t column) const {
    return packet_.IsNull(row, column) ? std::string() : std::string(packet_.Text(row, column));
  }
  const vcl::DataPacket& packet_;
  std::size_t id_, nickname_, homeCity_;
};

}  // namespace

void ReplyBoard::Replied(std::int64_t id, const std::string& workerNo) {
  const std::lock_guard lock(mutex_);
  // A later reply to the same entry replaces the earlier one, so When() then finds nothing for an
  // earlier, different worker.
  replies_[id] = {workerNo, std::chrono::steady_clock::now()};
}

std::optional<std::chrono::steady_clock::time_point> ReplyBoard::When(
    std::int64_t id, std::string_view workerNo) const {
  const std::lock_guard lock(mutex_);
  const auto found = replies_.find(id);
  if (found == replies_.end() || found->second.first != workerNo) return std::nullopt;
  return found->second.second;
}

void RequestTally::Merge(const RequestTally& other) {
  attempted += other.attempted;
  applied += other.applied;
  refused += other.refused;
  failed += other.failed;
  conflicts += other.conflicts;
  times.Merge(other.times);
  serverTimes.Merge(other.serverTimes);
  for (const std::string& message : other.messages) Keep(*this, message);
}

SessionResult RunSession(const SessionPlan& plan, SessionStart& start) {
  SessionResult result;
  // Declared first and so destroyed last: the feedback server is built on this store.
  std::unique_ptr<server::Store> store;
  std::optional<server::FeedbackServer> feedback;
  // A live run's listening: what the workstation's socket notifier does,
  // here between the session's own requests. Its connection is opened with
  // the session's own, before the run, as a window opens it once.
  std::unique_ptr<server::ChangeSignal> signal;
  SessionBackends backends;
  try {
    store = server::PostgresStore::Open(plan.uri, {},
                                        {.target = plan.listUri, .maxLag = plan.listMaxLag});
    feedback.emplace(*store, plan.workerNo);
    if (plan.live != nullptr) signal = feedback->WatchChanges();
    backends = FindBackends(plan);
  } catch (const std::exception& error) {
    result.failure = std::string("could not start: ") + error.what();
    // An empty feedback marks the failed start; the session still goes through the latches below
    // before it returns.
    feedback.reset();
  }
  // Counted down after a failure as well, or whoever waits for all the sessions would wait
  // forever.
  start.connected.count_down();
  start.go.wait();
  if (!feedback) return result;
  const BackendClock& server = backends.requests;
  result.serverRead = server.Reads();
  const std::optional<double> listeningBefore = backends.listening.Read();
  // Taken after the start signal, so connecting and waiting use up none of the duration.
  const auto deadline = std::chrono::steady_clock::now() + plan.duration;

  std::mt19937 dice(plan.seed);
  // Draws a number from 0 to count - 1; count must not be 0. The same seed gives the same
  // sequence, but how many draws are made depends on the rows and outcomes met.
  const auto below = [&dice](std::size_t count) {
    return static_cast<std::size_t>(dice() % count);
  };

  feedback::QueryFilter filter;
  filter.begin = plan.monthBegin;
  filter.end = plan.monthEnd;
  filter.notReplied = plan.notReplied;
  filter.cityPosition = plan.regionPosition;
  filter.workerNo = plan.workerNo;
  filter.workerNoAgain = plan.workerNo;
  const std::string queryText = feedback::QueryParameters(filter);
  const std::string queryFlag(protocol::kQueryFlag);
  const std::string updateFlag(protocol::kUpdateFlag);
  const std::string deleteFlag(protocol::kDeleteFlag);
  const MarkWatch watch{plan.mark, result.firstAfterMark, nullptr};
  const MarkWatch changeWatch{plan.mark, result.firstAfterMark, &result.firstChangeAfterMark};

  // The point from which the next changes question asks; each answer moves it on and each new list
  // puts it back to 0.
  std::int64_t since = 0;
  std::vector<std::int64_t> seen;  // replies already seen since the list
  const std::string claimFlag(protocol::kClaimFlag);
  const std::string endClaimFlag(protocol::kEndClaimFlag);
  const std::string changesFlag(protocol::kChangesFlag);
  // The store's signals are folded into questions as the window folds them.
  feedback::ChangeFold fold{std::chrono::milliseconds(protocol::kChangesFoldMs)};
  // Runs between requests on the session's own thread: takes in a waiting signal, and asks what
  // changed once the fold says a question is due. It does not wait for a signal, so a change is
  // seen at the next call at the earliest.
  const auto look = [&] {
    if (!signal) return;
    const int socket = signal->Socket();
    pollfd watched{socket, POLLIN, 0};
    // The zero timeout makes poll return at once. Without a socket to watch, Changed() is asked at
    // each look instead.
    if ((socket < 0 || poll(&watched, 1, 0) > 0) && signal->Changed()) {
      fold.Signal(std::chrono::steady_clock::now());
    }
    const auto due = fold.Due();
    if (!due || std::chrono::steady_clock::now() < *due) return;
    fold.Asked(std::chrono::steady_clock::now());
    vcl::Variant answer;
    if (!Attempt(server, result.changes, [&] {
          answer = feedback->OpenByServerFlag(changesFlag,
                                              feedback::ChangesParameters(since, plan.workerNo));
        })) {
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    since = std::stoll(answer.At(protocol::kNextSince).AsText());
    const vcl::DataPacket& rows = *answer.At(protocol::kChangedRows).AsPacket();
    namespace changed = protocol::changed_entries;
    const std::size_t id = *rows.ColumnIndex(protocol::Name(changed::kId));
    const std::size_t state = *rows.ColumnIndex(protocol::Name(changed::kState));
    const std::size_t by = *rows.ColumnIndex(protocol::Name(changed::kBy));
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
      if (rows.Text(row, state) != changed::kStateReplied || rows.Text(row, by) == plan.workerNo) {
        continue;
      }
      const auto entry = static_cast<std::int64_t>(rows.Number(row, id));
      // An entry is measured at most once per list. It is marked before the board is asked, so one
      // the board does not hold for that worker gives no sample until the next list clears the
      // marks.
      if (std::find(seen.begin(), seen.end(), entry) != seen.end()) continue;
      seen.push_back(entry);
      if (const auto replied = plan.live->When(entry, rows.Text(row, by))) {
        result.sighted.Add(std::chrono::duration<double, std::milli>(now - *replied).count());
      }
    }
  };

  try {
    // A positive iteration count overrides the duration. The time is checked only between rounds,
    // so the last round may run past the deadline, and a round whose query fails still counts.
    for (int i = 0;
         plan.iterations > 0 ? i < plan.iterations : std::chrono::steady_clock::now() < deadline;
         ++i) {
      vcl::Variant list;
      if (!Attempt(server, result.query, watch,
                   [&] { list = feedback->OpenByServerFlag(queryFlag, queryText); })) {
        continue;
      }
      since = 0;
      seen.clear();
      look();
      const ListedRows rows(*list.AsPacket());
      result.listedRows.Add(static_cast<double>(rows.Count()));
      // Nothing to pick from; below(0) would divide by zero.
      if (rows.Count() == 0) continue;
      // With an overlap of 20, 300 listed rows give a window of 20 and 7 rows give 7. A smaller
      // window makes sessions with the same list pick the same entry more often.
      const std::size_t window =
          std::min<std::size_t>(rows.Count(), static_cast<std::size_t>(plan.overlap));

      const ListedRow answered = rows.Row(below(window));
      // Most replies are published to the subscriber's region, some province-wide.
      const std::string region = answered.homeCity.empty() || below(5) == 0
                                     ? std::string(kProvinceRegion)
                                     : answered.homeCity;
      std::string text = ReplyText(answered.nickname, static_cast<std::uint32_t>(dice()));
      const std::string replyText =
          feedback::ReplyParameters(text, region, plan.workerNo, answered.id);
      if (plan.live != nullptr) {
        // As the window claims: the claim is asked for unless a colleague
        // holds the entry; the operator here then replies anyway.
        vcl::Variant others;
        const bool asked = Attempt(server, result.claim, [&] {
          others = feedback->OpenByServerFlag(
              claimFlag, feedback::ClaimParameters(answered.id, plan.workerNo, false));
        });
        // The answer is filled in only if the first question went through. The second, with the
        // last argument true, goes into the same tally, so one reply can count two claims.
        if (asked && others.AsPacket()->RowCount() > 0) {
          Attempt(server, result.claim, [&] {
            feedback->OpenByServerFlag(claimFlag,
                                       feedback::ClaimParameters(answered.id, plan.workerNo, true));
          });
        }
        look();
      }
      const bool saved = Attempt(server, result.reply, changeWatch,
                                 [&] { feedback->UpdateByServerFlag(updateFlag, replyText); });
      if (saved) {
        // Noted once the reply call has returned, so the time on the board is when this session
        // learned of the commit, not the moment of the commit itself.
        if (plan.live != nullptr) plan.live->Replied(std::stoll(answered.id), plan.workerNo);
        result.replies.push_back({std::stoll(answered.id), plan.workerNo, std::move(text)});
      }
      // As the window does: a saved reply ended the claim in the store.
      if (plan.live != nullptr && !saved) {
        // Sent after a refused or failed reply, even if the claim itself did not go through.
        Attempt(server, result.claim, [&] {
          feedback->UpdateByServerFlag(endClaimFlag,
                                       feedback::EndClaimParameters(answered.id, plan.workerNo));
        });
        look();
      }

      // A deleteEvery of 10 deletes in about one round in ten, by chance and not by count; 0 turns
      // deletes off.
      if (plan.deleteEvery > 0 && below(static_cast<std::size_t>(plan.deleteEvery)) == 0) {
        const ListedRow deleted = rows.Row(below(window));
        const std::string deleteText = feedback::DeleteParameters(deleted.id);
        if (Attempt(server, result.remove, changeWatch,
                    [&] { feedback->UpdateByServerFlag(deleteFlag, deleteText); })) {
          result.deletes.push_back(std::stoll(deleted.id));
        }
        look();
      }
    }
  } catch (const std::exception& error) {
    // Standard exceptions from the requests themselves end in Attempt; those from reading the
    // answers get here, and the results gathered so far are kept.
    result.failure = std::string("stopped: ") + error.what();
  }
  const std::optional<double> listeningAfter = backends.listening.Read();
  if (listeningBefore && listeningAfter)
    result.listeningSeconds = *listeningAfter - *listeningBefore;
  return result;
}

}  // namespace centre_bench
