/*
 * Holds the table layout as one SQL script and records in SQLite's user_version that it was
 * applied. SchemaVersion reads that number, and CreateSchema creates the tables and then writes
 * it. Neither opens a transaction, so the caller has to wrap CreateSchema in one to get all or
 * nothing. The REFERENCES and CASCADE clauses act only on connections that have switched
 * foreign_keys on.
 */
#include "server/Schema.h"

#include <string>

#include "server/Statement.h"

namespace server {

namespace {

// Times are "yyyy-MM-dd hh:mm:ss" text. user_idea.cityid is the region a
// reply is published to; a subscriber's own region is subscribers.cityid.
constexpr const char* kSchema = R"sql(
CREATE TABLE regions (
  cityid   TEXT PRIMARY KEY,
  cityname TEXT NOT NULL
);
CREATE TABLE operators (
  staffno TEXT PRIMARY KEY,
  name    TEXT NOT NULL,
  cityid  TEXT NOT NULL REFERENCES regions(cityid)
);
CREATE TABLE subscribers (
  callerno TEXT PRIMARY KEY,
  cityid   TEXT NOT NULL REFERENCES regions(cityid)
);
CREATE TABLE profiles (
  callerno TEXT PRIMARY KEY REFERENCES subscribers(callerno),
  name     TEXT NOT NULL,
  level    TEXT NOT NULL,
  sex      TEXT NOT NULL,
  brand    TEXT NOT NULL,
  county   TEXT NOT NULL
);
CREATE TABLE user_idea (
  id       INTEGER PRIMARY KEY,
  logdate  TEXT NOT NULL,
  callerno TEXT NOT NULL,
  nickname TEXT,
  ques     TEXT,
  answ     TEXT,
  cityid   TEXT,
  staffno  TEXT,
  answdate TEXT
);
CREATE INDEX user_idea_logdate ON user_idea(logdate);
CREATE INDEX user_idea_callerno ON user_idea(callerno);
CREATE INDEX user_idea_staffno ON user_idea(staffno);
CREATE TABLE work_orders (
  id       INTEGER PRIMARY KEY,
  staffno  TEXT NOT NULL,
  callerno TEXT NOT NULL,
  message  TEXT NOT NULL,
  created  TEXT NOT NULL
);
CREATE TABLE work_order_values (
  order_id INTEGER NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  value    TEXT NOT NULL,
  PRIMARY KEY (order_id, position)
);
)sql";

}  // namespace

int SchemaVersion(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  return version.Step() ? static_cast<int>(version.Integer(0)) : 0;
}

// The script has no IF NOT EXISTS, so it fails on a database that already has these tables; check
// SchemaVersion first.
void CreateSchema(sqlite3* db) {
  Execute(db, kSchema);
  Execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

}  // namespace server
