/*
 * Copies chosen rows cell by cell into a new packet through a builder, which takes values in
 * column order with EndRow closing each row. A row number given twice is copied twice, and an
 * empty list gives a packet without rows.
 */
#include "bench/PacketCopy.h"

namespace bench {

vcl::DataPacketPtr CopyRows(const vcl::DataPacket& source, const std::vector<std::size_t>& rows) {
  vcl::DataPacketBuilder builder(source.Columns());
  builder.Reserve(rows.size());
  for (const std::size_t row : rows) {
    for (std::size_t column = 0; column < source.ColumnCount(); ++column) {
      // Tested before the type, so a null stays null in a column of any type.
      if (source.IsNull(row, column)) {
        builder.AddNull();
        continue;
      }
      switch (source.Columns()[column].type) {
        case vcl::FieldType::String:
        case vcl::FieldType::Memo:
          builder.AddText(source.Text(row, column));
          break;
        case vcl::FieldType::Integer:
          builder.AddInteger(source.Integer(row, column));
          break;
        case vcl::FieldType::Float:
        case vcl::FieldType::DateTime:
          builder.AddNumber(source.Number(row, column));
          break;
        case vcl::FieldType::Boolean:
          builder.AddBoolean(source.Boolean(row, column));
          break;
      }
    }
    builder.EndRow();
  }
  return builder.Build();
}

}  // namespace bench
