#pragma once

#include <span>
#include <string>
#include <string_view>

namespace server::postgres {

// A psql variable, as `psql -v name=value` sets it.
struct SqlVariable {
  std::string name;
  std::string value;
};

// The text psql sends for `sql` with the given variables (names of letters,
// digits and "_", a letter or "_" first): `:name` becomes the
// value as it is, `:'name'` the value as a quoted literal and `:"name"` as a
// quoted identifier. As in psql, nothing is replaced inside a quoted literal
// or identifier, a dollar-quoted body or a comment, and `::` is a cast.
// Throws std::invalid_argument for a variable the list does not hold (psql
// would send the text unreplaced and fail on it) and for a literal, quoted
// identifier, body or comment that does not end.
std::string Substitute(std::string_view sql, std::span<const SqlVariable> variables);

}  // namespace server::postgres
