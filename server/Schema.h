#pragma once

struct sqlite3;

namespace server {

// The schema version this build writes and reads (SQLite's user_version).
inline constexpr int kSchemaVersion = 1;

// 0 for a database without the feedback schema.
int SchemaVersion(sqlite3* db);

// Creates the tables and indexes and stamps the version.
void CreateSchema(sqlite3* db);

}  // namespace server
