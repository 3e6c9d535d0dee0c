#pragma once

#include <string_view>

namespace vcl {

// Names of columns and fields compare ignoring ASCII case; other bytes
// (UTF-8 included) must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace vcl
