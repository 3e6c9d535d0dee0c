#pragma once

#include <optional>
#include <string>

#include "server/sqlite/Statement.h"
#include "server/store/OwnerThread.h"

struct sqlite3;

namespace server {

// The store's SQLite handle, opened without SQLite's own mutex, with the
// thread that opened it: every use of it as a sqlite3* checks that thread
// (see OwnerThread), so a statement, a transaction or the close made
// anywhere else aborts at once.
//
// Once any statement on it has met a damaged file (IsDamage), every later
// use throws the error that says so instead, and the close leaves out the
// checkpoint: nothing more is written to the file, which stays as it was
// found. ThrowStoreError marks it (MarkDamaged), so no store method has to.
class OwnedHandle {
 public:
  // `damagedFile` is what every use says once the file was found damaged,
  // before SQLite's own text.
  OwnedHandle(sqlite3* db, std::string damagedFile);
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  // NOLINTNEXTLINE(google-explicit-constructor): every statement takes the handle this way
  operator sqlite3*() const {
    owner_.Require("SQLite");
    if (damage_) [[unlikely]] {
      throw *damage_;
    }
    return db_;
  }
  // For sqlite3_interrupt, the one call SQLite makes for other threads.
  sqlite3* ForInterrupt() const { return db_; }
  // Closes the handle, damaged or not; a damaged file without the
  // checkpoint that would copy the write-ahead log into it.
  void Close();

 private:
  friend const SqliteError* MarkDamaged(sqlite3* db, int code, int systemError,
                                        const std::string& detail);

  sqlite3* db_;
  OwnerThread owner_;
  std::string damagedFile_;
  std::optional<SqliteError> damage_;
};

// Marks the OwnedHandle whose handle `db` is as damaged, by the failure of
// `code`, `systemError` and SQLite's `detail`, and returns the error every
// use of it throws from now on; nullptr when `db` is no OwnedHandle's.
const SqliteError* MarkDamaged(sqlite3* db, int code, int systemError, const std::string& detail);

}  // namespace server
