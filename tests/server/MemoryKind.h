#pragma once

#include "server/store/StoreKind.h"

namespace server_test {

// A kind of store for tests only: "memory:NAME", a store kept in memory
// while it is open, each open a new one (NAME only tells them apart to the
// reader). It is the embedded store opened on ":memory:" (SqliteStore)
// behind a kind of its own, not a new engine: it is there to show that a
// kind added from outside joins the registry (server::RegisterStoreKind)
// and is opened, served and asked about its options through the seam alone.
// It takes no options, and refuses each with its own message.
const server::StoreKind& MemoryStoreKind();

}  // namespace server_test
