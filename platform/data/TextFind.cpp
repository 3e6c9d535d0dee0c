#include "platform/data/TextFind.h"

#include <cstring>
#include <memory>

namespace vcl {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TTextFinder::TTextFinder(std::string_view text) {
  folded_.reserve(text.size());
  for (const char c : text) {
    folded_.push_back(Lower(c));
    letters_ = letters_ || IsLetter(c);
  }
}

std::size_t TTextFinder::Find(std::string_view within, std::size_t from) const {
  const std::size_t length = folded_.size();
  if (from > within.size() || within.size() - from < length) return std::string_view::npos;
  if (length == 0) return from;
  const char* begin = within.data();
  const char* end = begin + within.size();
  if (!letters_) {
    // By memchr for the last byte, then the bytes before it: in Chinese the
    // last byte of a character (and a digit) is far rarer than the first.
    const char lastByte = folded_.back();
    const char* prefix = folded_.data();
    for (const char* at = begin + from + length - 1; at < end;) {
      const auto* hit =
          static_cast<const char*>(std::memchr(at, lastByte, static_cast<std::size_t>(end - at)));
      if (hit == nullptr) return std::string_view::npos;
      const char* start = hit - (length - 1);
      if (std::memcmp(start, prefix, length - 1) == 0) {
        return static_cast<std::size_t>(start - begin);
      }
      at = hit + 1;
    }
    return std::string_view::npos;
  }
  // The first byte in either case by memchr (each case's next place kept
  // until passed), then the rest folded.
  const char first = folded_[0];
  const char other = IsLetter(first) ? static_cast<char>(first - 'a' + 'A') : first;
  const char* last = end - length;  // the last place the text can begin
  const auto next = [last](const char* at, char c) -> const char* {
    if (at > last) return nullptr;
    return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(last - at) + 1));
  };
  const char* lower = next(begin + from, first);
  const char* upper = other == first ? nullptr : next(begin + from, other);
  while (lower != nullptr || upper != nullptr) {
    const bool takeLower = upper == nullptr || (lower != nullptr && lower < upper);
    const char* candidate = takeLower ? lower : upper;
    std::size_t i = 1;
    while (i < length && Lower(candidate[i]) == folded_[i]) ++i;
    if (i == length) return static_cast<std::size_t>(candidate - begin);
    if (takeLower) {
      lower = next(candidate + 1, first);
    } else {
      upper = next(candidate + 1, other);
    }
  }
  return std::string_view::npos;
}

bool TTextFinder::Extends(const TTextFinder& other) const {
  return folded_.find(other.folded_) != std::string::npos;
}

TRowFilter ContainsFilter(std::vector<std::size_t> fieldIndexes, std::string_view text) {
  if (text.empty()) return nullptr;
  auto finder = std::make_shared<const TTextFinder>(text);
  return [finder, fields = std::move(fieldIndexes)](const TRowValues& row) {
    for (const std::size_t field : fields) {
      if (finder->In(row.Text(field))) return true;
    }
    return false;
  };
}

}  // namespace vcl
