#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// The longest values the server takes, in characters. A message and a reply
// hold at most 500, as the module's list declares them; a whole parameter
// text is refused above 8 KiB, before it is split.
inline constexpr std::size_t kMaxReplyChars = 500;
inline constexpr std::size_t kMaxRegionChars = 4;
inline constexpr std::size_t kMaxCallerNoChars = 20;
inline constexpr std::size_t kMaxStaffNoChars = 10;
inline constexpr std::size_t kMaxParameterBytes = 8192;

// The value in quotes for a refusal: at most its first 32 characters, then
// "…"; bytes that are not UTF-8 and control characters are shown as \xNN.
std::string Quoted(std::string_view value);

// Refuses (RequestError naming `what`) a value that is not UTF-8, holds a NUL
// character, or is longer than `maxChars` characters.
void RequireText(std::string_view what, std::string_view value, std::size_t maxChars);

// Refuses a whole parameter text longer than kMaxParameterBytes.
void RequireParameterSize(std::string_view flag, std::string_view parameters);

}  // namespace server
