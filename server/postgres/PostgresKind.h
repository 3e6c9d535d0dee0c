#pragma once

#include <string>

#include "server/store/StoreKind.h"

namespace server {

// The shared store of a call centre (PostgresStore): a connection URI
// ("postgresql://…", "postgres://…") or a key=value string libpq reads.
// Its operators log in as database roles of their own.
const StoreKind& PostgresStoreKind();

// Whether libpq reads `target` as a key=value connection string: at least
// one "keyword=value", every keyword one libpq knows.
bool IsPostgresKeywordString(const std::string& target);

}  // namespace server
