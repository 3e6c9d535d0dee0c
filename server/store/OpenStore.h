#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"
#include "server/store/StoreKind.h"

namespace server {

// The kinds of store this build opens. The first is the file store
// (SQLite), which takes every target no other kind claims.
const std::vector<const StoreKind*>& StoreKinds();

// What a target names: its kind, and the location that kind opens.
struct StoreTarget {
  const StoreKind& kind;
  std::string location;
};

// The kind is chosen from the target's text, never guessed from a file name:
//   "postgresql://…", "postgres://…"  a PostgreSQL connection URI;
//   "sqlite:PATH"                     the SQLite file PATH ("sqlite::memory:"
//                                     for a throw-away store in memory);
//   "host=… dbname=…"                 a PostgreSQL key=value string, when
//                                     libpq reads it as one (every keyword
//                                     known) and no file of that name exists;
//   anything else                     a SQLite file (or ":memory:").
// Without PostgreSQL support the first and third still name PostgreSQL (a
// key=value string by its form), and every use of them is refused.
StoreTarget ResolveTarget(const std::string& target);
const StoreKind& KindOf(const std::string& target);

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
