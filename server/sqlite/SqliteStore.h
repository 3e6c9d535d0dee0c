#pragma once

#include <memory>
#include <string>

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
// change is reported done. SQLite has no logins: the host names the worker,
// and every right is the handlers' to check.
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
  ChangeOutcome Reply(const EntryChange& change, std::string_view answ,
                      std::string_view cityid) override;
  ChangeOutcome Delete(const EntryChange& change) override;
  void RecordWorkOrder(const WorkOrder& order) override;
  std::vector<WorkOrder> WorkOrders(std::string_view workerNo) override;
  void ReleaseMemory() override;
  std::vector<Claim> ClaimEntry(std::int64_t id, std::string_view workerNo, bool anyway) override;
  void EndClaim(std::int64_t id, std::string_view workerNo) override;
  std::int64_t LatestChange() override;
  std::vector<EntryNews> ChangesSince(std::int64_t change) override;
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

  sqlite3* Handle() const { return db_; }
  // The copy of the file as it was before this opening migrated it; empty
  // when the opening did not migrate.
  const std::string& MigrationCopy() const { return migrationCopy_; }

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  void PrepareFile(const std::string& path);
  ChangeOutcome Conflict(std::int64_t id);
  sqlite3* db_;
  std::string migrationCopy_;
};

}  // namespace server
