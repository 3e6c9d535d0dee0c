/*
 * Recovers the SQL that a live SQLite connection runs for a list and replays its result without
 * the application around it. A trace callback counts rows while the caller's function runs and
 * keeps the expanded text of the statement that gave the most. That text is rewritten to join in
 * the region name, and the joined form fills a table in memory. ReadRows steps through a statement
 * on whichever connection it is given.
 */
#include "bench/ListQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

void Check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
}

struct Capture {
  sqlite3_stmt* counting = nullptr;
  long rows = 0;
  long bestRows = -1;
  std::string bestSql;
};

int Trace(unsigned type, void* context, void* p, void* /*x*/) {
  auto& capture = *static_cast<Capture*>(context);
  auto* stmt = static_cast<sqlite3_stmt*>(p);
  if (type == SQLITE_TRACE_ROW) {
    // Rows are counted for one statement at a time. A row from another statement starts again at
    // 1, so statements giving 3, 1000 and 1 rows in turn leave bestRows at 1000.
    if (stmt != capture.counting) {
      capture.counting = stmt;
      capture.rows = 0;
    }
    ++capture.rows;
  } else if (type == SQLITE_TRACE_PROFILE && stmt == capture.counting) {
    // The statement ends (reset or finalised): its bound values are still there.
    if (capture.rows > capture.bestRows) {
      capture.bestRows = capture.rows;
      char* sql = sqlite3_expanded_sql(stmt);
      capture.bestSql = sql != nullptr ? sql : "";
      sqlite3_free(sql);
    }
    // Without this, a prepared statement that is reset and run again would add its new rows to the
    // old count.
    capture.counting = nullptr;
  }
  return 0;
}

}  // namespace

std::string CaptureListSql(const OnStoreHandle& onDb, const std::function<void()>& run) {
  Capture capture;
  onDb([&capture](sqlite3* db) {
    sqlite3_trace_v2(db, SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, Trace, &capture);
  });
  // Has to run on both ways out, because the trace points at capture on this stack frame.
  const auto untrace = [&onDb] {
    onDb([](sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); });
  };
  try {
    run();
  } catch (...) {
    untrace();
    throw;
  }
  untrace();
  if (capture.bestSql.empty()) throw std::runtime_error("no list query was seen on the store");
  return capture.bestSql;
}

std::string JoinedListSql(const std::string& listSql) {
  std::string sql = listSql;
  const auto replace = [&sql](const std::string& piece, const std::string& by) {
    const std::size_t at = sql.find(piece);
    if (at == std::string::npos) throw std::runtime_error("the list's SELECT has no " + piece);
    sql.replace(at, piece.size(), by);
  };
  replace("u.home_cityid, u.staffno", "r.cityname, u.home_cityid, u.staffno");
  // LEFT JOIN keeps an entry whose city has no region row, so no entry is lost.
  replace("FROM user_idea u ", "FROM user_idea u LEFT JOIN regions r ON r.cityid = u.home_cityid ");
  return sql;
}

std::vector<FlatRow> ReadRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr));
  // FlatRow has 11 cells, so further columns are left out.
  const int columns = std::min(sqlite3_column_count(stmt), 11);
  std::vector<FlatRow> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    FlatRow& row = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      if (text != nullptr) {
        // The byte count is asked for after the text, so it is the length of the UTF-8 form.
        row.cells[column].assign(text,
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      }
    }
  }
  sqlite3_finalize(stmt);
  // rc still holds the last step's result. Checking it after finalising releases the statement on
  // failure too.
  Check(db, rc);
  return rows;
}

FlatTable::FlatTable(const std::string& storePath, const std::string& joinedSql) {
  Check(db_, sqlite3_open(":memory:", &db_));
  sqlite3_stmt* attach = nullptr;
  Check(db_, sqlite3_prepare_v2(db_, "ATTACH DATABASE ? AS store", -1, &attach, nullptr));
  sqlite3_bind_text(attach, 1, storePath.c_str(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(attach);
  sqlite3_finalize(attach);
  Check(db_, rc);
  // The store's tables are found in the attached database by their plain names.
  Check(db_, sqlite3_exec(db_, ("CREATE TABLE main.flat AS " + joinedSql).c_str(), nullptr, nullptr,
                          nullptr));
  // From here on reads use main.flat alone, not the store file.
  Check(db_, sqlite3_exec(db_, "DETACH DATABASE store", nullptr, nullptr, nullptr));
}

FlatTable::~FlatTable() { sqlite3_close(db_); }

StoreConnection::StoreConnection(const std::string& path) {
  Check(db_, sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr));
  // The page cache and memory mapping the store's own connection has.
  Check(db_, sqlite3_exec(db_, "PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824", nullptr,
                          nullptr, nullptr));
}

StoreConnection::~StoreConnection() { sqlite3_close(db_); }

}  // namespace bench
