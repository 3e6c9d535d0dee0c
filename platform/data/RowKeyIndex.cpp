#include "platform/data/RowKeyIndex.h"

#include <bit>
#include <functional>
#include <string_view>

namespace vcl {

namespace {

// The finaliser of SplitMix64: every input bit reaches the low bits the
// index takes its slot from.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::uint64_t HashCell(const CellView& value) {
  struct Hash {
    std::uint64_t operator()(std::monostate) const { return Mix(0x6E756C6CULL); }
    std::uint64_t operator()(std::string_view text) const {
      return Mix(std::hash<std::string_view>{}(text));
    }
    std::uint64_t operator()(double number) const {
      return Mix(std::bit_cast<std::uint64_t>(number == 0 ? 0.0 : number) ^ 1);
    }
    std::uint64_t operator()(std::int64_t number) const {
      return Mix(static_cast<std::uint64_t>(number) ^ 2);
    }
    std::uint64_t operator()(bool flag) const { return Mix(flag ? 3 : 4); }
  };
  return std::visit(Hash{}, value);
}

}  // namespace vcl
