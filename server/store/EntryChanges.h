#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/DateTime.h"
#include "server/store/EntryList.h"

namespace server {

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

// The changes an operator makes to entries. A reply or delete applies only
// to the version the operator listed, so a change made by someone else in
// between is never overwritten; an accepted reply is also appended to the
// reply history, and a deleted entry moves to the archive of deleted
// entries.
class EntryChanges {
 public:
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

 protected:
  ~EntryChanges() = default;
};

}  // namespace server
