#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"
#include "platform/data/Errors.h"

namespace server {

// The store cannot be opened or reached, has a structure this build does not
// know, or a statement failed. The message reads Chinese first; the engine's
// own text follows as detail.
class StoreError : public vcl::Exception {
 public:
  // What a caller may act on whatever the kind of store: a password the
  // store refused (or none given where one is needed) can be asked again.
  enum class Reason { Other, WrongPassword };

  using vcl::Exception::Exception;
  StoreError(const std::string& message, Reason reason)
      : vcl::Exception(message), reason_(reason) {}

  Reason Why() const { return reason_; }

 private:
  Reason reason_ = Reason::Other;
};

// The filters of one feedback query; an absent value filters nothing.
struct EntryFilter {
  std::optional<std::string> phone;
  vcl::TDateTime begin;  // both ends included, to the second
  vcl::TDateTime end;
  bool notReplied = false;  // no reply, or a reply of blanks only
  std::optional<std::string> staffNo;
  std::optional<std::string> homeCity;  // the subscriber's home region
  // Only entries whose last change (Store::LatestChange) is after this one.
  std::optional<std::int64_t> changedSince;
};

// One listed entry. The texts point into the store's own buffers and are
// valid only while the sink handles the row; a NULL is an empty optional.
struct EntryRow {
  vcl::TDateTime logdate;
  std::int64_t id = 0;
  std::int64_t version = 0;
  std::optional<std::string_view> callerno, ques, answ, cityid, nickname;
  std::optional<std::string_view> homeCityName;  // name of the subscriber's home region
  std::optional<std::string_view> homeCityId;
  std::optional<std::string_view> staffno;
};

// Receives the rows of a query, in the list's order.
class EntrySink {
 public:
  virtual void Add(const EntryRow& row) = 0;

 protected:
  ~EntrySink() = default;
};

// The states of a work order, as the store keeps them.
inline constexpr std::string_view kWorkOrderOpen = "open";
inline constexpr std::string_view kWorkOrderInProgress = "in_progress";
inline constexpr std::string_view kWorkOrderClosed = "closed";

// A reply template (常用回复): the centre's, shared by every operator, or
// one operator's own (`owner` their worker number).
struct ReplyTemplate {
  std::int64_t id = 0;
  std::optional<std::string> owner;
  std::string title, text;
};

// The templates one operator may use, with their name for the fills.
struct TemplateList {
  std::string workerName;
  std::vector<ReplyTemplate> templates;  // shared ones first, each oldest first
};

struct Region {
  std::string cityid;
  std::string cityname;
};

struct Profile {
  std::string name, level, sex, brand, county, homeCityName;
};

struct WorkOrder {
  std::string workerNo;
  std::string callerNo;
  std::string message;
  std::vector<std::string> values;  // the array the work-order module was run with, as text
  std::string createdAt;            // "yyyy-MM-dd hh:mm:ss"
  // What the operator filled in the work-order form; empty for an order
  // recorded without it (as every order was before the form).
  std::string category{}, urgency{}, description{};
  std::string state = std::string(kWorkOrderOpen);  // one of the kWorkOrder… states
  std::int64_t id = 0;                              // the store's, when read back
};

// One message of a subscriber, with its reply when it has one.
struct CallerMessage {
  std::int64_t id = 0;
  vcl::TDateTime logdate;
  std::string ques;
  std::optional<std::string> answ, staffno;
  std::optional<vcl::TDateTime> answdate;
};

// One accepted reply of an entry.
struct ReplyRecord {
  std::string answ, cityid, staffno;
  vcl::TDateTime repliedAt;
};

// A reply or delete of an entry as the operator last saw it (`listedVersion`).
struct EntryChange {
  std::int64_t id = 0;
  std::int64_t listedVersion = 0;
  std::string_view workerNo;  // who makes the change
};

// What became of a guarded change.
struct ChangeOutcome {
  enum class Kind {
    Applied,  // `version` is the entry's new version
    Missing,  // no entry has the id, and none was deleted
    Replied,  // someone changed it since: `by` replied at `at`
    Deleted,  // someone deleted it: `by` at `at`
    // Another session holds the entry and did not let go in time (a shared
    // store's lock timeout; an embedded store has neither): operator `by`
    // holds it, or a database session that is no operator's, `by` its
    // role (empty when it ended meanwhile).
    Locked,
    LockedBySession,
  };
  Kind kind = Kind::Applied;
  std::int64_t version = 0;
  std::string by;
  vcl::TDateTime at;
};

// What became of undoing a delete.
struct UndoOutcome {
  enum class Kind {
    Restored,    // the entry is back, at `version`
    NotDeleted,  // the archive holds no delete of it that is not undone
    ByOther,     // `by` deleted it at `at`: only they may undo it
    TooLate,     // deleted at `at`, longer ago than a delete may be undone
    Taken,       // an entry of that id exists again
  };
  Kind kind = Kind::Restored;
  std::int64_t version = 0;
  std::string by;
  vcl::TDateTime at;
};

// How long after a delete its worker may undo it, where the store does not
// keep a window of its own.
inline constexpr std::chrono::seconds kDefaultUndoDeleteWindow{5 * 60};
// An operator's live claim on an entry: their reply dialog is open on it.
struct Claim {
  std::string workerNo;
  std::string name;                 // the operator's name
  std::int64_t heldSeconds = 0;     // since the claim began
  std::int64_t expiresSeconds = 0;  // until it ends unless renewed
};

// An entry changed (replied, deleted, claimed, added) after a change number,
// as it is now.
struct EntryNews {
  enum class State {
    Present,  // in the entries: `answ` and `by` (the replying worker) as they are
    Deleted,  // moved to the archive: `by` deleted it
    Gone,     // neither (restored elsewhere meanwhile, or never there)
  };
  std::int64_t id = 0;
  std::int64_t change = 0;  // the number of its last change
  State state = State::Present;
  std::int64_t version = 0;  // Present: the entry's version
  std::string by;
  std::optional<std::string> answ;
  std::vector<Claim> claims;  // live claims, oldest first
};

// Tells a watcher that the store may have changed, made by another session.
class ChangeSignal {
 public:
  virtual ~ChangeSignal() = default;
  // A descriptor that turns readable when a change may have arrived; -1
  // when the watcher is to ask Changed() on a timer instead.
  virtual int Socket() = 0;
  // Whether anything changed since the last call; reads what arrived.
  virtual bool Changed() = 0;
};

// The feedback store as one operator's session uses it. Implementations
// keep every value out of statement text (bound parameters only). A reply or
// delete applies only to the version the operator listed, so a change made
// by someone else in between is never overwritten; an accepted reply is
// also appended to the reply history, and a deleted entry moves to the
// archive of deleted entries.
//
// Threads: a store, and every connection it opens, belongs to the thread
// that opened it, for its whole life: every call below is made there, the
// close included, and a call on any other thread aborts (OwnerThread). A
// host that keeps its window apart from the store's waits runs the store on
// a StoreThread and posts its calls there. CancelRequest is the one call
// made for other threads.
class Store {
 public:
  virtual ~Store() = default;
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The worker number the store's login stands for, when the store has
  // logins of its own; otherwise empty, and the host names the worker.
  virtual std::optional<std::string> LoginWorker() = 0;
  virtual bool IsKnownOperator(std::string_view workerNo) = 0;

  // Entries in the list's order: newest first, then by id.
  virtual void ListEntries(const EntryFilter& filter, EntrySink& sink) = 0;
  // Regions ordered by id.
  virtual std::vector<Region> Regions() = 0;
  virtual bool RegionExists(std::string_view cityid) = 0;
  virtual std::optional<Profile> FindProfile(std::string_view callerno) = 0;
  // Every entry of the number in the list's order: newest first, then by id.
  virtual std::vector<CallerMessage> CallerMessages(std::string_view callerno) = 0;
  // Every reply the entry was given, oldest first.
  virtual std::vector<ReplyRecord> EntryReplies(std::int64_t id) = 0;

  virtual ChangeOutcome Reply(const EntryChange& change, std::string_view answ,
                              std::string_view cityid) = 0;
  virtual ChangeOutcome Delete(const EntryChange& change) = 0;
  // Entry `id` as the store holds it now, handed to `sink`; false when there
  // is none.
  virtual bool NewestEntry(std::int64_t id, EntrySink& sink) = 0;
  // Brings entry `id` back from the archive when `workerNo` deleted it at
  // most `window` ago. A store with logins checks the login's worker and
  // its own window instead, in the database.
  virtual UndoOutcome UndoDelete(std::int64_t id, std::string_view workerNo,
                                 std::chrono::seconds window) = 0;

  virtual void RecordWorkOrder(const WorkOrder& order) = 0;
  // Records a work order filled in the work-order form, with its category,
  // urgency, description and state; its id.
  virtual std::int64_t FileWorkOrder(const WorkOrder& order) = 0;
  // The work orders of `workerNo`, oldest first.
  virtual std::vector<WorkOrder> WorkOrders(std::string_view workerNo) = 0;

  // Asks the request running on another thread to stop: the statement
  // running now, and every statement it would still start, fail with
  // StoreError (what was not committed is not done). Safe to call from any
  // thread while the store lives, as often as needed; ResumeRequests(),
  // called before the next request, lets statements run again.
  virtual void CancelRequest() {}
  virtual void ResumeRequests() {}
  // The shared templates and `workerNo`'s own.
  virtual TemplateList ReplyTemplates(std::string_view workerNo) = 0;
  // Adds one of `workerNo`'s own templates; its id.
  virtual std::int64_t AddOwnTemplate(std::string_view workerNo, std::string_view title,
                                      std::string_view text) = 0;
  // Removes one of `workerNo`'s own templates; false when they have none
  // with that id (a shared template is never theirs to remove).
  virtual bool RemoveOwnTemplate(std::string_view workerNo, std::int64_t id) = 0;
  // Presence claims. Claims entry `id` for `workerNo`, or renews their
  // claim, unless another operator claims it and `anyway` is false; answers
  // the other operators' live claims on it, oldest first.
  virtual std::vector<Claim> ClaimEntry(std::int64_t id, std::string_view workerNo,
                                        bool anyway) = 0;
  virtual void EndClaim(std::int64_t id, std::string_view workerNo) = 0;

  // Store changes. Every change of an entry or of a claim on it gets a
  // number, higher than every number before it; LatestChange is the highest
  // given so far (0 for none), ChangesSince the entries changed after
  // `change` that a list of `listed` holds or may come to hold, in the order
  // of their last change: every entry gone, and those within its fixed
  // filters (time, phone, home region), which no change alters. Its other
  // filters are for ListEntries to apply.
  virtual std::int64_t LatestChange() = 0;
  virtual std::vector<EntryNews> ChangesSince(std::int64_t change, const EntryFilter& listed) = 0;
  // A signal of changes other sessions make. It belongs to the store's
  // thread as the store does, and goes before the store.
  virtual std::unique_ptr<ChangeSignal> WatchChanges() = 0;

  // Gives back the memory the store holds to read faster (page cache, mapped
  // file pages); later reads fill it again.
  virtual void ReleaseMemory() {}

  // One line for the operator about what the store did by itself during the
  // last requests (reconnected, moved to another server), once; none for a
  // store that never does anything by itself.
  virtual std::optional<std::string> TakeNotice() { return std::nullopt; }
};

}  // namespace server
