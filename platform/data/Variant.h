#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/data/DataExport.h"

namespace vcl {

class DataPacket;
using DataPacketPtr = std::shared_ptr<const DataPacket>;

// The value a host request hands back or takes: unassigned, text, integer,
// floating point, boolean, data packet, or a one-dimensional array of variants.
class PLATFORM_DATA_EXPORT Variant {
 public:
  enum class Kind { Unassigned, Text, Integer, Float, Boolean, Packet, Array };

  Variant() = default;
  Variant(std::string text);      // NOLINT(google-explicit-constructor): variants convert freely
  Variant(const char* text);      // NOLINT(google-explicit-constructor)
  Variant(std::int64_t value);    // NOLINT(google-explicit-constructor)
  Variant(int value);             // NOLINT(google-explicit-constructor)
  Variant(double value);          // NOLINT(google-explicit-constructor)
  Variant(bool value);            // NOLINT(google-explicit-constructor)
  Variant(DataPacketPtr packet);  // NOLINT(google-explicit-constructor)

  // A one-dimensional array with indices 0 .. size-1.
  static Variant Array(std::vector<Variant> elements);

  Kind kind() const;
  bool IsUnassigned() const { return kind() == Kind::Unassigned; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsPacket() const { return kind() == Kind::Packet; }

  // Each accessor throws EVariantError naming the kind held when it differs.
  const std::string& AsText() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  const DataPacketPtr& AsPacket() const;
  const std::vector<Variant>& Elements() const;

  // Array element; throws EVariantError when this is no array or the index is out of bounds.
  const Variant& At(std::size_t index) const;
  std::size_t ArrayLength() const;

  static const char* KindName(Kind kind);

 private:
  using Array_t = std::shared_ptr<const std::vector<Variant>>;
  std::variant<std::monostate, std::string, std::int64_t, double, bool, DataPacketPtr, Array_t>
      value_;
};

}  // namespace vcl
