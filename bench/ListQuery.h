#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// Runs a call with the store's handle on the thread that owns it.
using OnStoreHandle = std::function<void(const std::function<void(sqlite3*)>&)>;

// The statement that answered the largest result on the store's handle
// while `run` ran, with its bound values written in: the SQL the server
// used for the list.
std::string CaptureListSql(const OnStoreHandle& onDb, const std::function<void()>& run);

// The list's columns in one statement: the store's SELECT with the region
// name that the store adds from memory joined in, column for column as the
// list shows them. Throws when the store's SELECT is not of the form known.
std::string JoinedListSql(const std::string& listSql);

// One result row as plain strings (NULL as empty).
struct FlatRow {
  std::string cells[11];
};

// Reads every row of `sql` on `db` with the bare C API, copying each value.
std::vector<FlatRow> ReadRows(sqlite3* db, const std::string& sql);

// An in-memory database holding the list's rows, already joined, filtered
// and ordered, as table `flat`: the floor a list cannot beat. `joinedSql`
// is the list's SELECT in one statement (JoinedListSql).
class FlatTable {
 public:
  FlatTable(const std::string& storePath, const std::string& joinedSql);
  ~FlatTable();
  FlatTable(const FlatTable&) = delete;
  FlatTable& operator=(const FlatTable&) = delete;

  std::vector<FlatRow> Read() const { return ReadRows(db_, "SELECT * FROM flat"); }

 private:
  sqlite3* db_ = nullptr;
};

// A read-only connection of its own to a store file.
class StoreConnection {
 public:
  explicit StoreConnection(const std::string& path);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace bench
