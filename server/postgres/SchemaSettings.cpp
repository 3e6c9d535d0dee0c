/*
 * Turns the program's constants into the texts the schema's SQL files take as psql variables.
 * Variables() builds the list, then hashes the functions script and each name and value into a
 * digest that it appends as the last entry. SchemaVariables() builds this once, on its first call,
 * and FunctionsDigest() reads the last entry of that same list.
 */
#include "server/postgres/SchemaSettings.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/LiveProtocol.h"
#include "protocol/ReplyTemplates.h"
#include "server/ValueLimits.h"
#include "server/postgres/PostgresSchema.h"
#include "server/postgres/PostgresStore.h"
#include "server/postgres/SchemaScripts.h"
#include "server/store/Store.h"

namespace server::postgres {

namespace {

using namespace std::chrono_literals;

// The cast to minutes in Variables() drops a remainder: a window of 90 s would reach the database
// as 1.
static_assert(kDefaultUndoDeleteWindow % 1min == 0s, "the store keeps the undo window in minutes");

// For plain numbers: a duration in a unit without an overload of its own below lands here and does
// not compile, rather than losing its unit.
template <typename Number>
std::string Text(Number number) {
  return std::to_string(number);
}

// A duration as PostgreSQL reads a setting's value.
std::string Text(std::chrono::seconds duration) { return Text(duration.count()) + "s"; }
std::string Text(std::chrono::minutes duration) { return Text(duration.count()) + "min"; }

// FNV-1a: a digest that is the same in every build of the same text.
std::uint64_t Digest(std::uint64_t digest, std::string_view text) {
  for (const char c : text) {
    // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits.
    digest ^= static_cast<unsigned char>(c);
    digest *= 0x100000001b3u;
  }
  return digest;
}

std::vector<SqlVariable> Variables() {
  std::vector<SqlVariable> variables = {
      {"schema_version", Text(kSchemaVersion)},
      // protocol/LiveProtocol.h
      {"claim_seconds", Text(protocol::kClaimSeconds)},
      {"announce_pace_ms", Text(protocol::kAnnouncePaceMs)},
      // server/ValueLimits.h, protocol/ReplyTemplates.h and SchemaSettings.h
      {"max_reply_chars", Text(kMaxReplyChars)},
      {"max_region_chars", Text(kMaxRegionChars)},
      {"max_callerno_chars", Text(kMaxCallerNoChars)},
      {"max_work_order_field_chars", Text(kMaxWorkOrderFieldChars)},
      {"max_template_title_chars",
       Text(protocol::template_list::MaxChars(protocol::template_list::kTitle))},
      {"max_template_text_chars",
       Text(protocol::template_list::MaxChars(protocol::template_list::kText))},
      {"max_work_order_values", Text(kMaxWorkOrderValues)},
      {"quoted_chars", Text(kQuotedChars)},
      {"max_own_templates", Text(protocol::kMaxOwnTemplates)},
      // SchemaSettings.h
      {"change_lock_timeout", Text(kChangeLockTimeout)},
      {"settle_lock_timeout", Text(kSettleLockTimeout)},
      {"changes_per_minute", Text(kDefaultChangesPerMinute)},
      {"claims_per_minute", Text(kDefaultClaimsPerMinute)},
      {"max_open_claims", Text(kMaxOpenClaims)},
      {"idle_in_transaction_timeout", Text(kIdleInTransactionTimeout)},
      // server/store/Store.h, server/postgres/PostgresStore.h
      {"undo_delete_minutes",
       Text(std::chrono::duration_cast<std::chrono::minutes>(kDefaultUndoDeleteWindow).count())},
      {"connection_limit", Text(PostgresAdministration::kDefaultConnectionLimit)},
  };
  std::uint64_t digest = Digest(0xcbf29ce484222325u, sql::kFunctions.text);
  for (const SqlVariable& variable : variables) {
    // Hashed in list order, so moving or renaming an entry changes the digest although no value
    // changed.
    digest = Digest(digest, variable.name + "=" + variable.value + "\n");
  }
  // 16 hex digits, padded with leading zeros, and the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, digest);
  // Added after the loop, so the digest does not cover itself, and last, where FunctionsDigest()
  // looks.
  variables.push_back({"functions_digest", hex});
  return variables;
}

}  // namespace

std::span<const SqlVariable> SchemaVariables() {
  static const std::vector<SqlVariable> variables = Variables();
  return variables;
}

const std::string& FunctionsDigest() { return SchemaVariables().back().value; }

}  // namespace server::postgres
