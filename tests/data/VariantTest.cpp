/*
 * Builds a Variant of each kind, reads it back through the matching reader, and checks that a
 * reader for another kind, or an index outside an array, raises EVariantError instead of
 * converting or returning a default. The error tests take the message through MessageOf and search
 * it for kind names and bounds, so that wording is part of what they fix.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"
#include "platform/data/Variant.h"

namespace vcl {
namespace {

// Returns the message of the EVariantError that the action throws. If nothing is thrown, the
// fallback text comes back; it holds none of the fragments the tests search for, so they fail and
// print it. Other exceptions pass through to googletest.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVariantError& error) {
    return error.what();
  }
  return "(no EVariantError)";
}

DataPacketPtr EmptyPacket() {
  DataPacketBuilder builder({{"id", FieldType::Float, 0}});
  return builder.Build();
}

TEST(Variant, HoldsEachKindAndReadsItBack) {
  const DataPacketPtr packet = EmptyPacket();
  EXPECT_EQ(Variant().kind(), Variant::Kind::Unassigned);
  EXPECT_TRUE(Variant().IsUnassigned());
  // A string literal needs its own way in: with only bool and std::string constructors, C++ would
  // prefer the pointer-to-bool conversion and store true.
  EXPECT_EQ(Variant("abc").AsText(), "abc");
  EXPECT_EQ(Variant(std::string("中文")).AsText(), "中文");
  EXPECT_EQ(Variant(42).AsInteger(), 42);
  // Two to the fortieth does not fit in 32 bits, so this shows that the full 64-bit value is kept.
  EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInteger(), std::int64_t{1} << 40);
  EXPECT_EQ(Variant(2.5).AsFloat(), 2.5);
  EXPECT_TRUE(Variant(true).AsBoolean());
  EXPECT_EQ(Variant(packet).AsPacket(), packet);
  EXPECT_TRUE(Variant(packet).IsPacket());
  // A null packet pointer counts as no value at all, so a Variant of kind Packet is not created
  // from one.
  EXPECT_EQ(Variant(DataPacketPtr()).kind(), Variant::Kind::Unassigned);

  const Variant array = Variant::Array({"a", 1, 2.0, false});
  EXPECT_TRUE(array.IsArray());
  ASSERT_EQ(array.ArrayLength(), 4U);
  EXPECT_EQ(array.At(0).AsText(), "a");
  EXPECT_EQ(array.At(1).AsInteger(), 1);
  EXPECT_EQ(array.At(2).AsFloat(), 2.0);
  EXPECT_FALSE(array.At(3).AsBoolean());
  EXPECT_EQ(array.Elements().size(), 4U);
}

TEST(Variant, ReadingTheWrongKindNamesTheWantedAndTheHeldKind) {
  struct Case {
    Variant value;
    std::function<void(const Variant&)> read;
    const char* wanted;
    const char* held;
  };
  // No reader converts, even where nothing would be lost: the integer 12 is refused as Float, and
  // the text "12" as Integer.
  const Case cases[] = {
      {Variant(42), [](const Variant& v) { v.AsText(); }, "Text", "Integer"},
      {Variant("12"), [](const Variant& v) { v.AsInteger(); }, "Integer", "Text"},
      {Variant(12), [](const Variant& v) { v.AsFloat(); }, "Float", "Integer"},
      {Variant(), [](const Variant& v) { v.AsBoolean(); }, "Boolean", "Unassigned"},
      {Variant("x"), [](const Variant& v) { v.AsPacket(); }, "Packet", "Text"},
      {Variant(1.5), [](const Variant& v) { v.Elements(); }, "Array", "Float"},
      {Variant(true), [](const Variant& v) { v.At(0); }, "Array", "Boolean"},
      {Variant::Array({}), [](const Variant& v) { v.AsText(); }, "Text", "Array"},
  };
  for (const Case& c : cases) {
    const std::string message = MessageOf([&] { c.read(c.value); });
    EXPECT_NE(message.find(c.wanted), std::string::npos) << message;
    EXPECT_NE(message.find(c.held), std::string::npos) << message;
  }
}

TEST(Variant, AnIndexOutsideTheArrayNamesTheIndexAndTheBounds) {
  const Variant array = Variant::Array({"a", "b", "c"});
  const std::string message = MessageOf([&] { array.At(5); });
  EXPECT_NE(message.find('5'), std::string::npos) << message;
  EXPECT_NE(message.find("0..2"), std::string::npos) << message;
  EXPECT_EQ(array.At(2).AsText(), "c");

  // An empty array has no valid index to quote as a range, so its message says that the array is
  // empty instead.
  const std::string empty = MessageOf([] { Variant::Array({}).At(0); });
  EXPECT_NE(empty.find("数组为空"), std::string::npos) << empty;
}

}  // namespace
}  // namespace vcl
