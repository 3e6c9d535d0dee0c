#include "server/store/OpenStore.h"

#include <cctype>
#include <filesystem>

#include "server/demo/DemoData.h"
#include "server/postgres/PostgresStore.h"
#include "server/sqlite/SqliteStore.h"

namespace server {

StoreKind KindOf(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) {
    return StoreKind::Postgres;
  }
  // A key=value connection string starts with a keyword and "=".
  std::size_t pos = 0;
  while (pos < target.size() && std::isspace(static_cast<unsigned char>(target[pos]))) ++pos;
  const std::size_t keyword = pos;
  while (pos < target.size() &&
         (std::isalnum(static_cast<unsigned char>(target[pos])) || target[pos] == '_')) {
    ++pos;
  }
  while (pos < target.size() && std::isspace(static_cast<unsigned char>(target[pos]))) ++pos;
  if (pos > keyword && pos < target.size() && target[pos] == '=') return StoreKind::Postgres;
  return StoreKind::Sqlite;
}

std::unique_ptr<Store> OpenStore(const std::string& target, const StoreOpening& opening) {
  if (KindOf(target) == StoreKind::Postgres) {
    return PostgresStore::Open(target, opening.askPassword);
  }
  return SqliteStore::Open(target);
}

std::unique_ptr<StoreAdministration> InitializeStore(const std::string& target,
                                                     const StoreInitialisation& init,
                                                     const StoreOpening& opening) {
  if (KindOf(target) == StoreKind::Postgres) {
    auto admin = PostgresAdministration::Initialize(target, opening.askPassword);
    if (init.demoData && !admin->HasEntries()) admin->Seed(DemoSeedData(init.today));
    return admin;
  }
  // Seeded here rather than on creation, so that a store initialised before
  // without entries gets the demo data too.
  auto store = SqliteStore::Open(target);
  if (init.demoData && !store->HasEntries()) store->Seed(DemoSeedData(init.today));
  return store;
}

std::unique_ptr<StoreAdministration> OpenAdministration(const std::string& target,
                                                        const StoreOpening& opening) {
  if (KindOf(target) == StoreKind::Postgres) {
    return PostgresAdministration::Open(target, opening.askPassword);
  }
  if (target != ":memory:" && !std::filesystem::exists(target)) {
    throw StoreError("数据库文件“" + target + "”不存在。");
  }
  return SqliteStore::Open(target);
}

}  // namespace server
