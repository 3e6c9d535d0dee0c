#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataExport.h"

namespace vcl {

// Finds one text inside others, ASCII letters in either case alike; every
// other byte (Chinese in UTF-8 among them) as it is.
class PLATFORM_DATA_EXPORT TTextFinder {
 public:
  explicit TTextFinder(std::string_view text);
  const std::string& Text() const { return folded_; }
  bool Empty() const { return folded_.empty(); }
  // Where the text first lies in `within` at or after `from`; npos when not.
  std::size_t Find(std::string_view within, std::size_t from = 0) const;
  bool In(std::string_view within) const { return Find(within) != std::string_view::npos; }
  // Whether every text this finder finds holds `other`'s text too (the text
  // was typed on from it).
  bool Extends(const TTextFinder& other) const;

 private:
  std::string folded_;  // ASCII letters in lower case
  bool letters_ = false;
};

// A record-set filter: the rows in which one of the fields contains `text`.
// An empty text shows every row.
PLATFORM_DATA_EXPORT TRowFilter ContainsFilter(std::vector<std::size_t> fieldIndexes,
                                               std::string_view text);

}  // namespace vcl
