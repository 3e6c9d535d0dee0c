/*
 * Picks the store kind for a target and passes the call on to it. OpenStore, InitializeStore and
 * OpenAdministration each resolve the target first, then hand the resulting location, not the
 * original text, to the chosen kind. The kinds sit in one static list whose order matters to the
 * resolution.
 */
#include "server/store/OpenStore.h"

#include <filesystem>
#include <system_error>

#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteKind.h"
#if USERIDEA_WITH_POSTGRES
#include "server/postgres/PostgresKind.h"
#else
#include "server/store/NoPostgresKind.h"
#endif

namespace server {

const std::vector<const StoreKind*>& StoreKinds() {
#if USERIDEA_WITH_POSTGRES
  static const std::vector<const StoreKind*> kinds{&SqliteStoreKind(), &PostgresStoreKind()};
#else
  // SQLite must stay first, since ResolveTarget falls back to the front of the list.
  static const std::vector<const StoreKind*> kinds{&SqliteStoreKind(), &NoPostgresKind()};
#endif
  return kinds;
}

StoreTarget ResolveTarget(const std::string& target) {
  const std::vector<const StoreKind*>& kinds = StoreKinds();
  // Prefixes are tried for all kinds before anything else, so an explicit prefix wins even over an
  // existing file of that name.
  for (const StoreKind* kind : kinds) {
    if (std::optional<std::string> location = kind->PrefixedLocation(target)) {
      return {*kind, std::move(*location)};
    }
  }
  // A file that exists is the file store's, whatever its name reads like.
  std::error_code error;
  // With the error code, a failed lookup does not throw but counts as no such file. "host=db" thus
  // goes to SQLite if a file has that name, and otherwise to the kind that claims it.
  if (!std::filesystem::exists(target, error)) {
    for (const StoreKind* kind : kinds) {
      if (kind->Claims(target)) return {*kind, target};
    }
  }
  return {*kinds.front(), target};
}

// The reference outlives the temporary StoreTarget because it refers to the kind itself, not to a
// copy.
const StoreKind& KindOf(const std::string& target) { return ResolveTarget(target).kind; }

std::unique_ptr<Store> OpenStore(const std::string& target, const StoreOpening& opening) {
  const StoreTarget resolved = ResolveTarget(target);
  return resolved.kind.Open(resolved.location, opening);
}

std::unique_ptr<StoreAdministration> InitializeStore(const std::string& target,
                                                     const StoreInitialisation& init,
                                                     const StoreOpening& opening) {
  const StoreTarget resolved = ResolveTarget(target);
  // Entries are checked only after Initialize has returned, and a store that already has some is
  // never seeded, so repeating the call adds no second set.
  auto admin = resolved.kind.Initialize(resolved.location, opening);
  // Seeded here rather than on creation, so that a store initialised before
  // without entries gets the demo data too.
  if (init.demoData && !admin->HasEntries()) admin->Seed(DemoSeedData(init.today));
  return admin;
}

std::unique_ptr<StoreAdministration> OpenAdministration(const std::string& target,
                                                        const StoreOpening& opening) {
  const StoreTarget resolved = ResolveTarget(target);
  return resolved.kind.OpenAdministration(resolved.location, opening);
}

}  // namespace server
