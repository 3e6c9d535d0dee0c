#include "server/sqlite/OwnedHandle.h"

#include <sqlite3.h>

#include <map>
#include <mutex>

namespace server {

namespace {

// Every open OwnedHandle by its sqlite3*, for ThrowStoreError, which has
// only that. Looked up on a damaged file's failure alone, never per
// statement.
struct Handles {
  std::mutex mutex;
  std::map<sqlite3*, OwnedHandle*> open;
};

Handles& OpenHandles() {
  static Handles handles;
  return handles;
}

}  // namespace

OwnedHandle::OwnedHandle(sqlite3* db, std::string damagedFile)
    : db_(db), damagedFile_(std::move(damagedFile)) {
  if (db_ == nullptr) return;
  Handles& handles = OpenHandles();
  const std::lock_guard lock(handles.mutex);
  handles.open[db_] = this;
}

void OwnedHandle::Close() {
  if (db_ == nullptr) return;
  owner_.Require("SQLite");
  {
    Handles& handles = OpenHandles();
    const std::lock_guard lock(handles.mutex);
    handles.open.erase(db_);
  }
  if (damage_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db_);
  db_ = nullptr;
}

const SqliteError* MarkDamaged(sqlite3* db, int code, int systemError, const std::string& detail) {
  OwnedHandle* handle = nullptr;
  {
    Handles& handles = OpenHandles();
    const std::lock_guard lock(handles.mutex);
    const auto found = handles.open.find(db);
    if (found == handles.open.end()) return nullptr;
    handle = found->second;
  }
  handle->owner_.Require("SQLite");
  // The first damage met is the one said from then on.
  if (!handle->damage_) {
    handle->damage_.emplace(handle->damagedFile_, code, systemError, detail);
  }
  return &*handle->damage_;
}

}  // namespace server
