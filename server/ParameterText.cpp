/*
 * Cuts a request's parameter text into fields and checks how many there are.
 */
#include "server/ParameterText.h"

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"

namespace server {

std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(protocol::kSeparator, start);
    if (end == std::string_view::npos) {
      // The text after the last separator is a field too, even when empty, so the result has at
      // least one element.
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Handlers index the fields by constant position, so this has to run before the first access.
void RequireFieldCount(std::string_view flag, const std::vector<std::string>& fields,
                       std::size_t count) {
  if (fields.size() == count) return;
  std::string message(flag);
  message += " 应有 " + std::to_string(count) + " 个参数，实际收到 " +
             std::to_string(fields.size()) + " 个";
  throw RequestError(message);
}

}  // namespace server
