#pragma once

#include <string_view>

#include "platform/data/DataExport.h"

namespace vcl {

// Names of columns and fields compare ignoring ASCII case; other bytes
// (UTF-8 included) must match exactly.
PLATFORM_DATA_EXPORT bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace vcl
