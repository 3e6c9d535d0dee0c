/*
 * Turns a byte string into a packet, some field declarations and a series of record-set
 * operations. An operation may fail with a platform exception and the run goes on, but the full
 * read after it may not: there the same exception becomes a Finding. One bookmark and one packet
 * live through the whole loop, so they are used again after edits, closes and reloads. The order
 * in which bytes are read is the input format, so changing it gives saved inputs another meaning.
 */
#include "fuzz/RecordSetOperations.h"

#include <string>
#include <vector>

#include "fuzz/ByteReader.h"
#include "fuzz/Finding.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"

namespace fuzzing {

namespace {

// Names collide on purpose: the same name twice, and names that differ in
// ASCII case only.
constexpr const char* kNames[] = {"id", "ques", "answ", "ID", "Answ", "calc", ""};
// The bounds apply differently: a packet has 1 to 6 columns but 0 to 15 rows, and 0 to 4 fields
// are declared.
constexpr std::size_t kMaxColumns = 6;
constexpr std::size_t kMaxRows = 16;
constexpr std::size_t kMaxDeclared = 4;
// Bounds the time a long input takes; the bytes left over are not read.
constexpr int kMaxOperations = 256;

void Require(bool promise, const char* what) {
  if (!promise) throw Finding(what);
}

std::string Name(ByteReader& in) { return kNames[in.Byte() % std::size(kNames)]; }

// Six is the number of kinds AddCell handles. A further kind would be drawn only after this modulo
// and the one in AddCell are both raised.
vcl::FieldType Type(ByteReader& in) { return static_cast<vcl::FieldType>(in.Byte() % 6); }

// One cell: mostly of its column's kind, sometimes null or another kind.
void AddCell(ByteReader& in, vcl::DataPacketBuilder& builder, vcl::FieldType type) {
  // Of the 256 values, 0 to 23 give a null, 24 to 223 the column's own kind, and 224 to 255 a kind
  // taken from the value itself: 224 % 6 is 2, whatever the column holds.
  const std::uint8_t choice = in.Byte();
  if (choice < 24) {
    builder.AddNull();
    return;
  }
  switch (choice < 224 ? type : static_cast<vcl::FieldType>(choice % 6)) {
    case vcl::FieldType::String:
    case vcl::FieldType::Memo:
      builder.AddText(in.ShortText());
      break;
    case vcl::FieldType::Integer:
      builder.AddInteger(in.Integer());
      break;
    case vcl::FieldType::Float:
      builder.AddNumber(in.Number());
      break;
    case vcl::FieldType::DateTime:
      // The number can be any bit pattern, so dates may be NaN, infinite or far out of range.
      builder.AddDateTime(vcl::TDateTime(in.Number()));
      break;
    case vcl::FieldType::Boolean:
      builder.AddBoolean(in.Byte() & 1);
      break;
  }
}

// The packet the input describes, or null when the builder refused it.
vcl::DataPacketPtr BuildPacket(ByteReader& in) {
  std::vector<vcl::ColumnDef> columns(1 + in.Byte() % kMaxColumns);
  for (vcl::ColumnDef& column : columns) {
    column.name = Name(in);
    column.type = Type(in);
    // Sizes run from 0 to 7 while a text may have 255 bytes, so many texts are longer than their
    // column declares.
    column.size = in.Byte() % 8;
  }
  // On a refusal the bytes read so far stay used up, and the run continues from there without a
  // packet.
  try {
    vcl::DataPacketBuilder builder(columns);
    const std::size_t rows = in.Byte() % kMaxRows;
    for (std::size_t row = 0; row < rows; ++row) {
      for (const vcl::ColumnDef& column : columns) AddCell(in, builder, column.type);
      builder.EndRow();
    }
    return builder.Build();
  } catch (const vcl::Exception&) {
    return nullptr;
  }
}

void DeclareFields(ByteReader& in, vcl::TClientDataSet& data) {
  const std::size_t count = in.Byte() % (kMaxDeclared + 1);
  bool anyCalculated = false;
  for (std::size_t i = 0; i < count; ++i) {
    // A braced list is evaluated left to right, so the bytes are taken in the order name, type,
    // size, calculated. One value in four makes the field calculated.
    vcl::TFieldDef def{Name(in), Type(in), in.Byte() % 8, {}, (in.Byte() & 3) == 0};
    // Noted before AddField, so the handler may be set although the field was refused; it then
    // finds no calculated field and writes nothing.
    anyCalculated = anyCalculated || def.calculated;
    try {
      data.AddField(std::move(def));
    } catch (const vcl::Exception&) {
    }
  }
  if (anyCalculated) {
    // Writes the row's first data field's text into the calculated text
    // fields and clears the others.
    data.OnCalcFields = [](vcl::TClientDataSet& set) {
      std::string source;
      // When there is no data field, source stays empty.
      for (std::size_t f = 0; f < set.FieldCount(); ++f) {
        if (!set.Fields(f).Calculated()) {
          source = set.Fields(f).AsString();
          break;
        }
      }
      for (std::size_t f = 0; f < set.FieldCount(); ++f) {
        vcl::TField& field = set.Fields(f);
        if (!field.Calculated()) continue;
        // Fields of other kinds are cleared because arbitrary text need not convert to them.
        const bool text =
            field.DataType() == vcl::FieldType::String || field.DataType() == vcl::FieldType::Memo;
        text ? field.SetAsString(source) : field.Clear();
      }
    };
  }
  // The keys may name fields the set does not have. This call is outside a try block, so an
  // exception from it ends the run.
  if (in.Byte() & 1) data.SetKeyFields(in.Byte() & 1 ? "id" : "id;ques");
}

// Null for a set without fields, which avoids a modulo by zero; no byte is read in that case.
vcl::TField* PickField(ByteReader& in, vcl::TClientDataSet& data) {
  if (data.FieldCount() == 0) return nullptr;
  return &data.Fields(in.Byte() % data.FieldCount());
}

// Reads every cell of every row, as a grid paints them, and the current row
// through the fields, as the detail panel does.
void ReadEverything(vcl::TClientDataSet& data) {
  if (!data.Active()) return;
  const int rows = data.RecordCount();
  Require(rows >= 0, "a negative record count");
  // With 3 rows, RecNo may be 0 to 4: the upper end leaves room for an appended row that is not
  // yet counted. The next check exempts the Insert state for the same reason.
  Require(data.RecNo() >= 0 && data.RecNo() <= rows + 1, "a current row outside the rows");
  Require(data.IsEmpty() == (rows == 0) || data.State() == vcl::TDataSetState::Insert,
          "empty and record count disagree");
  for (int row = 0; row < rows; ++row) {
    for (std::size_t f = 0; f < data.FieldCount(); ++f) data.DisplayText(row, f);
  }
  for (std::size_t f = 0; f < data.FieldCount(); ++f) {
    vcl::TField& field = data.Fields(f);
    // The results are dropped; what counts is that reading does not throw.
    field.AsString();
    field.IsNull();
    if (field.DataType() == vcl::FieldType::String || field.DataType() == vcl::FieldType::Memo) {
      field.AsStringView();
    }
  }
}

void RunOperation(ByteReader& in, vcl::TClientDataSet& data, vcl::TBookmark& bookmark,
                  const vcl::DataPacketPtr& packet) {
  // Values 0 to 20 have their own case and 21 falls to the default, so a new case needs a larger
  // modulo.
  switch (in.Byte() % 22) {
    case 0:
      data.First();
      break;
    case 1:
      data.Last();
      break;
    case 2:
      data.Next();
      break;
    case 3:
      data.Prior();
      break;
    case 4:
      data.Edit();
      break;
    case 5:
      data.Append();
      break;
    case 6:
      data.Post();
      break;
    case 7:
      data.Cancel();
      break;
    case 8:
      data.CancelUpdates();
      Require(data.ChangeCount() == 0, "changes left after cancelling them all");
      break;
    case 9:
      data.MergeChangeLog();
      Require(data.ChangeCount() == 0, "changes left after merging them all");
      break;
    case 10:
      // Edit is not called first, so writing to a set that is only being browsed is tried as well.
      if (vcl::TField* field = PickField(in, data)) field->SetAsString(in.ShortText());
      break;
    case 11:
      if (vcl::TField* field = PickField(in, data)) field->Clear();
      break;
    case 12:
      bookmark = data.GetBookmark();
      break;
    case 13:
      // The bookmark may be unset, already freed, or taken before a reload.
      data.GotoBookmark(bookmark);
      break;
    case 14:
      data.FreeBookmark(bookmark);
      break;
    case 15:
      if (vcl::TField* field = PickField(in, data)) data.Locate(field->FieldName(), in.ShortText());
      break;
    case 16:
      // Gives 0 to 17, while a loaded packet has at most 15 rows, so positions before the first
      // and after the last row are tried.
      data.SetRecNo(in.Byte() % (kMaxRows + 2));
      break;
    case 17:
      data.Close();
      break;
    case 18:
      data.Open();
      break;
    case 19:
      if (packet) data.SetData(packet);
      break;
    case 20:
      if (vcl::TField* field = PickField(in, data)) field->AsFloat();
      break;
    default:
      // The field count guards the modulo below; the row may still lie past the end.
      if (data.Active() && data.FieldCount() > 0) {
        data.DisplayText(in.Byte() % (kMaxRows + 2), in.Byte() % data.FieldCount());
      }
      break;
  }
}

}  // namespace

void RunRecordSetOperations(std::span<const std::uint8_t> input) {
  ByteReader in(input);
  const vcl::DataPacketPtr packet = BuildPacket(in);
  vcl::TClientDataSet data("fuzz");
  DeclareFields(in, data);
  try {
    if (packet) data.SetData(packet);
  } catch (const vcl::Exception&) {
  }
  vcl::TBookmark bookmark;
  // An operation reads at least one byte, so the loop moves forward until the input or the limit
  // runs out.
  for (int i = 0; i < kMaxOperations && !in.Empty(); ++i) {
    // Finding does not derive from vcl::Exception, so a broken Require inside an operation passes
    // through this catch.
    try {
      RunOperation(in, data, bookmark, packet);
    } catch (const vcl::Exception&) {
    }
    try {
      ReadEverything(data);
    } catch (const vcl::Exception& error) {
      throw Finding(std::string("reading the record set threw: ") + error.what());
    }
  }
}

}  // namespace fuzzing
