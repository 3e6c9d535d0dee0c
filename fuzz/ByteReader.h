#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace fuzzing {

// Reads a fuzzer's input front to back. Reads past the end give zeros and
// empty texts, so every input, however short, is a whole run.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool Empty() const { return position_ >= data_.size(); }

  std::uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }

  // A text of up to 255 bytes: a length byte, then the bytes.
  std::string ShortText() { return Bytes(Byte()); }

  // The bytes up to the next `separator` (which is skipped), or to the end.
  std::string Until(char separator) {
    const std::string_view rest(reinterpret_cast<const char*>(data_.data()) + position_,
                                Empty() ? 0 : data_.size() - position_);
    const std::size_t end = rest.find(separator);
    const std::size_t length = end == std::string_view::npos ? rest.size() : end;
    position_ += length + (end == std::string_view::npos ? 0 : 1);
    return std::string(rest.substr(0, length));
  }

  // Eight bytes as a double: any bit pattern, NaN and infinities included.
  double Number() {
    const std::uint64_t bits = Number64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::int64_t Integer() { return static_cast<std::int64_t>(Number64()); }

 private:
  std::uint64_t Number64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    return bits;
  }

  std::string Bytes(std::size_t count) {
    const std::size_t available = Empty() ? 0 : data_.size() - position_;
    const std::size_t taken = count < available ? count : available;
    std::string text(reinterpret_cast<const char*>(data_.data()) + position_, taken);
    position_ += taken;
    return text;
  }

  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace fuzzing
