/*
 * Runs PostgreSQL's client programs through the shell and SQL through libpq, and returns each
 * answer as one string, so that two stores can be compared with plain equality. SchemaDump quotes
 * its command, runs it with RunCommand and filters the output line by line. The catalog readers
 * hand fixed, ordered SQL to Query, which opens a connection of its own for each call and so sees
 * only committed work.
 */
#include "tests/postgres/SchemaDump.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace postgres_test {

std::string PgProgram(std::string_view name) {
  const char* bindir = std::getenv("USERIDEA_PG_BINDIR");
  return std::string(bindir != nullptr ? bindir : "/usr/lib/postgresql/15/bin") + "/" +
         std::string(name);
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  // A single quote closes the string, adds an escaped quote and opens it again: a'b becomes
  // 'a'\''b'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  // release() gives up ownership first, so the deleter does not close the pipe a second time.
  if (pclose(pipe.release()) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

std::string SchemaDump(const TestDatabase& database) {
  const std::string output =
      RunCommand(ShellQuoted(PgProgram("pg_dump")) + " --schema-only --schema=useridea -d " +
                 ShellQuoted(database.conninfo));
  std::string text;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // The line keeps its newline; a last line without one runs to the end of the output. "ab\ncd"
    // gives ends 3 and 5.
    end = end == std::string::npos ? output.size() : end + 1;
    const std::string_view line(output.data() + start, end - start);
    // Matching is at the line's start, so an indented comment inside a function body stays in the
    // comparison.
    if (!line.starts_with("--") && line != "\n" && !line.starts_with("\\restrict ") &&
        !line.starts_with("\\unrestrict ")) {
      text += line;
    }
    start = end;
  }
  return text;
}

std::string Query(const TestDatabase& database, const std::string& sql) {
  Connection connection = Connect(database.conninfo);
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                             &PQclear);
  // A statement that returns no result set, such as a plain INSERT, throws too; a SELECT that
  // finds no rows passes and gives an empty string.
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQerrorMessage(connection.get()));
  }
  std::string rows;
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    if (i > 0) rows += '\n';
    rows += PQgetisnull(result.get(), i, 0) ? "<NULL>" : PQgetvalue(result.get(), i, 0);
  }
  return rows;
}

std::string DatabaseSettings(const TestDatabase& database) {
  return Query(database,
               "SELECT c FROM pg_db_role_setting s, unnest(s.setconfig) c "
               "WHERE s.setrole = 0 AND s.setdatabase = "
               "(SELECT oid FROM pg_database WHERE datname = current_database()) ORDER BY c");
}

std::string OperatorRights(const TestDatabase& database) {
  return Query(database,
               "SELECT string_agg(x, ',' ORDER BY x) FROM (SELECT relation::text AS x FROM "
               "useridea.operator_reads UNION ALL SELECT routine::text FROM "
               "useridea.operator_calls) r");
}

// The regprocedure text includes argument types, which keeps overloads apart.
std::string FunctionsWritten(const TestDatabase& database) {
  return Query(database,
               "SELECT string_agg(oid::regprocedure::text || '@' || xmin, ',' ORDER BY "
               "oid::regprocedure::text) "
               "FROM pg_proc WHERE pronamespace = 'useridea'::regnamespace");
}

}  // namespace postgres_test
