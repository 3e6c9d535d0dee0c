#pragma once

#include <cstdint>
#include <string_view>

#include "server/ListedVersions.h"
#include "server/store/Store.h"

namespace server {

// The version of entry `id` as the session listed it; refuses (RequestError)
// an entry the session's current list does not hold.
std::int64_t RequireListed(ListedVersions& listed, std::int64_t id);

// Throws RequestError for every outcome but Applied: a missing entry by id,
// a change by someone else naming who and when, telling the operator to
// query again; an entry another session holds, naming it, telling the
// operator to try again shortly.
void RequireApplied(const ChangeOutcome& outcome, std::int64_t id);

// Throws RequestError for every undo that did not restore its entry: the
// operator is told why, and that the administrator can still restore it.
void RequireUndone(const UndoOutcome& outcome, std::int64_t id);

}  // namespace server
