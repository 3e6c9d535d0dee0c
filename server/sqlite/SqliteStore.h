#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "server/sqlite/OwnedHandle.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"

struct sqlite3;

namespace server {

// The embedded store of one seat: one SQLite file, or ":memory:". A new or
// empty file gets the schema, and no rows; a store of an older schema
// version is migrated to this build's, in one transaction under the write
// lock, after a copy of the file as it was is kept beside it; a file of
// another program, a store of a newer version and a file that cannot be
// written are refused without being changed. The journal is a write-ahead
// log, so readers never block the writer, and a commit is on disk before a
// change is reported done. A file whose last session did not end cleanly is
// checked before it is used; a file any statement finds damaged is not
// written again (see OwnedHandle). SQLite has no logins: the host names the
// worker, and every right is the handlers' to check.
class SqliteStore final : public Store, public StoreAdministration {
 public:
  static std::unique_ptr<SqliteStore> Open(const std::string& path);
  ~SqliteStore() override;

  std::optional<std::string> LoginWorker() override { return std::nullopt; }
  bool IsKnownOperator(std::string_view workerNo) override;
  void ListEntries(const EntryFilter& filter, EntrySink& sink) override;
  std::vector<Region> Regions() override;
  bool RegionExists(std::string_view cityid) override;
  std::optional<Profile> FindProfile(std::string_view callerno) override;
  std::vector<CallerMessage> CallerMessages(std::string_view callerno) override;
  std::vector<ReplyRecord> EntryReplies(std::int64_t id) override;
  ChangeOutcome Reply(const EntryChange& change, std::string_view answ,
                      std::string_view cityid) override;
  ChangeOutcome Delete(const EntryChange& change) override;
  bool NewestEntry(std::int64_t id, EntrySink& sink) override;
  // The embedded store has no logins: the worker and window are the
  // server's, checked here in the undo's transaction.
  UndoOutcome UndoDelete(std::int64_t id, std::string_view workerNo,
                         std::chrono::seconds window) override;
  void RecordWorkOrder(const WorkOrder& order) override;
  std::int64_t FileWorkOrder(const WorkOrder& order) override;
  std::vector<WorkOrder> WorkOrders(std::string_view workerNo) override;
  TemplateList ReplyTemplates(std::string_view workerNo) override;
  std::int64_t AddOwnTemplate(std::string_view workerNo, std::string_view title,
                              std::string_view text) override;
  bool RemoveOwnTemplate(std::string_view workerNo, std::int64_t id) override;
  void ReleaseMemory() override;
  // sqlite3_interrupt for the statement running now; a progress handler
  // and the busy handler stop every later one, and any wait for another
  // program's lock, until ResumeRequests.
  void CancelRequest() override;
  void ResumeRequests() override { cancelled_ = false; }
  std::vector<Claim> ClaimEntry(std::int64_t id, std::string_view workerNo, bool anyway) override;
  void EndClaim(std::int64_t id, std::string_view workerNo) override;
  std::int64_t LatestChange() override;
  std::vector<EntryNews> ChangesSince(std::int64_t change, const EntryFilter& listed) override;
  // PRAGMA data_version: other connections' commits to the file, several
  // workstations on one file included.
  std::unique_ptr<ChangeSignal> WatchChanges() override;

  void Seed(const SeedData& data) override;
  void AddOperator(const SeedData::Operator& op) override;
  bool HasEntries() override;
  std::optional<StoredEntry> FindEntry(std::int64_t id) override;
  std::vector<HistoryEntry> ReplyHistory(std::int64_t entryId) override;
  std::vector<ArchivedEntry> Archive() override;
  void Restore(std::int64_t id) override;
  std::vector<ArchivedEntry> RestoreDeleted(const DeletedFilter& filter, bool dryRun) override;
  // An embedded store has no database sessions: both throw StoreError.
  std::vector<LockHolder> LockHolders() override;
  LockHolder EndSession(int pid) override;
  std::vector<ReplyTemplate> SharedTemplates() override;
  std::int64_t AddSharedTemplate(std::string_view title, std::string_view text) override;
  bool ChangeSharedTemplate(std::int64_t id, std::string_view title,
                            std::string_view text) override;
  bool RemoveSharedTemplate(std::int64_t id) override;

  // The handle, on the thread that opened the store only, and until a
  // statement met a damaged file.
  sqlite3* Handle() const { return db_; }
  // The copy of the file as it was before this opening migrated it; empty
  // when the opening did not migrate.
  const std::string& MigrationCopy() const { return migrationCopy_; }

 private:
  SqliteStore(sqlite3* db, std::string damagedFile) : db_(db, std::move(damagedFile)) {}
  void PrepareFile(const std::string& path);
  // PRAGMA quick_check; a file that fails it is refused as damaged.
  void CheckFile();
  ChangeOutcome Conflict(std::int64_t id);
  // The array a work order's module was run with, one row per value.
  void InsertWorkOrderValues(std::int64_t orderId, const std::vector<std::string>& values);
  OwnedHandle db_;
  std::string migrationCopy_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace server
