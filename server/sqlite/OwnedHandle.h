#pragma once

#include "server/store/OwnerThread.h"

struct sqlite3;

namespace server {

// The store's SQLite handle, opened without SQLite's own mutex, with the
// thread that opened it: every use of it as a sqlite3* checks that thread
// (see OwnerThread), so a statement, a transaction or the close made
// anywhere else aborts at once.
class OwnedHandle {
 public:
  explicit OwnedHandle(sqlite3* db) : db_(db) {}

  // NOLINTNEXTLINE(google-explicit-constructor): every statement takes the handle this way
  operator sqlite3*() const {
    owner_.Require("SQLite");
    return db_;
  }
  // For sqlite3_interrupt, the one call SQLite makes for other threads.
  sqlite3* ForInterrupt() const { return db_; }

 private:
  sqlite3* db_;
  OwnerThread owner_;
};

}  // namespace server
