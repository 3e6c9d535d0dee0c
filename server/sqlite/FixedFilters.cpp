/*
 * Turns an entry filter into SQL conditions and matching bound values. Both functions test the
 * same optional fields, so a statement must be built and bound with the same filter, or names and
 * values disagree.
 */
#include "server/sqlite/FixedFilters.h"

#include "server/store/StoreTime.h"

namespace server {

std::string FixedFilterConditions(const EntryFilter& filter) {
  std::string conditions = "u.logdate BETWEEN :begin AND :end";
  if (filter.phone) conditions += " AND u.callerno = :phone";
  if (filter.homeCity) conditions += " AND u.home_cityid = :homecity";
  return conditions;
}

void BindFixedFilters(Statement& statement, const EntryFilter& filter) {
  statement.Bind(":begin", ToStoreSeconds(filter.begin)).Bind(":end", ToStoreSeconds(filter.end));
  if (filter.phone) statement.Bind(":phone", *filter.phone);
  if (filter.homeCity) statement.Bind(":homecity", *filter.homeCity);
}

}  // namespace server
