#pragma once

#include "server/store/StoreKind.h"

namespace server {

// The call centre's kind of store in a build without libpq: its targets (a
// connection URI, or text of the form "keyword=value") are still
// recognised, so that none becomes a file of the file store, and its
// options still read; every use of such a store is refused with one
// message.
const StoreKind& NoPostgresKind();

}  // namespace server
