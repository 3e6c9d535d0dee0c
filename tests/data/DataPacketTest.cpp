/*
 * Builds typed tables cell by cell and reads them back, checking both the values and the misuse
 * that must throw. Cells go in from left to right in column order, EndRow closes a complete row,
 * and Build hands over the packet, after which the builder takes no more cells. Reads then name a
 * row and a column, and the column's kind decides which reader may be used. The small tests share
 * one six-column layout; the larger ones make the storage grow over several blocks and hold its
 * memory use against the bytes of the values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"

namespace vcl {
namespace {

// The tests address these columns by position, 0 to 5, and the misuse cases count cells to reach a
// certain one, so a change of order breaks them. "Name" is in mixed case for the lookup test.
std::vector<ColumnDef> AllKinds() {
  return {{"Name", FieldType::String, 20},  {"note", FieldType::Memo, 0},
          {"count", FieldType::Integer, 0}, {"price", FieldType::Float, 0},
          {"when", FieldType::DateTime, 0}, {"done", FieldType::Boolean, 0}};
}

// One row with a value in each column and one with nothing but nulls. The Add calls return the
// builder, so a row can be written as one chain, but each cell has to match the kind of the column
// that is next.
DataPacketPtr TwoRows() {
  DataPacketBuilder builder(AllKinds());
  builder.AddText("张三")
      .AddText("备注")
      .AddInteger(7)
      .AddNumber(2.5)
      .AddDateTime(TDateTime::FromParts(2024, 3, 5, 12))
      .AddBoolean(true);
  builder.EndRow();
  builder.AddNull().AddNull().AddNull().AddNull().AddNull().AddNull();
  builder.EndRow();
  return builder.Build();
}

TEST(DataPacket, ReadsBackWhatWasBuiltByColumnKind) {
  const DataPacketPtr packet = TwoRows();
  ASSERT_EQ(packet->RowCount(), 2U);
  ASSERT_EQ(packet->ColumnCount(), 6U);
  EXPECT_EQ(packet->Columns()[0].size, 20);
  EXPECT_EQ(packet->Text(0, 0), "张三");
  EXPECT_EQ(packet->Text(0, 1), "备注");
  EXPECT_EQ(packet->Integer(0, 2), 7);
  EXPECT_EQ(packet->Number(0, 2), 7.0);  // integers read as numbers too
  EXPECT_EQ(packet->Number(0, 3), 2.5);
  EXPECT_EQ(packet->Number(0, 4), TDateTime::FromParts(2024, 3, 5, 12).Value());
  EXPECT_TRUE(packet->Boolean(0, 5));
  for (std::size_t column = 0; column < 6; ++column) {
    EXPECT_FALSE(packet->IsNull(0, column)) << column;
    EXPECT_TRUE(packet->IsNull(1, column)) << column;
  }
  // A null cell reads as empty, zero or false instead of throwing, so only IsNull can tell it from
  // a real value of that kind.
  EXPECT_EQ(packet->Text(1, 0), "");
  EXPECT_EQ(packet->Number(1, 3), 0.0);
  EXPECT_FALSE(packet->Boolean(1, 5));
}

TEST(DataPacket, ColumnLookupIgnoresAsciiCase) {
  const DataPacketPtr packet = TwoRows();
  EXPECT_EQ(packet->ColumnIndex("name"), 0U);
  EXPECT_EQ(packet->ColumnIndex("NAME"), 0U);
  EXPECT_EQ(packet->ColumnIndex("Done"), 5U);
  // The whole name has to match: a prefix, a longer name and an empty one find nothing. The result
  // is optional because 0 is a valid index.
  EXPECT_FALSE(packet->ColumnIndex("nam").has_value());
  EXPECT_FALSE(packet->ColumnIndex("names").has_value());
  EXPECT_FALSE(packet->ColumnIndex("").has_value());
}

TEST(DataPacket, ReadingACellAsTheWrongKindOrOutsideTheTableFails) {
  const DataPacketPtr packet = TwoRows();
  // Only an integer read as a number is converted. The reverse, Integer on a Float column, throws
  // even though the stored 2.5 is a number.
  EXPECT_THROW(packet->Text(0, 2), EDatabaseError);
  EXPECT_THROW(packet->Number(0, 0), EDatabaseError);
  EXPECT_THROW(packet->Integer(0, 3), EDatabaseError);
  EXPECT_THROW(packet->Boolean(0, 2), EDatabaseError);
  // With two rows and six columns, row 2 and column 6 are the first positions outside.
  EXPECT_THROW(packet->Text(2, 0), EDatabaseError);
  EXPECT_THROW(packet->IsNull(0, 6), EDatabaseError);
}

TEST(DataPacketBuilder, RefusesCellsThatDoNotFitAndRowsThatAreIncomplete) {
  // Each case first fills the columns before its target with fitting cells: "a" and "b" take the
  // two text columns, so the third call lands on the integer column.
  struct Case {
    const char* what;
    std::function<void(DataPacketBuilder&)> misuse;
  };
  const Case cases[] = {
      {"number into text", [](DataPacketBuilder& b) { b.AddNumber(1); }},
      {"boolean into text", [](DataPacketBuilder& b) { b.AddBoolean(true); }},
      {"text into integer", [](DataPacketBuilder& b) { b.AddText("a").AddText("b").AddText("7"); }},
      {"fraction into integer",
       [](DataPacketBuilder& b) { b.AddText("a").AddText("b").AddNumber(1.5); }},
      {"date into integer",
       [](DataPacketBuilder& b) { b.AddText("a").AddText("b").AddDateTime(TDateTime(1.0)); }},
      {"text into float",
       [](DataPacketBuilder& b) { b.AddText("a").AddText("b").AddInteger(1).AddText("2.5"); }},
      {"boolean into date",
       [](DataPacketBuilder& b) {
         b.AddText("a").AddText("b").AddInteger(1).AddNumber(1).AddBoolean(false);
       }},
      {"text into boolean",
       [](DataPacketBuilder& b) {
         // The number 2 is accepted as the date, which leaves the boolean column as the one that
         // refuses.
         b.AddText("a").AddText("b").AddInteger(1).AddNumber(1).AddNumber(2).AddText("True");
       }},
      {"seventh cell",
       [](DataPacketBuilder& b) {
         // Null fits every kind of column, so the seventh call fails for want of a column and not
         // because of its kind.
         b.AddNull().AddNull().AddNull().AddNull().AddNull().AddNull().AddNull();
       }},
      {"row ended early", [](DataPacketBuilder& b) { b.AddText("a").EndRow(); }},
      {"build with an open row",
       [](DataPacketBuilder& b) {
         b.AddText("a");
         b.Build();
       }},
      {"add after build",
       [](DataPacketBuilder& b) {
         b.Build();
         b.AddNull();
       }},
  };
  for (const Case& c : cases) {
    // A new builder for each case, since the misuse leaves a row half filled or the builder
    // already used up.
    DataPacketBuilder builder(AllKinds());
    EXPECT_THROW(c.misuse(builder), EDatabaseError) << c.what;
  }
}

TEST(DataPacketBuilder, NumbersGoIntoEveryNumericColumn) {
  DataPacketBuilder builder(
      {{"i", FieldType::Integer, 0}, {"f", FieldType::Float, 0}, {"d", FieldType::DateTime, 0}});
  // A number goes into an Integer column only if it is whole: 3.0 is stored as 3, while 1.5 is
  // refused in the test above. As a date, 45356.5 is noon on 5 March 2024.
  builder.AddNumber(3.0).AddInteger(4).AddNumber(45356.5);
  builder.EndRow();
  const DataPacketPtr packet = builder.Build();
  EXPECT_EQ(packet->Integer(0, 0), 3);
  EXPECT_EQ(packet->Number(0, 1), 4.0);
  EXPECT_EQ(packet->Number(0, 2), 45356.5);
}

// A date-time cell holds a moment of the years 1 to 9999, whichever way it
// comes; a Float column takes any number.
TEST(DataPacketBuilder, RefusesDateTimesOutsideTheirRange) {
  const std::vector<ColumnDef> columns = {{"d", FieldType::DateTime, 0},
                                          {"f", FieldType::Float, 0}};
  // Each fill aims at the first column, the date. Day -1e7 lies long before year 1, which begins
  // at -693593, and NaN has no place in the range at all.
  const std::function<void(DataPacketBuilder&)> fills[] = {
      [](DataPacketBuilder& b) { b.AddNumber(1e300); },
      [](DataPacketBuilder& b) { b.AddNumber(std::numeric_limits<double>::quiet_NaN()); },
      [](DataPacketBuilder& b) { b.AddDateTime(TDateTime(-1e7)); },
      [](DataPacketBuilder& b) {
        b.AddDateTime(TDateTime(std::numeric_limits<double>::infinity()));
      },
  };
  for (const auto& fill : fills) {
    DataPacketBuilder builder(columns);
    EXPECT_THROW(fill(builder), EDatabaseError);
  }
  DataPacketBuilder builder(columns);
  // The last second of 9999 and, in the next row, the first day of year 1 are both accepted.
  builder.AddDateTime(TDateTime::FromParts(9999, 12, 31, 23, 59, 59)).AddNumber(1e300);
  builder.EndRow();
  // The two calls trade columns here: the limit belongs to the column and not to the Add method,
  // so a Float column takes the same -1e7 that was refused as a date.
  builder.AddNumber(TDateTime::FromParts(1, 1, 1).Value()).AddDateTime(TDateTime(-1e7));
  builder.EndRow();
  EXPECT_EQ(builder.Build()->RowCount(), 2u);
}

TEST(DataPacketBuilder, RefusesColumnNamesThatAreEmptyOrRepeatIgnoringCase) {
  // Lookup ignores case, so "id" and "ID" in one packet would be ambiguous.
  EXPECT_THROW(DataPacketBuilder({{"id", FieldType::Float, 0}, {"ID", FieldType::String, 4}}),
               EDatabaseError);
  EXPECT_THROW(DataPacketBuilder({{"", FieldType::Float, 0}}), EDatabaseError);
}

TEST(DataPacket, CountsItsValueBytesAndStaysCloseToThem) {
  const DataPacketPtr small = TwoRows();
  // "张三" 6 bytes, "备注" 6, the integer, float and date 8 each, the boolean 1;
  // the null row adds nothing.
  EXPECT_EQ(small->ValueBytes(), 6U + 6U + 8U + 8U + 8U + 1U);

  // ASCII only, so 180 characters are 180 bytes.
  const std::string message(180, 'x');
  DataPacketBuilder builder({{"ques", FieldType::Memo, 500},
                             {"callerno", FieldType::String, 20},
                             {"id", FieldType::Float, 0}});
  const std::size_t rows = 20'000;
  builder.Reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    builder.AddText(message).AddText("13800138000").AddNumber(static_cast<double>(row));
    builder.EndRow();
  }
  const DataPacketPtr packet = builder.Build();
  // 199 bytes a row, 3,980,000 in all. The limit of 1.5 times that leaves about 99 bytes a row for
  // bookkeeping and unused room in the blocks.
  EXPECT_EQ(packet->ValueBytes(), rows * (180 + 11 + 8));
  EXPECT_LE(static_cast<double>(packet->MemoryBytes()),
            1.5 * static_cast<double>(packet->ValueBytes()));
  EXPECT_EQ(packet->Text(rows - 1, 0), message);
  EXPECT_EQ(packet->Number(rows - 1, 2), static_cast<double>(rows - 1));
}

TEST(DataPacket, TextReadsBackAcrossBlockBoundariesAndLongerThanABlock) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Lengths chosen so that cells end exactly at a block's end, open a new
  // block, need a block of their own (longer than 1 MiB) or are empty there.
  const std::size_t lengths[] = {kMiB - 10, 10,       5, kMiB + 7, 0, 100,      kMiB,
                                 1,         3 * kMiB, 0, 0,        2, kMiB - 3, 4};
  DataPacketBuilder builder({{"text", FieldType::Memo, 0}, {"row", FieldType::Integer, 0}});
  std::vector<std::string> texts;
  std::size_t total = 0;
  // The first two texts add up to exactly 1 MiB. Each text repeats its own letter, 'a' to 'n', so
  // a cell read from the wrong place shows up.
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    texts.emplace_back(lengths[i], static_cast<char>('a' + i));
    // The check for empty is required: back() on an empty string is undefined.
    if (!texts.back().empty()) texts.back().back() = '#';  // marks the end
    total += lengths[i];
    builder.AddText(texts.back()).AddInteger(static_cast<std::int64_t>(i));
    builder.EndRow();
  }
  const DataPacketPtr packet = builder.Build();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view cell = packet->Text(i, 0);
    EXPECT_EQ(cell.size(), texts[i].size()) << i;
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(cell == texts[i]) << i;
    EXPECT_EQ(packet->Integer(i, 1), static_cast<std::int64_t>(i));
  }
  // Each row adds 8 bytes for its integer; the empty texts add nothing.
  EXPECT_EQ(packet->ValueBytes(), total + 8 * texts.size());
  EXPECT_LE(static_cast<double>(packet->MemoryBytes()),
            1.5 * static_cast<double>(packet->ValueBytes()));
}

TEST(DataPacket, ManyRowsSpanSeveralBlocksOfOffsetsAndNumbers) {
  // 150,000 rows: three text cells a row pass one block of offsets, and the
  // numbers pass one block of doubles.
  const std::size_t rows = 150'000;
  DataPacketBuilder builder({{"a", FieldType::String, 0},
                             {"x", FieldType::Float, 0},
                             {"b", FieldType::String, 0},
                             {"n", FieldType::Integer, 0},
                             {"c", FieldType::String, 0}});
  // Row and column are both part of the text, as in "b8", so a value taken from a neighbouring
  // cell cannot pass for the right one.
  const auto text = [](std::size_t row, char column) {
    return std::string(1, column) + std::to_string(row);
  };
  for (std::size_t row = 0; row < rows; ++row) {
    builder.AddText(text(row, 'a')).AddNumber(static_cast<double>(row) / 4);
    // Rows 0, 7, 14 and so on have no b, so nulls are mixed with text all through the blocks.
    if (row % 7 == 0) {
      builder.AddNull();
    } else {
      builder.AddText(text(row, 'b'));
    }
    builder.AddInteger(-static_cast<std::int64_t>(row)).AddText(text(row, 'c'));
    builder.EndRow();
  }
  const DataPacketPtr packet = builder.Build();
  // Counts the differences and checks once at the end, which spares a broken run hundreds of
  // thousands of messages.
  std::size_t mismatches = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const bool nullB = row % 7 == 0;
    mismatches += packet->Text(row, 0) != text(row, 'a');
    mismatches += packet->Number(row, 1) != static_cast<double>(row) / 4;
    mismatches += packet->IsNull(row, 2) != nullB;
    mismatches += packet->Text(row, 2) != (nullB ? std::string() : text(row, 'b'));
    mismatches += packet->Integer(row, 3) != -static_cast<std::int64_t>(row);
    mismatches += packet->Text(row, 4) != text(row, 'c');
  }
  EXPECT_EQ(mismatches, 0U);
}

TEST(DataPacket, ASmallPacketHoldsNoMoreThanItNeeds) {
  DataPacketBuilder builder({{"name", FieldType::String, 0},
                             {"id", FieldType::Float, 0},
                             {"count", FieldType::Integer, 0}});
  // Ten rows hold 280 bytes of values: 12 of text and 16 of numbers in each. The 16 KiB limit is
  // far below one untrimmed block.
  for (int row = 0; row < 10; ++row) {
    builder.AddText("一条留言").AddNumber(row).AddInteger(row);
    builder.EndRow();
  }
  const DataPacketPtr packet = builder.Build();
  // Growing takes whole 1 MiB blocks; building trims them to what they hold.
  EXPECT_LT(packet->MemoryBytes(), std::size_t{16} << 10);
}

}  // namespace
}  // namespace vcl
