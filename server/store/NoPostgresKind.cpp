/*
 * Stands in for the PostgreSQL store kind: it recognises the targets that belong there and refuses
 * to open them. PrefixedLocation and Claims only inspect the text and never throw, so choosing a
 * kind still works. The calls that would use a store all end in Refuse, which throws the same
 * StoreError.
 */
#include "server/store/NoPostgresKind.h"

#include <cctype>

namespace server {

namespace {

// Text that starts the way a key=value connection string does: a keyword,
// then "=" (blanks around either allowed).
bool HasKeywordForm(const std::string& target) {
  // The cast matters for bytes above 127, as in UTF-8 paths: a negative char passed to isspace is
  // undefined.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t pos = 0;
  while (pos < target.size() && blank(target[pos])) ++pos;
  const std::size_t keyword = pos;
  while (pos < target.size() &&
         (std::isalnum(static_cast<unsigned char>(target[pos])) || target[pos] == '_')) {
    ++pos;
  }
  // Text such as "=x" has no keyword before the sign and is not a connection string.
  if (pos == keyword) return false;
  while (pos < target.size() && blank(target[pos])) ++pos;
  // "host = db" passes: keyword, blank, then "=". "dir/a=b.db" fails because the keyword stops at
  // "/", while "a=b.db" passes, which is why the refusal mentions the sqlite: form.
  return pos < target.size() && target[pos] == '=';
}

[[noreturn]] void Refuse() {
  throw StoreError(
      "本程序未带 PostgreSQL 支持，不能使用 PostgreSQL 库；请改用带 PostgreSQL 支持的构建，"
      "或用 SQLite 文件（文件名含“=”时写成 sqlite:文件路径）");
}

class AbsentPostgresKind final : public StoreKind {
 public:
  std::string_view Name() const override { return "PostgreSQL"; }

  std::optional<std::string> PrefixedLocation(const std::string& target) const override {
    // The URI is returned whole, prefix included.
    if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return target;
    return std::nullopt;
  }

  bool Claims(const std::string& target) const override { return HasKeywordForm(target); }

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
  // A function-local static lives until the program ends, so callers may keep the reference.
  static const AbsentPostgresKind kind;
  return kind;
}

}  // namespace server
