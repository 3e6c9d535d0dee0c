#include "server/postgres/PostgresKind.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "server/postgres/PostgresStore.h"

namespace server {

bool IsPostgresKeywordString(const std::string& target) {
  // libpq takes an empty string (or blanks) as "all defaults": that names
  // no server.
  if (target.find('=') == std::string::npos) return false;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
  // The message goes unused but libpq allocates it when parsing fails; a null pointer is accepted
  // here.
  PQfreemem(error);
  if (options == nullptr) return false;
  PQconninfoFree(options);
  return true;
}

namespace {

// One value of a key=value string: bare when it can be, else in single
// quotes with ' and \ escaped.
std::string ConninfoValue(std::string_view value) {
  // An empty value must become '': libpq skips blanks after "=", so a bare one would take the next
  // keyword as its value.
  const bool bare =
      !value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos;
  if (bare) return std::string(value);
  std::string quoted = "'";
  for (const char c : value) {
    // For example it's becomes 'it\'s'.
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
    // PQconninfoParse fills in no defaults, so a null value is an option the string did not name.
    if (o->val == nullptr) continue;
    if (std::string_view(o->keyword) == "password") {
      // Copied into a std::string, as the options are freed before the result is returned.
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

namespace {

constexpr std::string_view kMask = "******";

bool IsUri(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the text after the first "password=" starts (any case, blanks
// before "=" allowed). In a string libpq cannot read, where the value ends
// is not known: all that follows is taken for the password.
std::optional<std::size_t> AfterPasswordKeyword(std::string_view text) {
  constexpr std::string_view kKeyword = "password";
  for (std::size_t at = 0; at + kKeyword.size() <= text.size(); ++at) {
    bool match = true;
    for (std::size_t i = 0; i < kKeyword.size() && match; ++i) {
      match = std::tolower(static_cast<unsigned char>(text[at + i])) == kKeyword[i];
    }
    if (!match) continue;
    std::size_t pos = at + kKeyword.size();
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '=') return pos + 1;
  }
  return std::nullopt;
}

// The password of a URI's user info ("user:password@"), as a position and
// length in `target`: from the first ":" to the last "@" before the first
// "/" after the scheme (libpq stops at the first "@"; a raw "@" in a
// password is masked whole either way).
std::optional<std::pair<std::size_t, std::size_t>> UriPassword(std::string_view target) {
  if (!IsUri(target)) return std::nullopt;
  const std::size_t start = target.find("://") + 3;
  const std::string_view authority = target.substr(start, target.find('/', start) - start);
  const std::size_t at = authority.rfind('@');
  const std::size_t colon = authority.find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) {
    return std::nullopt;
  }
  return std::pair{start + colon + 1, at - colon - 1};
}

// The target as a message quotes it: the user info's password and all that
// follows "password=" masked.
std::string Masked(std::string_view target) {
  std::string shown(target);
  if (const auto password = UriPassword(shown)) {
    shown.replace(password->first, password->second, kMask);
  }
  if (const std::optional<std::size_t> after = AfterPasswordKeyword(shown)) {
    shown = shown.substr(0, *after) + std::string(kMask);
  }
  return shown;
}

// What a message about `target` must not quote, longest first: the user
// info's password (whole, and up to its first "@" as libpq reads it), and
// each word after "password=" (a password with an unquoted blank reads as
// several, the next one as a keyword; "&" ends a word of a URI's query).
std::vector<std::string> PasswordParts(std::string_view target) {
  std::vector<std::string> parts;
  if (const auto password = UriPassword(target)) {
    const std::string_view whole = target.substr(password->first, password->second);
    parts.emplace_back(whole);
    parts.emplace_back(whole.substr(0, whole.find('@')));
  }
  if (const std::optional<std::size_t> after = AfterPasswordKeyword(target)) {
    std::string word;
    for (const char c : target.substr(*after)) {
      if (IsBlank(c) || c == '&') {
        if (!word.empty()) parts.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) parts.push_back(std::move(word));
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  std::sort(parts.begin(), parts.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return parts;
}

// libpq's words on a string it cannot read, without any password part of
// the string. They name the fault (a keyword it does not know, a "=" that
// is missing) and never a key=value string's values; of a URI they may
// quote the whole URI, or the percent-encoded value that is wrong, which
// may be the password. A part is masked where it stands alone, so that a
// short password does not cut the words around it.
std::string WithoutPasswordParts(std::string text, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
      const std::size_t end = at + part.size();
      if ((at > 0 && IsAsciiAlnum(text[at - 1])) ||
          (end < text.size() && IsAsciiAlnum(text[end]))) {
        ++at;
        continue;
      }
      text.replace(at, part.size(), kMask);
      at += kMask.size();
    }
  }
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  return text;
}

// Refuses a target of the kind's form that libpq cannot read, saying what
// is wrong, before anything connects: never opened as something else.
void RequireReadable(const std::string& target) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &error);
  const std::string fault = error != nullptr ? error : "";
  PQfreemem(error);
  if (options != nullptr) {
    PQconninfoFree(options);
    return;
  }
  // libpq's words go to the detail (the request trace, the administrator's
  // output); the message says what to check.
  const std::string why = WithoutPasswordParts(fault, PasswordParts(target));
  if (IsUri(target)) {
    throw StoreError("PostgreSQL 连接 URI“" + Masked(target) +
                         "”的写法不正确，请检查其中的参数名和写法；URI 中的特殊字符须按百分号编码，"
                         "如“%”写成“%25”、“@”写成“%40”",
                     why);
  }
  throw StoreError("PostgreSQL 连接串“" + Masked(target) +
                       "”的写法不正确，请检查其中的参数名和“=”；若是文件名含“=”的 SQLite 文件，"
                       "请写成 sqlite:文件路径",
                   why);
}

}  // namespace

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
  // Every string of the key=value form, those libpq cannot read too: their
  // use is refused (RequireReadable), and none becomes a file.
  bool Claims(const std::string& target) const override { return HasKeywordForm(target); }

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

  // Throws at the first operator without a login; the message ends in the form to use, with that
  // operator's number after "=".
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
    RequireReadable(location);
    const PostgresOpening read = ReadOpening(opening);
    return PostgresStore::Open(location, opening.askPassword, read.lists, read.listenTarget);
  }

  std::unique_ptr<StoreAdministration> Initialize(const std::string& location,
                                                  const StoreOpening& opening) const override {
    RequireReadable(location);
    return PostgresAdministration::Initialize(location, opening.askPassword);
  }

  std::unique_ptr<StoreAdministration> OpenAdministration(
      const std::string& location, const StoreOpening& opening) const override {
    RequireReadable(location);
    return PostgresAdministration::Open(location, opening.askPassword);
  }
};

}  // namespace

const StoreKind& PostgresStoreKind() {
  // Built on the first call and kept until the program ends, so the reference stays valid.
  static const PostgresKind kind;
  return kind;
}

}  // namespace server
