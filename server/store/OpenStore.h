#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/data/DateTime.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"

namespace server {

// Which store a target names: a libpq connection URI ("postgresql://…",
// "postgres://…") or key=value string ("host=… dbname=…") is PostgreSQL;
// anything else is a SQLite file (or ":memory:").
enum class StoreKind { Sqlite, Postgres };
StoreKind KindOf(const std::string& target);

// Asked for a password when the PostgreSQL server wants one that the target
// and libpq's usual sources (PGPASSWORD, PGPASSFILE) did not give; empty
// when the operator gives none. `server` is "user@host:port/database".
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;

struct StoreOpening {
  PasswordPrompt askPassword;  // none: a missing password fails at once
  vcl::TDateTime today = vcl::Now();
};

// An operator's store. A PostgreSQL store must have been initialised with
// InitializeStore; a new SQLite file gets the schema on the spot, without
// rows, and an older one is migrated.
// Throws StoreError with one clear message.
std::unique_ptr<Store> OpenStore(const std::string& target, const StoreOpening& opening = {});

// Initialises a store (schema, rights, the schema version) and returns it
// for administration; a store this build already initialised is opened as
// it is, a newer or unknown schema is refused untouched. On PostgreSQL the
// target must log in as a role that may create roles and own the schema.
struct StoreInitialisation {
  bool demoData = false;              // seed the demo data into a store without entries
  vcl::TDateTime today = vcl::Now();  // the end of the demo data
};
std::unique_ptr<StoreAdministration> InitializeStore(const std::string& target,
                                                     const StoreInitialisation& init,
                                                     const StoreOpening& opening = {});

// Opens an initialised store for administration without changing its
// schema: a SQLite file must exist, a PostgreSQL database must hold the
// schema at this build's version. Throws StoreError.
std::unique_ptr<StoreAdministration> OpenAdministration(const std::string& target,
                                                        const StoreOpening& opening = {});

}  // namespace server
