#pragma once

#include <memory>
#include <string>

#include "server/postgres/PgConnection.h"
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
  static std::unique_ptr<PostgresStore> Open(const std::string& target,
                                             const PasswordPrompt& askPassword);

  std::optional<std::string> LoginWorker() override { return workerNo_; }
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

 private:
  explicit PostgresStore(std::unique_ptr<postgres::Connection> connection)
      : connection_(std::move(connection)) {}
  // Runs change function `sql`, whose first parameter is the request key,
  // under a new key; when the connection breaks before the answer, asks the
  // store on a new connection what became of that key (see Settle).
  postgres::Result Change(std::string_view sql, std::vector<postgres::Param> params);
  postgres::Result Settle(const std::string& key, const postgres::PostgresError& lost);
  std::unique_ptr<postgres::Connection> connection_;
  std::string workerNo_;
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

  postgres::Connection& Connection() { return *connection_; }

 private:
  explicit PostgresAdministration(std::unique_ptr<postgres::Connection> connection)
      : connection_(std::move(connection)) {}
  void AddOperatorRow(const SeedData::Operator& op, int connectionLimit);
  std::unique_ptr<postgres::Connection> connection_;
};

}  // namespace server
