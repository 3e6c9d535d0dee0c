/*
 * Joins request values into one "~"-separated text and words the refusals the operator reads. Both
 * joins go through Append, which checks a value before adding it, so a refused value ends the join
 * by exception and no partial text is returned.
 */
#include "feedback/ParameterText.h"

#include <cassert>

#include "platform/data/Errors.h"
#include "protocol/RequestProtocol.h"

namespace feedback {

std::string SeparatorRefusal(std::string_view name) {
  std::string message = "“";
  message += name;
  message += "”中不能含有字符“~”，请修改后再试。";
  return message;
}

std::string InvalidCharacterRefusal(std::string_view name) {
  std::string message = "“";
  message += name;
  message += "”中含有无法识别的字符（可能是粘贴的内容不完整），请删除后再试。";
  return message;
}

bool ContainsSeparator(std::string_view value) {
  return value.find(protocol::kSeparator) != std::string_view::npos;
}

namespace {

void Append(std::string& text, bool first, std::string_view name, std::string_view value) {
  if (ContainsSeparator(value)) {
    throw vcl::EConvertError(SeparatorRefusal(name));
  }
  // Decided by position, not by whether the text is still empty: an empty first value keeps its
  // place, so "" and "a" give "~a".
  if (!first) {
    text += protocol::kSeparator;
  }
  text += value;
}

}  // namespace

std::string JoinParameters(std::initializer_list<NamedValue> values) {
  std::string text;
  bool first = true;
  for (const NamedValue& v : values) {
    Append(text, first, v.name, v.value);
    first = false;
  }
  return text;
}

std::string JoinRequest(std::span<const std::string_view> names,
                        std::span<const std::string> values) {
  // Each value is paired with its name by index, so both spans must have the same length.
  assert(names.size() == values.size());
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    Append(text, i == 0, names[i], values[i]);
  }
  return text;
}

}  // namespace feedback
