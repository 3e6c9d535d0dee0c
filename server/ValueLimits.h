#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/ListShape.h"

namespace server {

// The longest values the server takes, in characters: as long as the feedback
// list's columns that show them (a reply 500, as the module's list declares
// it). A whole parameter text is refused above 8 KiB, before it is split.
inline constexpr std::size_t kMaxReplyChars = protocol::MaxChars(protocol::feedback_list::kAnsw);
inline constexpr std::size_t kMaxRegionChars = protocol::MaxChars(protocol::feedback_list::kCityId);
inline constexpr std::size_t kMaxCallerNoChars =
    protocol::MaxChars(protocol::feedback_list::kCallerNo);
inline constexpr std::size_t kMaxStaffNoChars =
    protocol::MaxChars(protocol::feedback_list::kStaffNo);
inline constexpr std::size_t kMaxParameterBytes = 8192;
// The longest category and urgency of a work order filled in the form.
inline constexpr std::size_t kMaxWorkOrderFieldChars = 10;
// How much of a value a refusal quotes, in characters.
inline constexpr std::size_t kQuotedChars = 32;

// The value in quotes for a refusal: at most its first kQuotedChars
// characters, then "…"; bytes that are not UTF-8 and control characters are
// shown as \xNN.
std::string Quoted(std::string_view value);

// Refuses (RequestError naming `what`) a value that is not UTF-8, holds a NUL
// character, or is longer than `maxChars` characters.
void RequireText(std::string_view what, std::string_view value, std::size_t maxChars);

// Refuses (RequestError naming `what`) a value holding the separator "~",
// as the reply's is refused, where the value travels in a parameter text
// again (a template's text becomes a reply): there it would shift the
// values after it.
void RequireNoSeparator(std::string_view what, std::string_view value);

// The refusal of one more of an operator's own templates, who keeps `kept`
// of them already (protocol::kMaxOwnTemplates or more): the same whether the
// handler or the store refuses it.
std::string OwnTemplatesFull(std::size_t kept);

// Refuses a whole parameter text longer than kMaxParameterBytes.
void RequireParameterSize(std::string_view flag, std::string_view parameters);

}  // namespace server
