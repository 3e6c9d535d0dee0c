#pragma once

#include <string>

struct sqlite3;

namespace server::sqlite {

// Copies the database of `db` beside its file, as "<file>.v<version>.bak"
// (or "<file>.v<version>-2.bak" and on when that name is taken: an existing
// copy is never overwritten), and returns the copy's path; empty for a
// database in memory. The caller holds the write lock, so the copy is the
// file as it stands. The copy is written under a temporary name and renamed
// when complete, so a copy under a final name is always whole. Throws
// StoreError.
std::string KeepCopy(sqlite3* db, int version);

}  // namespace server::sqlite
