/*
 * Fills reply templates, takes their titles apart or proposes new ones, and builds the parameter
 * text of the template requests. The functions share no state: each reads string views and returns
 * strings of its own. Texts are UTF-8 and walked by byte position, so the title proposal groups
 * bytes into characters before it counts or cuts.
 */
#include "feedback/ReplyTemplate.h"

#include <array>
#include <utility>

#include "feedback/ParameterText.h"
#include "protocol/ReplyTemplates.h"

namespace feedback {

// Goes through the text once, from left to right. `pos` only ever moves over template text, so a
// nickname that itself reads "{工号}" comes out as those characters and is not filled in turn.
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
      if (text.substr(pos).starts_with(placeholder)) {
        filled += value;
        pos += placeholder.size();
        replaced = true;
        break;
      }
    }
    // A brace that starts no placeholder is copied like any other byte, and the scan goes on right
    // behind it.
    if (!replaced) filled += text[pos++];
  }
  return filled;
}

// Splits at the first mark only: "A::B::C" gives category "A" and name "B::C". With a blank side,
// as in "::B", the whole title is returned as the name, untrimmed.
TemplateTitle SplitTemplateTitle(std::string_view title) {
  const auto trimmed = [](std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
  };
  const std::size_t mark = title.find(kTemplateCategoryMark);
  if (mark != std::string_view::npos) {
    TemplateTitle split{trimmed(title.substr(0, mark)),
                        trimmed(title.substr(mark + kTemplateCategoryMark.size()))};
    if (!split.category.empty() && !split.name.empty()) return split;
  }
  return {{}, std::string(title)};
}

namespace {

// Where a clause ends: the reply's first one names it well enough.
constexpr std::array<std::string_view, 12> kClauseEnds = {"，", "。", "！", "？", "；", "：",
                                                          ",",  ".",  "!",  "?",  ";",  "\n"};

// In UTF-8 every byte of a character after its first has the bit pattern 10xxxxxx.
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string ProposedTemplateTitle(std::string_view text, std::size_t maxChars) {
  std::string title;
  std::size_t chars = 0;
  bool space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // A line break before any text is skipped like a space; a later one reaches the clause ends
    // and closes the title.
    if (byte == ' ' || byte == '\t' || byte == '\r' || (byte == '\n' && title.empty())) {
      space = !title.empty();
      ++pos;
      continue;
    }
    bool ends = false;
    for (std::string_view end : kClauseEnds) ends = ends || text.substr(pos).starts_with(end);
    // Punctuation before any text ends nothing and is kept: "！您好，谢谢" gives "！您好".
    if (ends && !title.empty()) break;
    std::size_t next = pos + 1;
    while (next < text.size() && IsContinuationByte(text[next])) ++next;
    // A pending space is counted together with the character after it, so the title never ends in
    // one: "ab cd" with `maxChars` 3 gives "ab", as 2 + 1 + 1 is over 3.
    if (chars + (space ? 1 : 0) + 1 > maxChars) break;
    if (space) {
      title += ' ';
      ++chars;
      space = false;
    }
    title.append(text.substr(pos, next - pos));
    ++chars;
    pos = next;
  }
  return title;
}

std::string TemplateQueryParameters(std::string_view workerNo) {
  // Values are placed by index and paired with the names by position; those not set here go out as
  // empty strings.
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
