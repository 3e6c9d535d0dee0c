/*
 * Fits SQLite to the StoreKind interface through one stateless object, which SqliteStoreKind hands
 * out. PrefixedLocation strips a target to a bare location, the form the other methods take. Open,
 * Initialize and OpenAdministration all end in SqliteStore::Open and ignore the StoreOpening; they
 * differ in the interface they return and in OpenAdministration's refusal of a file that does not
 * exist.
 */
#include "server/sqlite/SqliteKind.h"

#include <filesystem>
#include <system_error>

#include "server/sqlite/SqliteStore.h"

namespace server {

namespace {

constexpr std::string_view kPrefix = "sqlite:";

// A location to open: "sqlite:" must be followed by a path.
const std::string& RequirePath(const std::string& location) {
  if (location.empty()) {
    throw StoreError("SQLite 库的位置为空：请写成 sqlite:文件路径，或 sqlite::memory:");
  }
  return location;
}

class SqliteKind final : public StoreKind {
 public:
  std::string_view Name() const override { return "SQLite"; }
  std::string_view TargetSyntax() const override {
    return "a SQLite file (sqlite:FILE says so outright), :memory:";
  }

  std::optional<std::string> PrefixedLocation(const std::string& target) const override {
    // "sqlite::memory:" gives ":memory:", while "sqlite:" alone gives an empty location, which
    // RequirePath refuses when the store is opened.
    if (!target.starts_with(kPrefix)) return std::nullopt;
    return target.substr(kPrefix.size());
  }

  bool MakesNewStore(const std::string& location) const override {
    std::error_code error;
    // A file of zero bytes counts as new, since SQLite reads it as an empty database. A size that
    // cannot be read comes back as the largest uintmax_t, not 0, so such a file counts as
    // existing.
    return location == ":memory:" || !std::filesystem::exists(location, error) ||
           std::filesystem::file_size(location, error) == 0;
  }

  // A file by its absolute path, as every name of it reads the same file.
  std::optional<std::string> Identity(const std::string& location) const override {
    // Each in-memory database is private to its connection, so two of them are never the same
    // store.
    if (location == ":memory:") return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(location, error)) return location;
    const std::filesystem::path absolute = std::filesystem::absolute(location, error);
    return error ? location : absolute.lexically_normal().string();
  }

  void RequireOperatorsFit(const std::vector<SeedData::Operator>& operators) const override {
    for (const SeedData::Operator& op : operators) {
      if (!op.login.empty()) {
        throw StoreError("SQLite 库没有数据库登录，操作员 " + op.staffno + " 不能指定数据库角色“" +
                         op.login + "”；请写成 --add-operator 工号,姓名,地市");
      }
      if (op.cityid.empty()) {
        throw StoreError("SQLite 库的操作员须有归属地市：请写成 --add-operator " + op.staffno +
                         ",姓名,地市");
      }
    }
  }

  std::string DemoDataSeeded() const override {
    return "已导入演示数据：操作员工号 8001 至 8005。";
  }

  std::unique_ptr<Store> Open(const std::string& location,
                              const StoreOpening& /*opening*/) const override {
    return SqliteStore::Open(RequirePath(location));
  }

  std::unique_ptr<StoreAdministration> Initialize(const std::string& location,
                                                  const StoreOpening& /*opening*/) const override {
    return SqliteStore::Open(RequirePath(location));
  }

  std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& location, const StoreOpening& /*opening*/) const override {
    // SqliteStore::Open passes SQLITE_OPEN_CREATE, so without this check a mistyped path would
    // leave a new, empty store behind.
    if (RequirePath(location) != ":memory:" && !std::filesystem::exists(location)) {
      throw StoreError("数据库文件“" + location + "”不存在。");
    }
    return SqliteStore::Open(location);
  }
};

}  // namespace

const StoreKind& SqliteStoreKind() {
  static const SqliteKind kind;
  return kind;
}

}  // namespace server
