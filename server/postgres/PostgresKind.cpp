#include "server/postgres/PostgresKind.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>

#include "server/postgres/PostgresStore.h"

namespace server {

bool IsPostgresKeywordString(const std::string& target) {
  // libpq takes an empty string (or blanks) as "all defaults": that names
  // no server.
  if (target.find('=') == std::string::npos) return false;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return false;
  PQconninfoFree(options);
  return true;
}

namespace {

// One value of a key=value string: bare when it can be, else in single
// quotes with ' and \ escaped.
std::string ConninfoValue(std::string_view value) {
  const bool bare =
      !value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos;
  if (bare) return std::string(value);
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

std::optional<TargetAndPassword> TakePassword(const std::string& connectionString) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connectionString.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return std::nullopt;
  std::optional<TargetAndPassword> split;
  std::string rest;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::string_view(o->keyword) == "password") {
      split.emplace().password = o->val;
      continue;
    }
    if (!rest.empty()) rest += ' ';
    rest += o->keyword;
    rest += '=';
    rest += ConninfoValue(o->val);
  }
  PQconninfoFree(options);
  // An empty password is no secret: the string is left as it is.
  if (!split || split->password.empty()) return std::nullopt;
  split->target = std::move(rest);
  return split;
}

PostgresOpening ReadOpening(const StoreOpening& opening) {
  PostgresOpening read;
  const StoreSettings& settings = opening.settings;
  if (const auto list = settings.find(PostgresKindBase::kListDatabase); list != settings.end()) {
    read.lists.target = list->second;
  }
  if (const auto lag = settings.find(PostgresKindBase::kListMaxLag); lag != settings.end()) {
    if (const std::optional<int> seconds = PostgresKindBase::ListMaxLagSeconds(lag->second)) {
      read.lists.maxLag = std::chrono::seconds(*seconds);
    }
  }
  if (const auto wait = settings.find(PostgresKindBase::kListOwnChangeWait);
      wait != settings.end()) {
    if (const std::optional<int> milliseconds =
            PostgresKindBase::ListOwnChangeWaitMilliseconds(wait->second)) {
      read.lists.ownChangeWait = std::chrono::milliseconds(*milliseconds);
    }
  }
  if (const auto listen = settings.find(PostgresKindBase::kListenDatabase);
      listen != settings.end()) {
    read.listenTarget = listen->second;
  }
  return read;
}

namespace {

class PostgresKind final : public PostgresKindBase {
 public:
  bool Claims(const std::string& target) const override { return IsPostgresKeywordString(target); }

  // The target without its password: a draft kept for it never holds one.
  std::optional<std::string> Identity(const std::string& location) const override {
    if (std::optional<TargetAndPassword> split = server::TakePassword(location)) {
      return std::move(split->target);
    }
    return location;
  }

  std::optional<TargetAndPassword> TakePassword(const std::string& target) const override {
    return server::TakePassword(target);
  }
  // libpq's PGPASSWORD, which only the process's owner can read.
  void KeepPassword(const std::string& password) const override {
    setenv("PGPASSWORD", password.c_str(), 1);
  }

  void RequireOperatorsFit(const std::vector<SeedData::Operator>& operators) const override {
    for (const SeedData::Operator& op : operators) {
      if (op.login.empty()) {
        throw StoreError("操作员 " + op.staffno +
                         " 没有数据库角色：PostgreSQL 库的操作员以自己的数据库角色登录，"
                         "请写成 --add-operator 角色=" +
                         op.staffno);
      }
    }
  }

  std::string DemoDataSeeded() const override {
    return "已导入演示数据：操作员工号 8001 至 8005，数据库角色 op8001 至 op8005（未设密码）。";
  }

  std::unique_ptr<Store> Open(const std::string& location,
                              const StoreOpening& opening) const override {
    const PostgresOpening read = ReadOpening(opening);
    return PostgresStore::Open(location, opening.askPassword, read.lists, read.listenTarget);
  }

  std::unique_ptr<StoreAdministration> Initialize(const std::string& location,
                                                  const StoreOpening& opening) const override {
    return PostgresAdministration::Initialize(location, opening.askPassword);
  }

  std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& location, const StoreOpening& opening) const override {
    return PostgresAdministration::Open(location, opening.askPassword);
  }
};

}  // namespace

const StoreKind& PostgresStoreKind() {
  static const PostgresKind kind;
  return kind;
}

}  // namespace server
