#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The values of a request's parameter text, split on "~". Empty fields are
// kept: "" is one empty value, "a~" two values.
std::vector<std::string> SplitParameters(std::string_view text);

// Throws RequestError unless the request carries exactly `count` values.
void RequireFieldCount(std::string_view flag, const std::vector<std::string>& fields,
                       std::size_t count);

}  // namespace server
