#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "server/ValueLimits.h"
#include "server/postgres/SqlVariables.h"

// The tunables of the PostgreSQL schema that the program defines nowhere
// else. The schema's SQL files take every tunable as a psql variable, these
// and the program's own (SchemaVariables lists each with where it comes
// from), so that the SQL repeats none of them.
namespace server::postgres {

// How long a change function (a reply, a delete, a claim, …) waits for a
// lock before it gives up, set on the function.
inline constexpr std::chrono::seconds kChangeLockTimeout{3};
// How long settle_request waits for the change it asks about to end.
inline constexpr std::chrono::seconds kSettleLockTimeout{10};
// A new store's changes_per_minute: the most changes one operator makes in a
// minute before the next is refused (the administrator may change it).
inline constexpr int kDefaultChangesPerMinute = 60;
// A new store's claims_per_minute: the most claim operations (a claim, its
// renewal, its end) one operator makes in a minute. A dialog renews its
// claim every protocol::kClaimRenewSeconds, so one open dialog makes 6 a
// minute, and opening and closing one makes two more; 120 leaves room for
// an operator who opens a dialog every second, and bounds what an operator
// calling the functions by hand adds to every list's questions.
inline constexpr int kDefaultClaimsPerMinute = 120;
// The most claims one operator holds at a time, over all their sessions:
// one dialog per seat (an operator replies to one entry at a time), a
// second seat of the same worker, and the claim of a seat that stopped
// while it lapses (protocol::kClaimSeconds).
inline constexpr int kMaxOpenClaims = 3;
// The most values a work order carries.
inline constexpr std::size_t kMaxWorkOrderValues = 5;
// The longest category and urgency of a work order, and how much of a value
// a refusal quotes: the feedback server's own limits (server/ValueLimits.h).
using server::kMaxWorkOrderFieldChars;
using server::kQuotedChars;
// A session left idle inside a transaction is ended after this long (set on
// a new store's database where the administrator owns it).
inline constexpr std::chrono::minutes kIdleInTransactionTimeout{1};

// Every psql variable the schema's SQL files take, with this build's
// values; the last one, functions_digest, is a digest of functions.sql and
// the values of all the others, which tells whose functions a store holds.
std::span<const SqlVariable> SchemaVariables();

// This build's functions_digest.
const std::string& FunctionsDigest();

}  // namespace server::postgres
