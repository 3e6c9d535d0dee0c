/*
 * Checks the text values of requests against their limits and words the refusals. SequenceAt
 * decodes one UTF-8 character at a time, and both Quoted and RequireText walk a value with it, so
 * they agree on what one character is. Where it finds no valid sequence, RequireText throws, while
 * Quoted escapes the byte and goes on, which lets a refusal quote the very value that was
 * malformed. The separator and parameter size checks work on the bytes without decoding them.
 */
#include "server/ValueLimits.h"

#include <cstdio>
#include <optional>

#include "protocol/ReplyTemplates.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"

namespace server {

namespace {

// The length of the UTF-8 sequence at `pos`, or nothing when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<std::size_t> SequenceAt(std::string_view text, std::size_t pos) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass as ASCII
  // below. The caller must keep `pos` inside the text.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  // Must precede the loop, which reads the following bytes unchecked.
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: C3 A9 starts with code 3 and gives 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // `min` is the smallest code that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
  // refused as overlong.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return length;
}

}  // namespace

std::string Quoted(std::string_view value) {
  std::string text = "“";
  std::size_t pos = 0;
  // An escaped byte counts as one character here, although it prints as four.
  for (std::size_t chars = 0; pos < value.size() && chars < kQuotedChars; ++chars) {
    const std::optional<std::size_t> length = SequenceAt(value, pos);
    const auto lead = static_cast<unsigned char>(value[pos]);
    if (!length || lead < 0x20 || lead == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
      text += escaped;
      // Moves on by a single byte, so valid text right after a bad one is still shown as it is.
      ++pos;
    } else {
      text.append(value.substr(pos, *length));
      pos += *length;
    }
  }
  // The loop stops short of the end only at the character limit, so a value of exactly
  // kQuotedChars characters gets no ellipsis.
  if (pos < value.size()) text += "…";
  text += "”";
  return text;
}

void RequireText(std::string_view what, std::string_view value, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < value.size(); ++chars) {
    const std::optional<std::size_t> length = SequenceAt(value, pos);
    if (!length) {
      throw RequestError(std::string(what) + Quoted(value) + "含有无效的字符编码，请修改后再试");
    }
    if (value[pos] == '\0') {
      throw RequestError(std::string(what) + Quoted(value) + "含有空字符，请修改后再试");
    }
    pos += *length;
  }
  // Compared after the whole walk, so the message can give the full length. Characters are
  // counted, not bytes: a Chinese character of three bytes counts once.
  if (chars > maxChars) {
    throw RequestError(std::string(what) + Quoted(value) + "过长（" + std::to_string(chars) +
                       " 个字符），最多 " + std::to_string(maxChars) + " 个字符");
  }
}

void RequireNoSeparator(std::string_view what, std::string_view value) {
  if (value.find(protocol::kSeparator) == std::string_view::npos) return;
  throw RequestError(std::string(what) + Quoted(value) + "含有分隔符“" + protocol::kSeparator +
                     "”，请修改后再试");
}

std::string OwnTemplatesFull(std::size_t kept) {
  return "自己的常用回复已有 " + std::to_string(kept) + " 条，最多 " +
         std::to_string(protocol::kMaxOwnTemplates) + " 条，请先删除不用的再保存";
}

void RequireParameterSize(std::string_view flag, std::string_view parameters) {
  // Measured in bytes: 8192 still passes, 8193 is refused.
  if (parameters.size() <= kMaxParameterBytes) return;
  throw RequestError(std::string(flag) + " 的参数过长（" + std::to_string(parameters.size()) +
                     " 字节），最多 " + std::to_string(kMaxParameterBytes) + " 字节");
}

}  // namespace server
