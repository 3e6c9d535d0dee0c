#pragma once

#include "server/store/StoreKind.h"

namespace server {

// The embedded store of one seat (SqliteStore): a file named by its path or
// "sqlite:PATH", or ":memory:". It has no logins, so its operators give no
// database role, and each keeps a home region.
const StoreKind& SqliteStoreKind();

}  // namespace server
