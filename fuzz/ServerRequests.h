#pragma once

#include <cstdint>
#include <span>

namespace fuzzing {

// Runs a sequence of requests through one operator's feedback server over a
// fresh in-memory SQLite store holding the demo data of 2024-06-15.
//
// The input is records separated by 0x1E. A record is an operation letter
// ('O' OpenByServerFlag, 'U' UpdateByServerFlag, 'S' SPShouLi; any other
// byte picks one by its value), then the flag up to 0x1F (for 'S' the system,
// then the request code up to the next 0x1F), then the parameter text.
//
// Each request must be answered or refused with one of the server's own
// errors, whose message is UTF-8 without NUL and short; a query answers a
// packet of UTF-8 texts, a profile lookup an array with a packet at 3; an
// accepted reply is stored exactly as sent. Throws Finding otherwise, and
// lets any other exception through.
void RunServerRequests(std::span<const std::uint8_t> input);

}  // namespace fuzzing
