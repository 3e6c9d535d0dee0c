/*
 * Adapts the SQLite store to the store-kind interface under a prefix of its own. The three ways of
 * opening ignore location and options and make the same call, whose result serves both as a store
 * and as its administration.
 */
#include "tests/server/MemoryKind.h"

#include "server/sqlite/SqliteKind.h"
#include "server/sqlite/SqliteStore.h"

namespace server_test {

namespace {

constexpr std::string_view kPrefix = "memory:";

class MemoryKind final : public server::StoreKind {
 public:
  std::string_view Name() const override { return "Memory"; }
  std::string_view TargetSyntax() const override {
    return "a store kept in memory for a test (memory:NAME)";
  }

  std::optional<std::string> PrefixedLocation(const std::string& target) const override {
    // `memory:x` gives `x`, and a bare `memory:` still matches, with an empty location. `:memory:`
    // does not start with the prefix, so it is left to other kinds.
    if (!target.starts_with(kPrefix)) return std::nullopt;
    return target.substr(kPrefix.size());
  }
  bool MakesNewStore(const std::string& /*location*/) const override { return true; }
  // Nothing of it outlives the process.
  std::optional<std::string> Identity(const std::string& /*location*/) const override {
    return std::nullopt;
  }

  std::string RefusesSetting(std::string_view name) const override {
    return "内存库不接受 --" + std::string(name) + " 选项：它只为测试而有，什么也不用设";
  }

  // Its operators are the embedded store's.
  void RequireOperatorsFit(
      const std::vector<server::SeedData::Operator>& operators) const override {
    server::SqliteStoreKind().RequireOperatorsFit(operators);
  }
  std::string DemoDataSeeded() const override { return server::SqliteStoreKind().DemoDataSeeded(); }

  std::unique_ptr<server::Store> Open(const std::string& /*location*/,
                                      const server::StoreOpening& /*opening*/) const override {
    return server::SqliteStore::Open(":memory:");
  }
  std::unique_ptr<server::StoreAdministration> Initialize(
      const std::string& /*location*/, const server::StoreOpening& /*opening*/) const override {
    return server::SqliteStore::Open(":memory:");
  }
  // This too yields a new, empty store and cannot reach one opened earlier; for that, cast the
  // open store to its administration.
  std::unique_ptr<server::StoreAdministration> OpenAdministration(
      const std::string& /*location*/, const server::StoreOpening& /*opening*/) const override {
    return server::SqliteStore::Open(":memory:");
  }
};

}  // namespace

const server::StoreKind& MemoryStoreKind() {
  // Built on the first call and kept until exit, so every call returns the same address, by which
  // the registry's entry can be compared.
  static const MemoryKind kind;
  return kind;
}

}  // namespace server_test
