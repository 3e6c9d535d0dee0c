#pragma once

#include <string>

struct sqlite3;

namespace server::sqlite {

// The releases so far and the schema version each made.
struct Release {
  const char* name;
  int version;
};
inline constexpr Release kReleases[] = {{"1.0", 1}, {"1.1", 2}, {"1.2", 4}};

// The oldest schema version a store can be migrated from.
int OldestMigratableVersion();
// Whether `version` is one a development build made between two releases:
// no step leads from it.
bool IsDevelopmentVersion(int version);
// The releases' names, as "1.0、1.1、1.2".
std::string ReleaseNames();

// Brings a feedback store of a release's schema version `version` (at
// least OldestMigratableVersion(), below kSchemaVersion) to kSchemaVersion,
// one step per release, stamping each step's version as it goes. Runs inside
// the caller's transaction, which must hold the write lock: a failure
// throws StoreError and leaves the rollback to the caller.
void Migrate(sqlite3* db, int version);

}  // namespace server::sqlite
