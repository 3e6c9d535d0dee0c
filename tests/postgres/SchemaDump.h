#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/postgres/PostgresTestServer.h"

// Reading a store's schema and rows back, for the tests that compare two
// stores: one made by the program and one by a release's script, a
// migration or psql.
namespace postgres_test {

// A program of the PostgreSQL client (psql, pg_dump) from USERIDEA_PG_BINDIR,
// or from PostgreSQL 15's directory when it is not set.
std::string PgProgram(std::string_view name);

// Runs a command through the shell: its standard output when it exits 0,
// else throws with that output (its errors go to the test's own).
std::string RunCommand(const std::string& command);

std::string ShellQuoted(std::string_view text);

// pg_dump's schema-only dump of schema useridea, without its comment lines
// (they name the server's and pg_dump's versions), blank lines and the
// \restrict lines of newer pg_dump releases (a random key each run): the
// tables, columns, defaults, constraints, indexes, views, functions with
// their bodies, triggers and every privilege, in pg_dump's own order.
std::string SchemaDump(const TestDatabase& database);

// Every row of a query's first column one per line ("<NULL>" for NULL), as
// the superuser reads it.
std::string Query(const TestDatabase& database, const std::string& sql);

// The settings of the database itself (ALTER DATABASE ... SET), one a line.
std::string DatabaseSettings(const TestDatabase& database);

// What operators are granted: operator_reads and operator_calls, sorted.
std::string OperatorRights(const TestDatabase& database);

// When each function of the schema was last written (its catalog row's
// transaction), which a run that replaces them all changes.
std::string FunctionsWritten(const TestDatabase& database);

}  // namespace postgres_test
