#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/postgres/PrivateServer.h"

struct pg_conn;

namespace bench {

// A PostgreSQL server of the benchmark's own (testing/postgres: set up as the
// test suite's, on a private socket, stopped when this goes; needs no root)
// with a database per size.
class BenchPostgres {
 public:
  BenchPostgres();
  BenchPostgres(const BenchPostgres&) = delete;
  BenchPostgres& operator=(const BenchPostgres&) = delete;

  // A database of its own initialised as a feedback store and seeded with
  // the benchmark's `entries`; answers the operator 8001's connection string.
  std::string SeededStore(int entries);
  // The list statement operator 8001's session last ran, with its parameters.
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
  };
  Statement LastListStatement() const;

 private:
  testing_pg::PrivateServer server_;
};

// One result row of the list as plain values, read in binary form.
struct PgFlatRow {
  std::int64_t logdate = 0, id = 0, version = 0;
  std::string texts[8];
};

// A libpq connection of its own that reads every row of a statement into
// plain containers, in binary form as the store reads it.
class PgFloor {
 public:
  explicit PgFloor(const std::string& conninfo);
  ~PgFloor();
  PgFloor(const PgFloor&) = delete;
  PgFloor& operator=(const PgFloor&) = delete;
  std::vector<PgFlatRow> Read(const BenchPostgres::Statement& statement) const;

 private:
  pg_conn* conn_ = nullptr;
};

}  // namespace bench
