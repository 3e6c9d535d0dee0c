#pragma once

#include <cstdint>

struct sqlite3;

namespace server {

// After an UPDATE or DELETE of one entry by id: refuses the request when no
// entry had that id.
void RequireEntryChanged(sqlite3* db, std::int64_t id);

}  // namespace server
