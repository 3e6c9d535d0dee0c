/*
 * Implements a tagged value over std::variant, whose active alternative doubles as the kind. The
 * constructors choose the alternative, and the typed accessors go through Get, which returns a
 * reference to the held value or throws with both kinds named. Nothing is converted on reading, so
 * an Integer cannot be read with AsFloat. Arrays sit behind a shared pointer to a const vector,
 * and At and ArrayLength reach them through Elements.
 */
#include "platform/data/Variant.h"

#include <utility>

#include "platform/data/Errors.h"

namespace vcl {
namespace {

[[noreturn]] void ThrowWrongKind(Variant::Kind wanted, Variant::Kind held) {
  std::string message = "变体类型不符：需要 ";
  message += Variant::KindName(wanted);
  message += "，实际为 ";
  message += Variant::KindName(held);
  throw EVariantError(message);
}

// `value` is deduced because the type of value_ is not spelled out outside the class.
template <typename T>
const T& Get(const Variant& variant, const auto& value, Variant::Kind wanted) {
  if (const T* held = std::get_if<T>(&value)) return *held;
  ThrowWrongKind(wanted, variant.kind());
}

}  // namespace

Variant::Variant(std::string text) : value_(std::move(text)) {}
// A null pointer becomes empty text, which is Kind::Text and not Unassigned.
Variant::Variant(const char* text) : value_(std::string(text != nullptr ? text : "")) {}
Variant::Variant(std::int64_t value) : value_(value) {}
// Without this overload an int argument would be ambiguous between the std::int64_t, double and
// bool constructors.
Variant::Variant(int value) : value_(static_cast<std::int64_t>(value)) {}
Variant::Variant(double value) : value_(value) {}
Variant::Variant(bool value) : value_(value) {}
// A null packet is no value at all, so it reads as unassigned.
Variant::Variant(DataPacketPtr packet) {
  if (packet) value_ = std::move(packet);
}

Variant Variant::Array(std::vector<Variant> elements) {
  Variant array;
  // Copies of the variant share this one vector; it is const, so no copy can change the elements
  // seen by another.
  array.value_ = std::make_shared<const std::vector<Variant>>(std::move(elements));
  return array;
}

Variant::Kind Variant::kind() const {
  // The alternatives are declared in the order of Kind.
  return static_cast<Kind>(value_.index());
}

const std::string& Variant::AsText() const { return Get<std::string>(*this, value_, Kind::Text); }
std::int64_t Variant::AsInteger() const { return Get<std::int64_t>(*this, value_, Kind::Integer); }
double Variant::AsFloat() const { return Get<double>(*this, value_, Kind::Float); }
bool Variant::AsBoolean() const { return Get<bool>(*this, value_, Kind::Boolean); }
const DataPacketPtr& Variant::AsPacket() const {
  return Get<DataPacketPtr>(*this, value_, Kind::Packet);
}
const std::vector<Variant>& Variant::Elements() const {
  return *Get<Array_t>(*this, value_, Kind::Array);
}

const Variant& Variant::At(std::size_t index) const {
  const std::vector<Variant>& elements = Elements();
  if (index >= elements.size()) {
    std::string message = "变体数组下标 " + std::to_string(index) + " 越界：";
    // The empty array has its own wording because size() - 1 would wrap around; with three
    // elements, index 3 reports the range 0..2.
    message += elements.empty() ? "数组为空" : "有效范围 0.." + std::to_string(elements.size() - 1);
    throw EVariantError(message);
  }
  return elements[index];
}

std::size_t Variant::ArrayLength() const { return Elements().size(); }

const char* Variant::KindName(Kind kind) {
  switch (kind) {
    case Kind::Unassigned:
      return "Unassigned";
    case Kind::Text:
      return "Text";
    case Kind::Integer:
      return "Integer";
    case Kind::Float:
      return "Float";
    case Kind::Boolean:
      return "Boolean";
    case Kind::Packet:
      return "Packet";
    case Kind::Array:
      return "Array";
  }
  // Reached just for a value outside the enumerators; leaving out a default label lets the
  // compiler warn about a kind missing above.
  return "?";
}

}  // namespace vcl
