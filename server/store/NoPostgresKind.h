#pragma once

#include "server/store/StoreKind.h"

namespace server {

// PostgreSQL in a build without it: the targets that name a PostgreSQL
// store (a connection URI, or text of the form "keyword=value") are still
// recognised, so that none becomes a SQLite file, and every use of them is
// refused with one message.
const StoreKind& NoPostgresKind();

}  // namespace server
