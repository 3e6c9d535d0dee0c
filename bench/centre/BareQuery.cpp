/*
 * Runs one fixed SELECT over its own libpq connection and copies the binary result into plain
 * structs. Columns are decoded by position, so the statement's select list and the indexes in the
 * reading loop must change together.
 */
#include "bench/centre/BareQuery.h"

#include <libpq-fe.h>

#include <stdexcept>

#include "server/postgres/PgConnection.h"

namespace centre_bench {

namespace {

// Binary int8 values arrive in network byte order; shifting in byte by byte works on any host:
// final bytes 01 02 after six zeros give 1 * 256 + 2 = 258.
std::int64_t BigEndian64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int64_t>(value);
}

// Keeps NULL apart from an empty string.
std::optional<std::string> Cell(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column) != 0) return std::nullopt;
  return std::string(PQgetvalue(result, row, column),
                     static_cast<std::size_t>(PQgetlength(result, row, column)));
}

}  // namespace

const char* const kUnrepliedOfRegionStatement =
    "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
    "r.cityname, u.home_cityid, u.staffno, u.version "
    "FROM useridea.user_idea u LEFT JOIN useridea.regions r ON r.cityid = u.home_cityid "
    "WHERE u.logdate BETWEEN $1::timestamp AND $2::timestamp"
    " AND (u.answ IS NULL OR btrim(u.answ, E' \\t\\n\\r') = '')"
    " AND u.home_cityid = $3"
    " ORDER BY u.logdate DESC, u.id";

BareQuery::BareQuery(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message is copied before PQfinish frees the connection that owns it; the destructor does
    // not run when the constructor throws.
    const std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    throw std::runtime_error("bare libpq connection failed: " + message);
  }
}

BareQuery::~BareQuery() { PQfinish(conn_); }

std::vector<BareEntry> BareQuery::UnrepliedOfRegion(vcl::TDateTime begin, vcl::TDateTime end,
                                                    const std::string& cityid) {
  const std::string from = *server::postgres::Moment(begin);
  const std::string to = *server::postgres::Moment(end);
  const char* values[] = {from.c_str(), to.c_str(), cityid.c_str()};
  // Null types leave the server to infer them, null lengths and formats mean zero-terminated text
  // parameters, and the final 1 asks for binary results.
  PGresult* result =
      PQexecParams(conn_, kUnrepliedOfRegionStatement, 3, nullptr, values, nullptr, nullptr, 1);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    throw std::runtime_error("bare query failed: " + message);
  }
  std::vector<BareEntry> entries;
  const int rows = PQntuples(result);
  entries.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    BareEntry& e = entries.emplace_back();
    // A binary timestamp counts microseconds from 2000-01-01, not from the Unix epoch. Like id and
    // version, it is read as eight bytes with no NULL test.
    e.logdateMicros = BigEndian64(PQgetvalue(result, i, 0));
    e.callerno = Cell(result, i, 1);
    e.id = BigEndian64(PQgetvalue(result, i, 2));
    e.ques = Cell(result, i, 3);
    e.answ = Cell(result, i, 4);
    e.cityid = Cell(result, i, 5);
    e.nickname = Cell(result, i, 6);
    e.cityname = Cell(result, i, 7);
    e.homeCityid = Cell(result, i, 8);
    e.staffno = Cell(result, i, 9);
    e.version = BigEndian64(PQgetvalue(result, i, 10));
  }
  PQclear(result);
  return entries;
}

}  // namespace centre_bench
