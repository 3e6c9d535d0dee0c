#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"

namespace server {

// Asked for a password when the PostgreSQL server wants one that the target
// and libpq's usual sources (PGPASSWORD, PGPASSFILE) did not give; empty
// when the operator gives none. `server` is "user@host:port/database".
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& server)>;

// Where an operator's list queries may go instead of where changes go: a
// standby of the store's server, streaming from it. Only PostgreSQL has them.
struct ListReplica {
  std::string target;  // empty: lists go where changes go
  // A standby further behind than this (by the time since the last change
  // it applied, while it has received more) is not used for a list.
  std::chrono::milliseconds maxLag{std::chrono::seconds(5)};
  // How long a list waits for the standby to apply the operator's own last
  // change before it is read from the primary instead.
  std::chrono::milliseconds ownChangeWait{std::chrono::seconds(2)};
};

struct StoreOpening {
  PasswordPrompt askPassword;  // none: a missing password fails at once
  ListReplica lists;
  // Where the connection that listens for the store's changes goes, when not
  // where changes go (a pooler in transaction mode does not keep a LISTEN):
  // its settings replace the store's, whose login it keeps unless it names
  // one. Empty: the same target.
  std::string listenTarget;
};

// One kind of store, as the code that opens stores sees it: which targets
// name it, the operators it can take, and how it is opened. Each store
// implements one (server/<kind>/); the registry (server/store/OpenStore.cpp)
// lists them. Every call that fails throws StoreError with one clear message.
class StoreKind {
 public:
  virtual ~StoreKind() = default;
  StoreKind() = default;
  StoreKind(const StoreKind&) = delete;
  StoreKind& operator=(const StoreKind&) = delete;

  // The kind's name, as messages give it: "SQLite", "PostgreSQL".
  virtual std::string_view Name() const = 0;

  // When the target names this kind by its prefix ("sqlite:",
  // "postgresql://"), the location to open; otherwise nothing.
  virtual std::optional<std::string> PrefixedLocation(const std::string& target) const = 0;
  // Whether a target without any kind's prefix, naming no existing file, is
  // this kind's (a PostgreSQL key=value string). The file store claims the
  // rest without being asked.
  virtual bool Claims(const std::string& /*target*/) const { return false; }
  // Whether opening `location` makes a new, empty store (a file that is not
  // there yet, or one in memory); a kind whose stores are initialised by an
  // administrator never does.
  virtual bool MakesNewStore(const std::string& /*location*/) const { return false; }

  // Refuses operators this kind cannot take (to be checked before anything
  // is changed): a login where the store has none, a missing home region.
  virtual void RequireOperatorsFit(const std::vector<SeedData::Operator>& operators) const = 0;
  // The sentence that reports the demo data seeded into a store of this kind.
  virtual std::string DemoDataSeeded() const = 0;

  // An operator's store (see OpenStore).
  virtual std::unique_ptr<Store> Open(const std::string& location,
                                      const StoreOpening& opening) const = 0;
  // Schema, rights and version, without demo data (see InitializeStore).
  virtual std::unique_ptr<StoreAdministration> Initialize(const std::string& location,
                                                          const StoreOpening& opening) const = 0;
  // An initialised store, unchanged (see OpenAdministration).
  virtual std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& location, const StoreOpening& opening) const = 0;
};

}  // namespace server
