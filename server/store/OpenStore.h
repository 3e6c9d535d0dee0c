#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"
#include "server/store/StoreKind.h"

namespace server {

// The kinds of store this build opens: those built in, then those
// registered. The first is the file store, which takes every target no
// other kind claims.
const std::vector<const StoreKind*>& StoreKinds();

// Adds a kind to StoreKinds(), after those before it, so that the targets
// its prefix names open with it: a kind of a library or test of its own,
// with no change to the registry. Register before any target is read, on
// one thread. A kind registered again is not added twice; another kind of
// a name already listed is refused (std::invalid_argument).
void RegisterStoreKind(const StoreKind& kind);

// What a target names: its kind, and the location that kind opens.
struct StoreTarget {
  const StoreKind& kind;
  std::string location;
};

// The kind is chosen from the target's text, never guessed from a file name:
// a target that starts with a kind's prefix is that kind's, at the location
// after it (each kind's header gives its prefixes); a name of an existing
// file is the file store's; text a kind claims by its form is that kind's;
// anything else is the file store's. A kind this build leaves out still
// claims its targets, and refuses every use of them.
StoreTarget ResolveTarget(const std::string& target);
const StoreKind& KindOf(const std::string& target);

// An operator's store. The settings are the kind's to check first: one of
// an option it does not take is refused with the kind's own message
// (StoreKind::RefusesSetting), a wrong value with CheckSettings'. A store of
// a kind whose stores an administrator initialises must have been
// initialised with InitializeStore; a new file of the file store gets the
// schema on the spot, without rows, and an older one is migrated.
// Throws StoreError with one clear message.
std::unique_ptr<Store> OpenStore(const std::string& target, const StoreOpening& opening = {});
std::unique_ptr<Store> OpenStore(const StoreTarget& target, const StoreOpening& opening);

// Initialises a store (schema, rights, the schema version) and returns it
// for administration; a store this build already initialised is opened as
// it is, a newer or unknown schema is refused untouched. On a store with
// logins the target must log in as a role that may create roles and own
// the schema.
struct StoreInitialisation {
  bool demoData = false;              // seed the demo data into a store without entries
  vcl::TDateTime today = vcl::Now();  // the end of the demo data
};
std::unique_ptr<StoreAdministration> InitializeStore(const std::string& target,
                                                     const StoreInitialisation& init,
                                                     const StoreOpening& opening = {});

// Opens an initialised store for administration without changing its
// schema: a file must exist, a database must hold the schema at this
// build's version. Throws StoreError.
std::unique_ptr<StoreAdministration> OpenAdministration(const std::string& target,
                                                        const StoreOpening& opening = {});

}  // namespace server
