#include "server/Store.h"

#include <sqlite3.h>

#include "server/DemoData.h"
#include "server/Schema.h"
#include "server/Statement.h"

namespace server {

namespace {

constexpr int kBusyTimeoutMs = 2000;

// A new database gets the schema and the demo data in one transaction, so a
// failure leaves it as empty as it was; a store of this build is left alone.
void PrepareSchema(sqlite3* db, vcl::TDateTime today) {
  const int version = SchemaVersion(db);
  if (version == kSchemaVersion) return;
  if (version != 0) {
    throw StoreError("数据库结构版本 " + std::to_string(version) + " 不受支持");
  }
  Transaction transaction(db);
  CreateSchema(db);
  SeedDemoData(db, today);
  transaction.Commit();
}

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& path, vcl::TDateTime today) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<Store> store(new Store(db));  // closes the handle on every way out
  if (rc != SQLITE_OK) {
    throw StoreError("无法打开数据库“" + path + "”：" + sqlite3_errmsg(db));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  Execute(db, "PRAGMA foreign_keys = ON");
  PrepareSchema(db, today);
  return store;
}

Store::~Store() { sqlite3_close(db_); }

}  // namespace server
