#pragma once

#include <string_view>

namespace server {

// Refuses (RequestError) a template's title or text that is empty (blanks
// only), not UTF-8, longer than the template list declares, or holds the
// separator "~", as a reply is refused: its text goes into a reply.
void RequireTemplate(std::string_view title, std::string_view text);

}  // namespace server
