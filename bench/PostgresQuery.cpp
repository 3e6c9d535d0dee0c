/*
 * Provides a PostgreSQL store to measure and the bare libpq read to compare it with. SeededStore
 * creates and fills a database and turns on statement logging for the operator; once a window has
 * run its query there, LastListStatement recovers the SQL and parameters from the server log, and
 * PgFloor::Read runs them again. The order matters, since the log holds the list statement only
 * after a session opened later has queried.
 */
#include "bench/PostgresQuery.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "bench/SeedStore.h"
#include "server/postgres/PgConnection.h"
#include "server/store/OpenStore.h"

namespace bench {

namespace {

// Spliced into a quoted SQL literal below, so it must not contain a single quote.
constexpr const char* kPassword = "bench-op";

// Reads exactly eight bytes, highest first: six zeros, then 1 and 2, give 1 * 256 + 2 = 258. The
// unsigned cast stops a byte of 0x80 or more from being sign-extended over the higher bits.
std::uint64_t BigEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

// The number comes from the process ID and lies between 20000 and 39999: 45123 gives 25123. Runs
// side by side are thus unlikely to share it. The log is kept for LastListStatement to read.
BenchPostgres::BenchPostgres()
    : server_("useridea-benchpg", 20000 + static_cast<int>(getpid() % 20000),
              testing_pg::PrivateServer::Log::Keep) {}

std::string BenchPostgres::SeededStore(int entries) {
  const std::string db = "store" + std::to_string(entries);
  {
    // Creating a database needs a connection to another one. The name comes from the size, so a
    // server can seed each size once.
    server::postgres::Connection super(server_.SuperuserConninfo("postgres"), {});
    super.Run(("CREATE DATABASE " + db).c_str());
  }
  {
    const auto admin = server::InitializeStore(server_.SuperuserConninfo(db), {});
    admin->Seed(BenchSeedData(entries, vcl::Date()));
  }
  server::postgres::Connection super(server_.SuperuserConninfo(db), {});
  super.Run((std::string("ALTER ROLE op8001 PASSWORD '") + kPassword + "'").c_str());
  // The operator's statements go to the server log, where the benchmark
  // finds the list's SELECT and its parameters.
  super.Run("ALTER ROLE op8001 SET log_statement = 'all'");
  // Gives the planner statistics on the freshly loaded rows before anything is timed.
  super.Run("VACUUM ANALYZE");
  return server_.Uri(db, "op8001", kPassword);
}

BenchPostgres::Statement BenchPostgres::LastListStatement() const {
  std::ifstream log(server_.Directory() + "/server.log");
  Statement found;
  std::string line;
  bool inList = false;
  // Each later match replaces the earlier one, so the last list statement in the log remains.
  while (std::getline(log, line)) {
    const std::size_t execute = line.find("execute <unnamed>: ");
    if (execute != std::string::npos) {
      // Another statement switches this off, so its parameters are not taken for the list's.
      inList = line.find("FROM useridea.user_idea u") != std::string::npos;
      // 19 is the length of the marker searched for; the parameters start empty again.
      if (inList) found = {line.substr(execute + 19), {}};
      continue;
    }
    const std::size_t detail = line.find("DETAIL:  parameters: ");
    if (inList && detail != std::string::npos) {
      // $1 = '…', $2 = '…'
      std::size_t pos = detail;
      // From $1 = '5', $2 = 'ab' this takes 5, then ab; pos + 3 skips the equals sign, space and
      // quote.
      while ((pos = line.find("= '", pos)) != std::string::npos) {
        const std::size_t end = line.find('\'', pos + 3);
        found.params.push_back(line.substr(pos + 3, end - pos - 3));
        pos = end + 1;
      }
      inList = false;
    }
  }
  if (found.sql.empty()) throw std::runtime_error("no list statement in the server log");
  return found;
}

PgFloor::PgFloor(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    // libpq returns a connection object even on failure. Its message is copied before PQfinish
    // frees it, and the destructor does not run after a throwing constructor.
    const std::string error = PQerrorMessage(conn_);
    PQfinish(conn_);
    throw std::runtime_error(error);
  }
}

PgFloor::~PgFloor() { PQfinish(conn_); }

std::vector<PgFlatRow> PgFloor::Read(const BenchPostgres::Statement& statement) const {
  std::vector<const char*> values;
  for (const std::string& p : statement.params) values.push_back(p.c_str());
  // The pointers refer to the strings in statement, parameters go as text with types left to the
  // server, and the final 1 asks for binary results.
  PGresult* result = PQexecParams(conn_, statement.sql.c_str(), static_cast<int>(values.size()),
                                  nullptr, values.data(), nullptr, nullptr, 1);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    throw std::runtime_error(error);
  }
  const int rows = PQntuples(result);
  std::vector<PgFlatRow> flat(static_cast<std::size_t>(rows));
  // Columns as the store selects them: logdate, callerno, id, ques, answ,
  // cityid, nickname, cityname, home_cityid, staffno, version.
  constexpr int kTextColumns[] = {1, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < rows; ++i) {
    PgFlatRow& row = flat[static_cast<std::size_t>(i)];
    row.logdate = static_cast<std::int64_t>(BigEndian64(PQgetvalue(result, i, 0)));
    row.id = static_cast<std::int64_t>(BigEndian64(PQgetvalue(result, i, 2)));
    row.version = static_cast<std::int64_t>(BigEndian64(PQgetvalue(result, i, 10)));
    for (int t = 0; t < 8; ++t) {
      const int column = kTextColumns[t];
      // A null leaves the string empty, as it was constructed.
      if (PQgetisnull(result, i, column) == 0) {
        row.texts[t].assign(PQgetvalue(result, i, column),
                            static_cast<std::size_t>(PQgetlength(result, i, column)));
      }
    }
  }
  PQclear(result);
  return flat;
}

}  // namespace bench
