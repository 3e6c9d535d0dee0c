/*
 * Answers for call centre targets in a build without libpq: recognising a target works, while
 * opening, initialising or administering one ends in Refuse(), which throws StoreError.
 */
#include "server/store/NoPostgresKind.h"

#include "server/postgres/PostgresKind.h"

namespace server {

namespace {

// Marked noreturn so that overrides with a result need no return statement.
[[noreturn]] void Refuse() { throw StoreError(std::string(PostgresKindBase::kNotBuilt)); }

class AbsentPostgresKind final : public PostgresKindBase {
 public:
  // ResolveTarget asks this only when no file has the target's name, so an existing file named
  // "a=b" stays with the file store.
  bool Claims(const std::string& target) const override { return HasKeywordForm(target); }

  // Does not refuse: the text comes back unparsed, so two spellings of one database give two
  // identities.
  std::optional<std::string> Identity(const std::string& location) const override {
    return location;
  }

  void RequireOperatorsFit(const std::vector<SeedData::Operator>& /*operators*/) const override {
    Refuse();
  }
  std::string DemoDataSeeded() const override { Refuse(); }

  std::unique_ptr<Store> Open(const std::string& /*location*/,
                              const StoreOpening& /*opening*/) const override {
    Refuse();
  }
  std::unique_ptr<StoreAdministration> Initialize(const std::string& /*location*/,
                                                  const StoreOpening& /*opening*/) const override {
    Refuse();
  }
  std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& /*location*/, const StoreOpening& /*opening*/) const override {
    Refuse();
  }
};

}  // namespace

const StoreKind& NoPostgresKind() {
  // Static because the registry keeps its address.
  static const AbsentPostgresKind kind;
  return kind;
}

}  // namespace server
