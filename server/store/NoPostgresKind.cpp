#include "server/store/NoPostgresKind.h"

#include <cctype>

#include "server/postgres/PostgresKind.h"

namespace server {

namespace {

// Text that starts the way a key=value connection string does: a keyword,
// then "=" (blanks around either allowed).
bool HasKeywordForm(const std::string& target) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t pos = 0;
  while (pos < target.size() && blank(target[pos])) ++pos;
  const std::size_t keyword = pos;
  while (pos < target.size() &&
         (std::isalnum(static_cast<unsigned char>(target[pos])) || target[pos] == '_')) {
    ++pos;
  }
  if (pos == keyword) return false;
  while (pos < target.size() && blank(target[pos])) ++pos;
  return pos < target.size() && target[pos] == '=';
}

[[noreturn]] void Refuse() { throw StoreError(std::string(PostgresKindBase::kNotBuilt)); }

class AbsentPostgresKind final : public PostgresKindBase {
 public:
  bool Claims(const std::string& target) const override { return HasKeywordForm(target); }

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
  static const AbsentPostgresKind kind;
  return kind;
}

}  // namespace server
