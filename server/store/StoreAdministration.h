#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"
#include "server/store/Store.h"

namespace server {

// An entry as the store holds it, with its change bookkeeping.
struct StoredEntry {
  std::int64_t id = 0;
  std::optional<std::string> answ, cityid, staffno;
  std::int64_t version = 0;
  std::optional<vcl::TDateTime> answdate;
};

// One accepted reply, as the history keeps it.
struct HistoryEntry {
  std::int64_t entryId = 0;
  std::string answ, cityid, staffno;
  vcl::TDateTime repliedAt;
};

// One deleted entry, as the archive keeps it.
struct ArchivedEntry {
  std::int64_t id = 0;
  std::string callerno;
  std::optional<std::string> ques, answ;
  std::string deletedBy;
  vcl::TDateTime deletedAt;
};

// Which entries of the archive a bulk restore takes: those deleted by
// `deletedBy`, and (both ends included, to the second) in [from, to]; an
// absent value filters nothing.
struct DeletedFilter {
  std::optional<std::string> deletedBy;
  std::optional<vcl::TDateTime> from, to;
};

// A database session that holds locks on the store's tables.
struct LockHolder {
  int pid = 0;           // the server process
  std::string role;      // its login
  std::string workerNo;  // the operator the login stands for; empty for none
  std::string holds;     // the tables and lock modes, "user_idea (RowExclusiveLock), ..."
  std::vector<std::int64_t> entries;  // entries it holds locked
  std::optional<vcl::TDateTime>
      since;          // its transaction's start, when the administrator may see it
  std::string state;  // "idle in transaction", "active", ...; empty when not visible
};

// The refusal of a bulk restore whose entries `ids` hold entries again.
std::string TakenIdsMessage(const std::vector<std::int64_t>& ids);

// What an administrator does to a store, with rights no operator has.
class StoreAdministration {
 public:
  virtual ~StoreAdministration() = default;
  StoreAdministration() = default;
  StoreAdministration(const StoreAdministration&) = delete;
  StoreAdministration& operator=(const StoreAdministration&) = delete;

  // Adds the rows in one transaction; operators with a login also get the
  // right to use the store.
  virtual void Seed(const SeedData& data) = 0;
  // Adds one operator; on a store with logins, `login` is the database role
  // that logs in as this worker (created when it does not exist yet).
  virtual void AddOperator(const SeedData::Operator& op) = 0;

  // Whether the store holds any entry (deleted ones aside).
  virtual bool HasEntries() = 0;

  virtual std::optional<StoredEntry> FindEntry(std::int64_t id) = 0;
  // The replies of one entry, oldest first.
  virtual std::vector<HistoryEntry> ReplyHistory(std::int64_t entryId) = 0;
  // Deleted entries, most recently deleted first.
  virtual std::vector<ArchivedEntry> Archive() = 0;
  // Moves an entry back from the archive, with the text it had; throws
  // StoreError when the archive does not hold it or the id is taken again.
  virtual void Restore(std::int64_t id) = 0;
  // Moves back every entry the filter takes from the archive (of an id
  // deleted more than once, its last deletion), all in one transaction, and
  // returns them, most recently deleted first; with `dryRun` only returns
  // them. When one of them cannot be restored (its id holds an entry
  // again), nothing changes and StoreError names each such id.
  virtual std::vector<ArchivedEntry> RestoreDeleted(const DeletedFilter& filter, bool dryRun) = 0;

  // The sessions holding locks on the store's tables, by process id. A
  // store without sessions of its own (an embedded one) throws StoreError.
  virtual std::vector<LockHolder> LockHolders() = 0;
  // Ends the database session of server process `pid`, which must be one of
  // this database's, and returns what it was; throws StoreError otherwise.
  virtual LockHolder EndSession(int pid) = 0;

  // The centre's shared reply templates, oldest first.
  virtual std::vector<ReplyTemplate> SharedTemplates() = 0;
  virtual std::int64_t AddSharedTemplate(std::string_view title, std::string_view text) = 0;
  // False when no shared template has the id.
  virtual bool ChangeSharedTemplate(std::int64_t id, std::string_view title,
                                    std::string_view text) = 0;
  virtual bool RemoveSharedTemplate(std::int64_t id) = 0;
};

}  // namespace server
