#pragma once

#include <optional>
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

// A connection string (URI or key=value) with its password taken out, as
// libpq reads it: `target` is the rest as a key=value string, which connects
// to the same server(s) as the same role with the same settings. Nothing
// when the string holds no password, or libpq cannot read it.
struct TargetAndPassword {
  std::string target;
  std::string password;
};
std::optional<TargetAndPassword> TakePassword(const std::string& connectionString);

}  // namespace server
