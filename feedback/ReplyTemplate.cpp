/*
 * Builds the reply text and the request parameters for templates. FillTemplate works on the text
 * alone, while the two parameter functions put their values into arrays by protocol index and hand
 * these with the matching name tables to JoinRequest.
 */
#include "feedback/ReplyTemplate.h"

#include <array>
#include <utility>

#include "feedback/ParameterText.h"
#include "protocol/ReplyTemplates.h"

namespace feedback {

std::string FillTemplate(std::string_view text, const TemplateFills& fills) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> placeholders = {{
      {protocol::kNicknamePlaceholder, fills.nickname},
      {protocol::kWorkerNoPlaceholder, fills.workerNo},
      {protocol::kWorkerNamePlaceholder, fills.workerName},
  }};
  std::string filled;
  filled.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool replaced = false;
    for (const auto& [placeholder, value] : placeholders) {
      // Tests for a placeholder at the current position only, and on a match jumps past it in the
      // source text. The value goes straight to the output, so a nickname that itself contains a
      // placeholder is not filled again.
      if (text.substr(pos).starts_with(placeholder)) {
        filled += value;
        pos += placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) filled += text[pos++];
  }
  return filled;
}

std::string TemplateQueryParameters(std::string_view workerNo) {
  std::array<std::string, protocol::kTemplateQueryValueCount> values;
  values[protocol::kTemplateQueryWorkerNo] = workerNo;
  return JoinRequest(protocol::kTemplateQueryValueNames, values);
}

std::string TemplateSaveParameters(std::string_view title, std::string_view text,
                                   std::string_view workerNo) {
  std::array<std::string, protocol::kTemplateSaveValueCount> values;
  values[protocol::kTemplateTitle] = title;
  values[protocol::kTemplateText] = text;
  values[protocol::kTemplateSaveWorkerNo] = workerNo;
  return JoinRequest(protocol::kTemplateSaveValueNames, values);
}

}  // namespace feedback
