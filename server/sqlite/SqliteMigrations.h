#pragma once

struct sqlite3;

namespace server::sqlite {

// The oldest schema version a store can be migrated from.
int OldestMigratableVersion();

// Brings a feedback store of schema version `version` (at least
// OldestMigratableVersion(), below kSchemaVersion) to kSchemaVersion, one
// step per version, stamping each step's version as it goes. Runs inside
// the caller's transaction, which must hold the write lock: a failure
// throws StoreError and leaves the rollback to the caller.
void Migrate(sqlite3* db, int version);

}  // namespace server::sqlite
