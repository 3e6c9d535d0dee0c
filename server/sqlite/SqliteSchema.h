#pragma once

struct sqlite3;

namespace server::sqlite {

// Marks a database file as a feedback store (SQLite's application_id).
inline constexpr int kApplicationId = 0x55494453;  // "UIDS"
// The schema version this build writes and reads (SQLite's user_version).
inline constexpr int kSchemaVersion = 2;

// What a database file holds, as far as this build is concerned.
enum class FileState { Empty, FeedbackStore, Foreign };
FileState Inspect(sqlite3* db);
// The version stamped in a feedback store.
int SchemaVersion(sqlite3* db);

// Creates the tables, indexes and triggers and stamps marker and version.
void CreateSchema(sqlite3* db);

}  // namespace server::sqlite
