#pragma once

#include <string>

#include "server/sqlite/Statement.h"
#include "server/store/Store.h"

namespace server {

// The conditions of a list's fixed filters (time, phone, home region) on
// the entry aliased `u`, which no change of the entry alters: put together
// from fixed pieces, each value a bound parameter that BindFixedFilters
// gives.
std::string FixedFilterConditions(const EntryFilter& filter);
void BindFixedFilters(Statement& statement, const EntryFilter& filter);

}  // namespace server
