#include "server/store/OpenStore.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteKind.h"
#if USERIDEA_WITH_POSTGRES
#include "server/postgres/PostgresKind.h"
#else
#include "server/store/NoPostgresKind.h"
#endif

namespace server {

namespace {

// The built-in kinds, the file store first, then every kind registered.
std::vector<const StoreKind*>& Registry() {
#if USERIDEA_WITH_POSTGRES
  static std::vector<const StoreKind*> kinds{&SqliteStoreKind(), &PostgresStoreKind()};
#else
  static std::vector<const StoreKind*> kinds{&SqliteStoreKind(), &NoPostgresKind()};
#endif
  return kinds;
}

// The settings as the kind takes them: none of an option it does not take,
// and values it can read.
void RequireSettingsFit(const StoreKind& kind, const StoreSettings& settings) {
  for (const auto& [name, value] : settings) {
    if (!kind.Takes(name)) throw StoreError(kind.RefusesSetting(name));
  }
  if (const std::string wrong = kind.CheckSettings(settings); !wrong.empty()) {
    throw StoreError(wrong);
  }
}

}  // namespace

const std::vector<const StoreKind*>& StoreKinds() { return Registry(); }

void RegisterStoreKind(const StoreKind& kind) {
  std::vector<const StoreKind*>& kinds = Registry();
  for (const StoreKind* known : kinds) {
    if (known == &kind) return;
    if (known->Name() == kind.Name()) {
      throw std::invalid_argument("a kind of store named " + std::string(kind.Name()) +
                                  " is listed already");
    }
  }
  kinds.push_back(&kind);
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
  return OpenStore(ResolveTarget(target), opening);
}

std::unique_ptr<Store> OpenStore(const StoreTarget& target, const StoreOpening& opening) {
  RequireSettingsFit(target.kind, opening.settings);
  return target.kind.Open(target.location, opening);
}

std::unique_ptr<StoreAdministration> InitializeStore(const std::string& target,
                                                     const StoreInitialisation& init,
                                                     const StoreOpening& opening) {
  const StoreTarget resolved = ResolveTarget(target);
  RequireSettingsFit(resolved.kind, opening.settings);
  auto admin = resolved.kind.Initialize(resolved.location, opening);
  // Seeded here rather than on creation, so that a store initialised before
  // without entries gets the demo data too.
  if (init.demoData && !admin->HasEntries()) admin->Seed(DemoSeedData(init.today));
  return admin;
}

std::unique_ptr<StoreAdministration> OpenAdministration(const std::string& target,
                                                        const StoreOpening& opening) {
  const StoreTarget resolved = ResolveTarget(target);
  RequireSettingsFit(resolved.kind, opening.settings);
  return resolved.kind.OpenAdministration(resolved.location, opening);
}

}  // namespace server
