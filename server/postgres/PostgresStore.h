#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/postgres/PgConnection.h"
#include "server/postgres/PostgresKind.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"
#include "server/store/StoreKind.h"

namespace server {

// The shared store of a call centre: one PostgreSQL database, each operator
// logging in as a database role of their own. The worker number comes from
// the login; what the operator may change, the database itself decides (see
// the schema), so these calls hold no rights of their own.
class PostgresStore final : public Store {
 public:
  // Throws StoreError: no connection, no schema or another version, a login
  // that is no operator of the store.
  // With a list target, list queries go to that server (a standby) while
  // it is fit for them, and everything else to `target`. With a listen
  // target, the connection that listens for changes goes there (see
  // PostgresOpening). The kind opens it so, with its settings read
  // (ReadOpening); code that opens only PostgreSQL stores may call it.
  static std::unique_ptr<PostgresStore> Open(const std::string& target,
                                             const PasswordPrompt& askPassword,
                                             const ListReplica& lists = {},
                                             const std::string& listenTarget = {});

  std::optional<std::string> LoginWorker() override { return workerNo_; }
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
  // Through undo_delete(), which takes the worker from the login and keeps
  // its own window: `workerNo` and `window` are not used.
  UndoOutcome UndoDelete(std::int64_t id, std::string_view workerNo,
                         std::chrono::seconds window) override;
  void RecordWorkOrder(const WorkOrder& order) override;
  std::int64_t FileWorkOrder(const WorkOrder& order) override;
  std::vector<WorkOrder> WorkOrders(std::string_view workerNo) override;
  // Both connections: a list may be running on the standby's.
  void CancelRequest() override;
  void ResumeRequests() override;
  TemplateList ReplyTemplates(std::string_view workerNo) override;
  std::int64_t AddOwnTemplate(std::string_view workerNo, std::string_view title,
                              std::string_view text) override;
  bool RemoveOwnTemplate(std::string_view workerNo, std::int64_t id) override;
  std::optional<std::string> TakeNotice() override;
  std::vector<Claim> ClaimEntry(std::int64_t id, std::string_view workerNo, bool anyway) override;
  void EndClaim(std::int64_t id, std::string_view workerNo) override;
  std::int64_t LatestChange() override;
  std::vector<EntryNews> ChangesSince(std::int64_t change, const EntryFilter& listed) override;
  // LISTEN on a connection of its own (a pooler in transaction mode would
  // not keep it): the server's notifications of the store's triggers.
  std::unique_ptr<ChangeSignal> WatchChanges() override;

 private:
  explicit PostgresStore(std::unique_ptr<postgres::Connection> connection)
      : connection_(std::move(connection)) {}
  void OpenLists();
  // The list target's connection when it may serve the next list, else none.
  postgres::Connection* FitStandby();
  bool CaughtUp(postgres::Connection& lists);
  void ListsFailed(const StoreError& error);
  void NoteOwnChange();

  // Wakes the other sessions' lists after an applied change (see the
  // schema's note_change).
  ChangeOutcome Announced(ChangeOutcome outcome);
  // Runs change function `sql`, whose first parameter is the request key,
  // under a new key; when the connection breaks before the answer, asks the
  // store on a new connection what became of that key (see Settle).
  postgres::Result Change(std::string_view sql, std::vector<postgres::Param> params);
  postgres::Result Settle(const std::string& key, const postgres::PostgresError& lost);
  std::unique_ptr<postgres::Connection> connection_;
  std::string workerNo_;
  ListReplica replica_;
  std::string listenTarget_;
  std::unique_ptr<postgres::Connection> lists_;
  std::mutex listsMutex_;  // guards lists_ being replaced against CancelRequest from another thread
  std::chrono::steady_clock::time_point listsRetryAt_;
  // Where the primary's WAL stood after this session's last change: a
  // standby that has applied this far shows the operator their own change.
  // Unknown for a change whose session went just after it.
  std::optional<std::string> ownChangeLsn_ = "0/0";
  std::optional<std::string> notice_;
};

// The administrator's side of a PostgreSQL store: the schema's owner.
class PostgresAdministration final : public StoreAdministration {
 public:
  // Creates the schema when the database has none (see InitializeStore).
  static std::unique_ptr<PostgresAdministration> Initialize(const std::string& target,
                                                            const PasswordPrompt& askPassword);

  // Opens a store that must already be initialised at this build's schema
  // version, without changing it (throws StoreError otherwise).
  static std::unique_ptr<PostgresAdministration> Open(const std::string& target,
                                                      const PasswordPrompt& askPassword);

  bool HasEntries() override;
  void Seed(const SeedData& data) override;
  // An operator's role may hold this many connections at once: a
  // workstation holds one, a restart or a second seat another.
  static constexpr int kDefaultConnectionLimit = 5;
  void AddOperator(const SeedData::Operator& op) override;
  // The same with the role's connection limit (-1: none); the limit belongs
  // to the role, so it holds for every database of the server.
  void AddOperator(const SeedData::Operator& op, int connectionLimit);
  std::optional<StoredEntry> FindEntry(std::int64_t id) override;
  std::vector<HistoryEntry> ReplyHistory(std::int64_t entryId) override;
  std::vector<ArchivedEntry> Archive() override;
  void Restore(std::int64_t id) override;
  std::vector<ArchivedEntry> RestoreDeleted(const DeletedFilter& filter, bool dryRun) override;
  // Sessions of this database other than this one. Their transactions'
  // start and state are shown to a superuser, a member of
  // pg_read_all_stats or of the session's role; ending one takes a
  // superuser, pg_signal_backend or membership of its role.
  std::vector<LockHolder> LockHolders() override;
  LockHolder EndSession(int pid) override;
  std::vector<ReplyTemplate> SharedTemplates() override;
  std::int64_t AddSharedTemplate(std::string_view title, std::string_view text) override;
  bool ChangeSharedTemplate(std::int64_t id, std::string_view title,
                            std::string_view text) override;
  bool RemoveSharedTemplate(std::int64_t id) override;

  postgres::Connection& Connection() { return *connection_; }

 private:
  explicit PostgresAdministration(std::unique_ptr<postgres::Connection> connection)
      : connection_(std::move(connection)) {}
  void AddOperatorRow(const SeedData::Operator& op, int connectionLimit);
  std::unique_ptr<postgres::Connection> connection_;
};

}  // namespace server
