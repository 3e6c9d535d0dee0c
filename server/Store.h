#pragma once

#include <memory>
#include <string>

#include "platform/data/DateTime.h"
#include "platform/data/Errors.h"

struct sqlite3;

namespace server {

// The database cannot be opened, has a structure this build does not know,
// or a statement failed.
class StoreError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// The feedback store: one SQLite database, a file or ":memory:". Opening a
// store that has no schema yet creates it and seeds fictional demo data with
// dates in the two months before `today`.
class Store {
 public:
  static std::unique_ptr<Store> Open(const std::string& path, vcl::TDateTime today = vcl::Date());
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  sqlite3* Handle() const { return db_; }

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace server
