#pragma once

#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/store/StoreKind.h"

namespace server {

// The shared store of a call centre (PostgresStore): a connection URI
// ("postgresql://…", "postgres://…") or a key=value string libpq reads.
// Its operators log in as database roles of their own.
const StoreKind& PostgresStoreKind();

// Whether libpq reads `target` as a key=value connection string: at least
// one "keyword=value", every keyword one libpq knows.
bool IsPostgresKeywordString(const std::string& target);

// A connection string (URI or key=value) with its password taken out, as
// libpq reads it: `target` is the rest as a key=value string, which connects
// to the same server(s) as the same role with the same settings. Nothing
// when the string holds no password, or libpq cannot read it.
std::optional<TargetAndPassword> TakePassword(const std::string& connectionString);

// What every build knows of the kind, with libpq or without: its name, the
// prefixes of its targets, its options and their checks. The store comes
// with libpq (PostgresStoreKind); a build without it still reads the same
// command lines, and refuses every use of a store of this kind
// (server/store/NoPostgresKind.cpp, with kNotBuilt).
class PostgresKindBase : public StoreKind {
 public:
  static constexpr std::string_view kListDatabase = "list-database";
  static constexpr std::string_view kListMaxLag = "list-max-lag";
  static constexpr std::string_view kListenDatabase = "listen-database";
  // Not on the command line: tests and benchmarks give it (ListReplica).
  static constexpr std::string_view kListOwnChangeWait = "list-own-change-wait";
  static constexpr std::string_view kNotBuilt =
      "本程序未带 PostgreSQL 支持，不能使用 PostgreSQL 库；请改用带 PostgreSQL 支持的构建，"
      "或用 SQLite 文件（文件名含“=”时写成 sqlite:文件路径）";

  std::string_view Name() const override { return "PostgreSQL"; }
  std::string_view TargetSyntax() const override {
    return "a PostgreSQL connection URI (postgresql://...) or key=value string naming no file";
  }

  std::optional<std::string> PrefixedLocation(const std::string& target) const override {
    if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return target;
    return std::nullopt;
  }

  // In the order the help lists them.
  std::span<const StoreOption> Options() const override {
    static constexpr StoreOption kOptions[] = {
        {.name = kListDatabase,
         .valueName = "STORE",
         .help = "PostgreSQL: send list queries to this server (a streaming standby, or several "
                 "hosts with target_session_attrs=prefer-standby) while it has the operator's "
                 "own changes and is not too far behind; changes go to --database",
         .refusal = "--list-database 只用于 PostgreSQL 库：--database 和它都须是 PostgreSQL "
                    "的连接串",
         .namesStore = true,
         .sameKind = true},
        {.name = kListMaxLag,
         .valueName = "SECONDS",
         .help = "with --list-database: a standby further behind than this is not used for "
                 "lists (default: 5)",
         .refusal = kListMaxLagRefusal,
         .with = kListDatabase},
        {.name = kListenDatabase,
         .valueName = "STORE",
         .help = "PostgreSQL: listen for the store's changes on this server (its address, as a "
                 "URI or key=value; the login stays --database's) where --database goes through "
                 "a pooler in transaction mode, which does not keep a LISTEN",
         .refusal = "--listen-database 只用于 PostgreSQL 库：--database 须是 PostgreSQL 的连接串",
         .namesStore = true},
        {.name = kListOwnChangeWait,
         .valueName = "MILLISECONDS",
         .help = "with list-database: how long a list waits for the standby to apply the "
                 "operator's own last change before it is read from the primary (default: 2000)",
         .refusal = kListOwnChangeWaitRefusal,
         .with = kListDatabase,
         .offered = false},
    };
    return kOptions;
  }

  std::string CheckSettings(const StoreSettings& settings) const override {
    const bool listed = settings.contains(kListDatabase);
    if (const auto lag = settings.find(kListMaxLag);
        lag != settings.end() && (!ListMaxLagSeconds(lag->second) || !listed)) {
      return std::string(kListMaxLagRefusal);
    }
    if (const auto wait = settings.find(kListOwnChangeWait);
        wait != settings.end() && (!WholeNumber(wait->second) || !listed)) {
      return std::string(kListOwnChangeWaitRefusal);
    }
    return {};
  }

  // The seconds of a --list-max-lag value: a whole number, not below 0,
  // blanks around it allowed; nothing for any other text.
  static std::optional<int> ListMaxLagSeconds(std::string_view text) { return WholeNumber(text); }
  // The milliseconds of a list-own-change-wait value, read as the lag is.
  static std::optional<int> ListOwnChangeWaitMilliseconds(std::string_view text) {
    return WholeNumber(text);
  }

 private:
  static constexpr std::string_view kListMaxLagRefusal =
      "--list-max-lag 须是不小于 0 的秒数，并与 --list-database 同用";
  static constexpr std::string_view kListOwnChangeWaitRefusal =
      "list-own-change-wait 须是不小于 0 的毫秒数，并与 list-database 同用";

  // A whole number, not below 0, blanks around it allowed; nothing for any
  // other text.
  static std::optional<int> WholeNumber(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0) {
      return std::nullopt;
    }
    return number;
  }
};

// Where an operator's list queries may go instead of where changes go: a
// standby of the store's server, streaming from it.
struct ListReplica {
  std::string target;  // empty: lists go where changes go
  // A standby further behind than this (by the time since the last change
  // it applied, while it has received more) is not used for a list.
  std::chrono::milliseconds maxLag{std::chrono::seconds(5)};
  // How long a list waits for the standby to apply the operator's own last
  // change before it is read from the primary instead.
  std::chrono::milliseconds ownChangeWait{std::chrono::seconds(2)};
};

// What a PostgreSQL store is opened with, read from the settings of
// `opening` (the kind's options by name), the defaults where none is given:
// where list queries go (ListReplica), and where the connection that
// listens for the store's changes goes when not where changes go (a pooler
// in transaction mode does not keep a LISTEN): its settings replace the
// store's, whose login it keeps unless it names one. Empty: the same target.
struct PostgresOpening {
  ListReplica lists;
  std::string listenTarget;
};
PostgresOpening ReadOpening(const StoreOpening& opening);

}  // namespace server
