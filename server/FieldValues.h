#pragma once

#include <cstdint>
#include <string_view>

#include "platform/data/DateTime.h"

namespace server {

// Readers for the single values of a request. Each throws RequestError with
// a message that names the value (`what`) and quotes what was sent.

// "1" is on, "0" off; nothing else is accepted.
bool ParseSwitch(std::string_view what, std::string_view value);

// A date with an optional time, in the process-wide short-date setting the
// module writes with.
vcl::TDateTime ParseDateTime(std::string_view what, std::string_view value);

// An entry id as the module writes it: a whole number in plain digits.
std::int64_t ParseEntryId(std::string_view value);

// A worker number inside a request must be the one of the session sending it.
void RequireSessionWorker(std::string_view value, std::string_view sessionWorker);

}  // namespace server
