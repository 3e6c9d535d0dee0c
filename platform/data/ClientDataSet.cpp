/*
 * Presents a data packet as a table of records with one current row, which can be edited,
 * filtered, sorted and bookmarked while the packet itself stays unchanged. A cell is read through
 * ReadCell, which looks in the calculated values, then in the change log, then in the packet. Rows
 * keep their load number, with locally appended rows after the loaded ones, while position counts
 * in the shown order that BuildView makes from index and filter. Moves post a pending edit first,
 * then set the bof and eof flags and position, recalculate the row and notify observers last, so
 * that observers read a settled state.
 */
#include "platform/data/ClientDataSet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <numeric>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/data/AsciiCase.h"
#include "platform/data/ClientDataSetImpl.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"

namespace vcl {
namespace {

bool IsTextType(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }

// Whether a field of `field` type can read a packet column of `column` type.
bool CanRead(FieldType field, FieldType column) {
  // Numbers widen in one direction: an Integer column can feed a Float or DateTime field, but an
  // Integer field refuses a Float column, whose fractions it could not hold.
  switch (field) {
    case FieldType::String:
    case FieldType::Memo:
      return IsTextType(column);
    case FieldType::Float:
    case FieldType::DateTime:
      return column == FieldType::Float || column == FieldType::DateTime ||
             column == FieldType::Integer;
    case FieldType::Integer:
    case FieldType::Boolean:
      return column == field;
  }
  return false;
}

// A date-time field reads a Float or Integer column only when every number
// in it is a moment it can show (a DateTime column holds no other).
void RequireMoments(const DataPacket& packet, std::size_t column, const std::string& fieldName) {
  for (std::size_t row = 0; row < packet.RowCount(); ++row) {
    if (packet.IsNull(row, column)) continue;
    const double value = packet.Number(row, column);
    if (!TDateTime::InRange(value)) {
      // Rows are counted from 0 inside and from 1 in the message.
      throw EDatabaseError("字段“" + fieldName + "”（日期时间）读到的第 " +
                           std::to_string(row + 1) + " 行的值 " + FloatToStr(value) +
                           " 不是 0001-01-01 至 9999-12-31 的日期时间");
    }
  }
}

std::string Quoted(std::string_view text) {
  std::string quoted = "“";
  quoted.append(text);
  quoted += "”";
  return quoted;
}

}  // namespace

// --- Impl ------------------------------------------------------------------

CellView TClientDataSet::Impl::ReadCell(std::size_t row, std::size_t field) const {
  // The calculated slot has to be tested first: a calculated field has no packet column, so its
  // cellsOf entry is null and must not be dereferenced below.
  const std::size_t slot = calcSlot[field];
  if (slot != kNone) return ViewOf(CalcValues(row)[slot]);
  // A change wins over the packet even when it set the cell to null, because Find then answers a
  // pointer to an empty value rather than nullptr.
  if (!changes.Empty()) {
    if (const CellValue* changed = changes.Find(row, field)) return ViewOf(*changed);
  }
  // Rows from loadedRows on were appended locally and live in the change log alone, so a cell not
  // set there is null. The packet's columns have no such row to ask.
  if (row >= loadedRows) return std::monostate{};
  const DataPacket::Column& cells = *cellsOf[field];
  if (cells.IsNull(row)) return std::monostate{};
  // The field's type chooses the alternative, not the column's, so a Float field over an Integer
  // column still yields a double.
  switch (fields[field]->DataType()) {
    case FieldType::String:
    case FieldType::Memo:
      return PacketText(row, field);
    case FieldType::Float:
    case FieldType::DateTime:
      return cells.Number(row);
    case FieldType::Integer:
      return cells.Integer(row);
    case FieldType::Boolean:
      return cells.Boolean(row);
  }
  return std::monostate{};
}

// Publishes the active row when its cells stand unchanged in the packet, else -1. One local change
// anywhere is enough for -1, as changes.Empty() covers the whole set. It has to run again after
// the state, the active row or the change log changes, or packetRow_ would name a row that no
// longer applies.
void TClientDataSet::Impl::SyncPacketRow() const {
  const std::int64_t row = ActiveRow();
  const bool inPacket = state != TDataSetState::Inactive && row >= 0 &&
                        static_cast<std::size_t>(row) < loadedRows && changes.Empty();
  self.packetRow_ = inPacket ? row : -1;
}

// Gives the fields raw pointers to their packet cells, so it must run again whenever cellsOf or
// textCells is replaced. Calculated fields get null pointers, and so do Boolean fields, which
// count neither as text nor as number here.
void TClientDataSet::Impl::AttachFieldsToPacket() {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TField& field = *fields[i];
    const DataPacket::Column* cells = cellsOf[i];
    const bool text = IsTextType(field.DataType());
    const bool number = !text && field.DataType() != FieldType::Boolean;
    field.packetText_ = cells != nullptr && text ? textCells : nullptr;
    field.textColumn_ = cells != nullptr && text ? cells->textColumn : 0;
    field.packetNumbers_ = cells != nullptr && number ? cells : nullptr;
  }
}

// Two questions decide: whether the field is calculated, and whether a calculation is running
// (calcRow at least 0). Calculated fields can be set only during a calculation, data fields only
// outside one and while editing. A calculation that wrote data fields would change the very values
// it is computed from.
void TClientDataSet::Impl::CheckWritable(std::size_t field) const {
  const std::string& name = fields[field]->FieldName();
  if (state == TDataSetState::Inactive || ActiveRow() < 0) {
    throw EDatabaseError(Described("没有当前记录，不能修改字段" + Quoted(name)));
  }
  if (calcSlot[field] != kNone) {
    if (calcRow < 0) throw EDatabaseError("计算字段" + Quoted(name) + "只能在计算字段时赋值");
    return;
  }
  if (calcRow >= 0) throw EDatabaseError("计算字段时不能修改数据字段" + Quoted(name));
  if (!Editing()) throw EDatabaseError(Described("不在编辑状态，不能修改字段" + Quoted(name)));
}

// Expects CheckWritable to have passed, since calcRow and current are converted to unsigned here
// and -1 would become a huge row number. A calculated value is stored silently; the code that
// caused the calculation does the notifying.
void TClientDataSet::Impl::Store(std::size_t field, CellValue value) {
  const std::size_t slot = calcSlot[field];
  if (slot != kNone) {
    calcValues[static_cast<std::size_t>(calcRow)][slot] = std::move(value);
    return;
  }
  const auto row = static_cast<std::size_t>(current);
  changes.Set(row, field, fields.size(), std::move(value));
  // Recalculate before notifying, so that observers woken by the new value read calculated fields
  // that already match it.
  RecalcCurrent();
  Notify(TDataEvent::RecordChanged, fields[field].get());
  NotifyCalcFieldsChanged();
}

// Calculates a row when it is first read and keeps the result until the row's entry is erased.
// Without a handler the calculated fields read as null from one shared row of calcCount empty
// values.
const std::vector<CellValue>& TClientDataSet::Impl::CalcValues(std::size_t row) const {
  if (self.OnCalcFields == nullptr) return noCalcValues;
  const auto found = calcValues.find(row);
  if (found != calcValues.end()) return found->second;
  return ComputeCalcValues(row);
}

// The entry is filled with nulls before the handler runs. Fields the handler leaves alone
// therefore read as null, and a handler that reads a calculated field of the same row finds the
// entry instead of starting the calculation again.
std::vector<CellValue>& TClientDataSet::Impl::ComputeCalcValues(std::size_t row) const {
  calcValues[row].assign(calcCount, std::monostate{});
  const std::int64_t outer = calcRow;  // computing one row may read another
  calcRow = static_cast<std::int64_t>(row);
  SyncPacketRow();
  try {
    self.OnCalcFields(self);
  } catch (...) {
    // A handler that throws may have set some of the fields, so the entry is dropped; kept, it
    // would pass for a finished row on the next read.
    calcRow = outer;
    SyncPacketRow();
    calcValues.erase(row);
    throw;
  }
  calcRow = outer;
  SyncPacketRow();
  return calcValues[row];
}

// Must follow whatever changes the current row or its cells. The packet row is synchronised before
// the early return, because it also has to be withdrawn when no row is current.
void TClientDataSet::Impl::RecalcCurrent() {
  SyncPacketRow();
  if (current < 0) return;
  if (!calcValues.empty()) calcValues.erase(static_cast<std::size_t>(current));
  if (HasCalcFields()) ComputeCalcValues(static_cast<std::size_t>(current));
}

// Translates a load row into its place in the shown order, or -1 when the filter hides it or it
// does not exist. Without a view both numbers are the same; with one the search is linear in the
// rows shown.
std::int64_t TClientDataSet::Impl::PositionOf(std::int64_t row) const {
  if (row < 0) return -1;
  if (!Viewed()) return row < static_cast<std::int64_t>(RowCount()) ? row : -1;
  const auto found = std::find(view.begin(), view.end(), static_cast<std::uint32_t>(row));
  return found == view.end() ? -1 : found - view.begin();
}

// The position is set before MoveTo because MoveTo notifies, and observers ask for RecNo and
// CurrentRow. It is set even when the row stays the same and MoveTo returns at once.
void TClientDataSet::Impl::MoveToPosition(std::int64_t shown) {
  position = shown;
  MoveTo(shown < 0 ? -1 : static_cast<std::int64_t>(RowAt(static_cast<std::size_t>(shown))));
}

namespace {

// Orders numbers as their unsigned keys do; null is 0, below every number.
std::uint64_t NumberKey(const CellView& cell) {
  double value = 0;
  if (const auto* number = std::get_if<double>(&cell)) {
    value = *number;
  } else if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
    value = static_cast<double>(*integer);
  } else if (const auto* boolean = std::get_if<bool>(&cell)) {
    value = *boolean ? 1 : 0;
  } else {
    return 0;
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // Negative numbers have their bits inverted, so the larger magnitude comes first, and the others
  // get the top bit set, which lifts them above the negatives. For example -2.0
  // (0xC000000000000000) becomes 0x3FFFFFFFFFFFFFFF, -1.0 (0xBFF0000000000000) becomes
  // 0x400FFFFFFFFFFFFF and 1.0 (0x3FF0000000000000) becomes 0xBFF0000000000000.
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Null gives empty text, so null and empty cells sort as equals and stay in load order among
// themselves.
std::string_view TextOf(const CellView& cell) {
  const auto* text = std::get_if<std::string_view>(&cell);
  return text != nullptr ? *text : std::string_view();
}

// Eight bytes of a text from `from` on, as a number that orders as the
// bytes do; missing bytes count as zero.
std::uint64_t TextWord(std::string_view text, std::size_t from) {
  // The first byte ends up highest whatever the machine's byte order: "AB" from 0 gives
  // 0x4142000000000000, below "AC" with 0x4143000000000000.
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    word <<= 8;
    if (i < text.size()) word |= static_cast<unsigned char>(text[i]);
  }
  return word;
}

// What a row sorts by: a number's key, or a text's first sixteen bytes and
// its length up to kLongText; then the row, so that equal values keep the
// load order. Texts of kLongText bytes or more whose first sixteen agree
// are ordered by their whole bytes afterwards.
constexpr std::uint32_t kLongText = 17;

// Numbers and ranks use only high and row. The length matters when both words agree: a text of one
// letter and the same letter followed by a zero byte pack to the same words, and the length tells
// them apart.
struct SortKey {
  std::uint64_t high;
  std::uint64_t low;
  std::uint32_t length;
  std::uint32_t row;
};

// Row numbers are unique, so no two keys compare equal and std::sort, which is not stable, still
// gives one definite order.
bool KeyBefore(const SortKey& a, const SortKey& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.length != b.length) return a.length < b.length;
  return a.row < b.row;
}

}  // namespace

// Sorts on first use and keeps the order in indexed; an empty indexed means not sorted yet.
// Posting an edit does not empty it, so an edited row keeps its place until the order is built
// anew.
const std::vector<std::uint32_t>& TClientDataSet::Impl::IndexedRows() {
  if (!indexed.empty() || RowCount() == 0) return indexed;
  const std::size_t rows = RowCount();
  // Throws EDatabaseError when the fields do not include the index field. A load can bring that
  // about, and Load answers it by dropping the view.
  const std::size_t field = self.FieldByName(indexName).Index();
  std::vector<SortKey> keys(rows);
  // Descending: the keys' bits turned over, so one ascending sort serves.
  const std::uint64_t flip = descending ? ~std::uint64_t{0} : 0;
  if (IsTextType(fields[field]->DataType()) && textOrder) {
    std::vector<std::string_view> texts(rows);
    for (std::size_t row = 0; row < rows; ++row) texts[row] = TextOf(ReadCell(row, field));
    const std::vector<std::uint32_t> ranks = textOrder(texts);
    if (ranks.size() != rows) throw EDatabaseError(Described("的排序没有给出每一行的次序"));
    for (std::size_t row = 0; row < rows; ++row) {
      // Rows given the same rank keep their load order. Descending, ranks 2 and 5 become ~2 and
      // ~5, and as ~5 is the smaller, rank 5 comes first.
      keys[row] = {ranks[row] ^ flip, 0, 0, static_cast<std::uint32_t>(row)};
    }
    std::sort(keys.begin(), keys.end(), KeyBefore);
  } else if (IsTextType(fields[field]->DataType())) {
    std::vector<std::string_view> texts(rows);
    bool longTexts = false;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::string_view text = TextOf(ReadCell(row, field));
      texts[row] = text;
      const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kLongText));
      longTexts = longTexts || length == kLongText;
      // The length is turned over by subtraction: descending, 17 becomes 0 and 3 becomes 14, so
      // the longer text comes first, in line with the inverted words. The row is left as it is,
      // which keeps equal values in load order in both directions.
      keys[row] = {TextWord(text, 0) ^ flip, TextWord(text, 8) ^ flip,
                   descending ? kLongText - length : length, static_cast<std::uint32_t>(row)};
    }
    std::sort(keys.begin(), keys.end(), KeyBefore);
    // Long texts alike in their first sixteen bytes: by their whole bytes,
    // unless they are the same text (then already in load order).
    for (std::size_t begin = 0; longTexts && begin < rows;) {
      // Finds the end of the run of rows whose keys agree in everything but the row.
      std::size_t end = begin + 1;
      while (end < rows && keys[end].high == keys[begin].high && keys[end].low == keys[begin].low &&
             keys[end].length == keys[begin].length) {
        ++end;
      }
      // Only long texts need a second look. Texts of at most sixteen bytes lie wholly within the
      // two words, so equal words and lengths already mean equal texts. The mark of a long text is
      // 17 ascending and 0 descending, as the keys were built.
      const bool alike = end - begin > 1 && keys[begin].length == (descending ? 0 : kLongText);
      if (alike &&
          !std::all_of(keys.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
                       keys.begin() + static_cast<std::ptrdiff_t>(end), [&](const SortKey& key) {
                         return texts[key.row] == texts[keys[begin].row];
                       })) {
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(begin),
                  keys.begin() + static_cast<std::ptrdiff_t>(end),
                  [&](const SortKey& a, const SortKey& b) {
                    // string_view compares bytes as unsigned, the same order TextWord packs them
                    // in, so this sort continues the one by keys without contradicting it.
                    const int compared = texts[a.row].compare(texts[b.row]);
                    if (compared != 0) return descending ? compared > 0 : compared < 0;
                    return a.row < b.row;
                  });
      }
      begin = end;
    }
  } else {
    for (std::size_t row = 0; row < rows; ++row) {
      keys[row] = {NumberKey(ReadCell(row, field)) ^ flip, 0, 0, static_cast<std::uint32_t>(row)};
    }
    std::sort(keys.begin(), keys.end(), KeyBefore);
  }
  indexed.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) indexed[i] = keys[i].row;
  return indexed;
}

// Rebuilds the shown rows and keeps the current row when it is still shown; otherwise the first
// shown row becomes current. With narrow the present view is filtered again instead of all rows,
// which is right only if the new filter accepts no row the old one refused. Recalculating and
// notifying are left to the caller.
void TClientDataSet::Impl::BuildView(bool narrow) {
  const std::int64_t wanted = current;
  std::vector<std::uint32_t> shown;
  if (Viewed()) {
    std::vector<std::uint32_t> all;
    const std::vector<std::uint32_t>* from = &view;
    if (!narrow) {
      if (indexName.empty()) {
        all.resize(RowCount());
        std::iota(all.begin(), all.end(), std::uint32_t{0});
        from = &all;
      } else {
        from = &IndexedRows();
      }
    }
    if (filter == nullptr) {
      shown = *from;
    } else {
      shown.reserve(from->size());
      for (const std::uint32_t row : *from) {
        if (filter(TRowValues(self, row))) shown.push_back(row);
      }
    }
  }
  // The view is replaced only after the filter has seen the rows, so a filter that throws leaves
  // the old view, position and current row in place.
  view = std::move(shown);
  position = PositionOf(wanted);
  if (position < 0 && ShownCount() > 0) position = 0;
  current =
      position < 0 ? -1 : static_cast<std::int64_t>(RowAt(static_cast<std::size_t>(position)));
  bof = position <= 0;
  eof = ShownCount() == 0;
}

// Leaves current and position to the caller, since they still refer to the view that is going.
void TClientDataSet::Impl::DropView() {
  filter = nullptr;
  indexName.clear();
  textOrder = nullptr;
  indexed.clear();
  view.clear();
}

void TClientDataSet::Impl::Load(DataPacketPtr newPacket) {
  // Open passes the kept packet, which is null until SetData has supplied one.
  if (!newPacket) throw EDatabaseError(Described("没有数据包，不能打开"));
  // Work out the field layout first: a packet that does not fit leaves the
  // record set as it was.
  const bool fromPacket = fields.empty() || fieldsFromPacket;
  std::vector<std::unique_ptr<TField>> newFields;
  std::vector<std::size_t> newColumnOf;
  std::vector<std::size_t> newCalcSlot;
  std::size_t newCalcCount = 0;
  if (fromPacket) {
    for (const ColumnDef& column : newPacket->Columns()) {
      TFieldDef def{column.name, column.type, column.size, {}, false};
      newFields.emplace_back(new TField(&self, std::move(def), newFields.size()));
      newColumnOf.push_back(newColumnOf.size());
      newCalcSlot.push_back(kNone);
    }
  } else {
    for (const auto& field : fields) {
      // Calculated fields take consecutive slots instead of columns. With fields A, B, C, D of
      // which B and D are calculated, the slots are none, 0, none, 1, and calcCount ends at 2.
      if (field->Calculated()) {
        newColumnOf.push_back(kNone);
        newCalcSlot.push_back(newCalcCount++);
        continue;
      }
      const auto column = newPacket->ColumnIndex(field->FieldName());
      if (!column) {
        throw EDatabaseError(Described("的数据包中没有字段" + Quoted(field->FieldName())));
      }
      const ColumnDef& def = newPacket->Columns()[*column];
      if (!CanRead(field->DataType(), def.type)) {
        throw EDatabaseError("字段" + Quoted(field->FieldName()) + "（" +
                             FieldTypeName(field->DataType()) + "）与数据包列" + Quoted(def.name) +
                             "（" + FieldTypeName(def.type) + "）类型不符");
      }
      if (field->DataType() == FieldType::DateTime && def.type != FieldType::DateTime) {
        RequireMoments(*newPacket, *column, field->FieldName());
      }
      newColumnOf.push_back(*column);
      newCalcSlot.push_back(kNone);
    }
  }

  // Remembered before the state changes: ActiveChanged is sent only when the set was closed, and a
  // reload sends DataSetChanged alone.
  const bool wasActive = state != TDataSetState::Inactive;
  if (fromPacket) {
    fields = std::move(newFields);
    fieldsFromPacket = true;
  }
  columnOf = std::move(newColumnOf);
  cellsOf.assign(columnOf.size(), nullptr);
  for (std::size_t i = 0; i < columnOf.size(); ++i) {
    // These pointers lead into the packet object and stay good when newPacket is moved into packet
    // below, because that moves the pointer and not the packet.
    if (columnOf[i] != kNone) cellsOf[i] = &newPacket->data_[columnOf[i]];
  }
  textCells = newPacket->text_.get();
  AttachFieldsToPacket();
  calcSlot = std::move(newCalcSlot);
  calcCount = newCalcCount;
  noCalcValues.assign(calcCount, std::monostate{});
  packet = std::move(newPacket);
  loadedRows = packet->RowCount();
  appendedRows = 0;
  changes.Clear();
  calcValues.clear();
  // Bookmarks without key values name a row by number, which means nothing in another load; the
  // new generation makes them fail.
  ++generation;
  state = TDataSetState::Browse;
  // Hashes the rows through ReadCell, so it has to come after the new columns, loadedRows and the
  // emptied change log are in place.
  IndexKeys();
  current = loadedRows > 0 ? 0 : -1;
  position = current;
  bof = true;
  eof = loadedRows == 0;
  indexed.clear();
  std::exception_ptr viewFailed;
  if (Viewed()) {
    try {
      current = -1;  // the first row shown becomes current
      BuildView(false);
    } catch (...) {
      // The rows are loaded; a filter or index that cannot take them goes.
      viewFailed = std::current_exception();
      DropView();
      current = position = loadedRows > 0 ? 0 : -1;
      bof = true;
      eof = loadedRows == 0;
    }
  }
  RecalcCurrent();
  if (!wasActive) Notify(TDataEvent::ActiveChanged);
  Notify(TDataEvent::DataSetChanged);
  // Thrown last, so that the rows are usable and observers know of them by the time the caller
  // hears that the filter or index was dropped.
  if (viewFailed) std::rethrow_exception(viewFailed);
}

void TClientDataSet::Impl::CheckActive(const char* action) const {
  if (state == TDataSetState::Inactive)
    throw EDatabaseError(Described(std::string("未打开，不能") + action));
}

// An edit belongs to the current row, so it is posted before that row can change.
void TClientDataSet::Impl::PostPending() {
  if (Editing()) self.Post();
}

// Staying on the same row neither recalculates nor sends a scroll event. BuildView sets current
// without coming through here, which is why its callers send DataSetScroll themselves.
void TClientDataSet::Impl::MoveTo(std::int64_t row) {
  if (row == current) return;
  current = row;
  RecalcCurrent();
  Notify(TDataEvent::DataSetScroll);
}

bool TClientDataSet::Impl::CellEquals(std::size_t row, std::size_t field,
                                      std::string_view text) const {
  return CellTextEquals(fields[field]->DataType(), ReadCell(row, field), text);
}

// Throws EDatabaseError when a key name matches no field, unlike IndexKeys, which then just builds
// no index.
std::vector<std::size_t> TClientDataSet::Impl::KeyFieldIndexes() const {
  std::vector<std::size_t> indexes;
  std::string_view names = keyFields;
  while (!names.empty()) {
    // Without another semicolon find answers npos, and min turns that into the end of the text.
    // "id; name;" yields id and name: blanks are trimmed and empty parts are skipped.
    const std::size_t end = std::min(names.find(';'), names.size());
    const std::string name = Trim(names.substr(0, end));
    if (!name.empty()) indexes.push_back(self.FieldByName(name).Index());
    names.remove_prefix(end == names.size() ? end : end + 1);
  }
  return indexes;
}

namespace {

// The alternative of CellView a field of `type` reads as, when not null.
std::size_t ViewKind(FieldType type) {
  // The numbers are positions in the CellView variant and have to follow its order of
  // alternatives; 0 is null there.
  switch (type) {
    case FieldType::String:
    case FieldType::Memo:
      return 1;
    case FieldType::Float:
    case FieldType::DateTime:
      return 2;
    case FieldType::Integer:
      return 3;
    case FieldType::Boolean:
      return 4;
  }
  return 0;
}

// Copies viewed text into a string, so that the value outlives the packet or log entry it was read
// from.
CellValue Owned(const CellView& view) {
  return std::visit(
      [](const auto& value) -> CellValue {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          return std::string(value);
        } else {
          return value;
        }
      },
      view);
}

}  // namespace

// Hashes the key fields of the loaded rows so that bookmarks are found without a walk. Both index
// members are emptied first, so each early return leaves no index rather than one for the former
// keys.
void TClientDataSet::Impl::IndexKeys() {
  keyIndex.Clear();
  indexedKeys.clear();
  std::vector<std::size_t> keys;
  std::string_view names = keyFields;
  while (!names.empty()) {
    const std::size_t end = std::min(names.find(';'), names.size());
    const std::string name = Trim(names.substr(0, end));
    names.remove_prefix(end == names.size() ? end : end + 1);
    if (name.empty()) continue;
    const TField* field = self.FindField(name);
    if (field == nullptr || calcSlot[field->Index()] != kNone) return;  // found by walking
    keys.push_back(field->Index());
  }
  if (keys.empty()) return;
  // Straight after a load every row reads the packet's own values.
  keyIndex.Build(loadedRows, [&](std::size_t row) {
    std::uint64_t hash = 0;
    // FindBookmarkRow combines the hashes from the same start value and in the same key order; the
    // two have to stay alike or no lookup would hit.
    for (const std::size_t key : keys) hash = CombineHash(hash, HashCell(ReadCell(row, key)));
    return hash;
  });
  indexedKeys = std::move(keys);
}

// Values of the same kind are compared directly. Otherwise the texts decide, so a bookmark that
// holds the integer 5 still finds its row after a reload in which the key field is text and reads
// "5".
bool TClientDataSet::Impl::KeyCellEquals(std::size_t row, std::size_t field, const CellValue& key,
                                         const std::string& keyText) const {
  const CellView cell = ReadCell(row, field);
  const CellView wanted = ViewOf(key);
  if (cell.index() == wanted.index()) return cell == wanted;
  return CellTextEquals(fields[field]->DataType(), cell, keyText);
}

// Looks in three places, cheapest first: the row number the bookmark remembers, the key index,
// then all rows. Filtered-out rows are found as well; callers check whether the row is shown.
std::optional<std::size_t> TClientDataSet::Impl::FindBookmarkRow(const TBookmark& bookmark) const {
  if (state == TDataSetState::Inactive || bookmark.IsNull()) return std::nullopt;
  const auto row = static_cast<std::size_t>(bookmark.row_);
  if (bookmark.key_.empty()) {
    if (bookmark.generation_ == generation && row < RowCount()) return row;
    return std::nullopt;
  }
  const std::vector<std::size_t> keys = KeyFieldIndexes();
  // The key fields were changed since the bookmark was taken, so its values cannot be paired with
  // them.
  if (keys.size() != bookmark.key_.size()) return std::nullopt;
  const auto matches = [&](std::size_t candidate) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (!KeyCellEquals(candidate, keys[k], bookmark.key_[k], bookmark.keyText_[k])) return false;
    }
    return true;
  };
  // Most often the row is still where it was.
  if (row < RowCount() && matches(row)) return row;
  // The index answers only for the key fields it was built from, in the same order.
  if (keyIndex.Built() && keys == indexedKeys) {
    std::uint64_t hash = 0;
    bool sameKinds = true;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const CellView key = ViewOf(bookmark.key_[k]);
      hash = CombineHash(hash, HashCell(key));
      // A null key counts as the right kind for any field, because null cells were hashed as null
      // too.
      sameKinds =
          sameKinds && (key.index() == 0 || key.index() == ViewKind(fields[keys[k]]->DataType()));
    }
    if (const auto found = keyIndex.Find(hash, matches)) return found;
    // The index holds every row's key as loaded: a miss is final unless
    // local changes or appended rows may hold the key, or the bookmark's
    // values are of another type than the fields' (then their text decides).
    if (sameKinds && changes.Empty() && appendedRows == 0) return std::nullopt;
  }
  // The lowest row whose keys match is taken when several do.
  for (std::size_t candidate = 0; candidate < RowCount(); ++candidate) {
    if (matches(candidate)) return candidate;
  }
  return std::nullopt;
}

void TClientDataSet::Impl::Notify(TDataEvent event, const TField* field) {
  // Observers may remove themselves (or others) while being told: their slots
  // are nulled meanwhile and swept once the outermost notification ends.
  struct Sweep {
    Impl& data;
    // A destructor does the counting down so that the count is also right when an observer throws;
    // otherwise removed observers would leave null slots behind for good.
    ~Sweep() {
      if (--data.notifying == 0) std::erase(data.observers, nullptr);
    }
  } sweep{*this};
  ++notifying;
  // By index: an observer may attach another while notified, which can move
  // the vector's storage under a range loop.
  for (std::size_t i = 0; i < observers.size(); ++i) {  // NOLINT(modernize-loop-convert)
    // The size is read again on each turn, so an observer attached during the notification is told
    // of this event too.
    if (TDataSetObserver* observer = observers[i]) observer->DataSetEvent(event, field);
  }
}

// Which calculated fields depend on the changed cell is unknown, so all of them are announced.
void TClientDataSet::Impl::NotifyCalcFieldsChanged() {
  if (!HasCalcFields()) return;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (calcSlot[i] != kNone) Notify(TDataEvent::RecordChanged, fields[i].get());
  }
}

// Callers pass the rest of a sentence, which continues right after the record set's quoted name,
// or after the bare noun when it has none.
std::string TClientDataSet::Impl::Described(const std::string& what) const {
  return "记录集" + (self.name_.empty() ? std::string() : Quoted(self.name_)) + what;
}

// --- TClientDataSet --------------------------------------------------------

TClientDataSet::TClientDataSet(std::string name)
    : name_(std::move(name)), d_(std::make_unique<Impl>(*this)) {}

// Defaulted here because unique_ptr needs the complete Impl to destroy it.
TClientDataSet::~TClientDataSet() = default;

// Works only while the set is closed, since Load lays out columns and slots by field index. Names
// must differ by more than ASCII case, because lookups ignore it: "ID" is refused once "id"
// exists.
TField& TClientDataSet::AddField(TFieldDef def) {
  if (Active()) throw EDatabaseError(d_->Described("已打开，不能再添加字段" + Quoted(def.name)));
  if (def.name.empty()) throw EDatabaseError(d_->Described("的字段必须有名称"));
  if (FindField(def.name) != nullptr) {
    throw EDatabaseError(d_->Described("已有字段" + Quoted(def.name)));
  }
  d_->fields.emplace_back(new TField(this, std::move(def), d_->fields.size()));
  return *d_->fields.back();
}

std::size_t TClientDataSet::FieldCount() const { return d_->fields.size(); }

TField& TClientDataSet::Fields(std::size_t index) const {
  if (index >= d_->fields.size()) {
    throw EDatabaseError(d_->Described("没有第 " + std::to_string(index) + " 个字段（共 " +
                                       std::to_string(d_->fields.size()) + " 个）"));
  }
  return *d_->fields[index];
}

TField* TClientDataSet::FindField(std::string_view name) const {
  for (const auto& field : d_->fields) {
    if (EqualsIgnoringAsciiCase(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name)) return *field;
  throw EDatabaseError(d_->Described("中没有字段" + Quoted(name)));
}

// The names are not checked here. An unknown one shows up as EDatabaseError when a bookmark is
// taken or looked up by key.
void TClientDataSet::SetKeyFields(std::string names) {
  d_->keyFields = std::move(names);
  if (Active()) {
    d_->IndexKeys();
  } else {
    // While closed there are no rows to hash; the next Load builds the index.
    d_->keyIndex.Clear();
    d_->indexedKeys.clear();
  }
}

void TClientDataSet::SetData(const Variant& data) { SetData(data.AsPacket()); }

void TClientDataSet::SetData(DataPacketPtr packet) { d_->Load(std::move(packet)); }

const DataPacketPtr& TClientDataSet::Data() const { return d_->packet; }

void TClientDataSet::Open() {
  // Close keeps the packet, so opening again shows its values without a new SetData; the local
  // changes are gone by then.
  if (!Active()) d_->Load(d_->packet);
}

// Throws away a pending edit and all local changes instead of posting them. The packet, the filter
// and the index field are kept and apply again at the next load.
void TClientDataSet::Close() {
  if (!Active()) return;
  Impl& d = *d_;
  d.changes.Clear();
  d.calcValues.clear();
  d.keyIndex.Clear();
  d.indexedKeys.clear();
  d.appendedRows = 0;
  d.state = TDataSetState::Inactive;
  d.current = -1;
  d.position = -1;
  d.indexed.clear();
  d.view.clear();
  d.bof = d.eof = true;
  d.SyncPacketRow();
  // Destroys fields that were made from the packet, so references to them end here, before
  // ActiveChanged is sent. Fields added through AddField survive.
  if (d.fieldsFromPacket) {
    d.fields.clear();
    d.columnOf.clear();
    d.cellsOf.clear();
    d.calcSlot.clear();
    d.fieldsFromPacket = false;
  }
  d.Notify(TDataEvent::ActiveChanged);
}

bool TClientDataSet::Active() const { return d_->state != TDataSetState::Inactive; }

void TClientDataSet::First() {
  d_->CheckActive("定位到首记录");
  d_->PostPending();
  // Both flags are set before the move, since the move notifies observers that may ask for Bof and
  // Eof. In an empty set both are true.
  d_->bof = true;
  d_->eof = d_->ShownCount() == 0;
  d_->MoveToPosition(d_->ShownCount() > 0 ? 0 : -1);
}

void TClientDataSet::Last() {
  d_->CheckActive("定位到末记录");
  d_->PostPending();
  d_->eof = true;
  d_->bof = d_->ShownCount() == 0;
  d_->MoveToPosition(static_cast<std::int64_t>(d_->ShownCount()) - 1);
}

void TClientDataSet::Next() {
  d_->CheckActive("定位到下一条记录");
  d_->PostPending();
  // Reaching the last row does not set eof; trying to pass it does. With 3 rows, Next from
  // position 1 goes to 2 with eof false, and the following call sets eof and stays, so a loop
  // until Eof visits the last row too.
  if (d_->position + 1 >= static_cast<std::int64_t>(d_->ShownCount())) {
    d_->eof = true;
    return;
  }
  d_->bof = d_->eof = false;
  d_->MoveToPosition(d_->position + 1);
}

void TClientDataSet::Prior() {
  d_->CheckActive("定位到上一条记录");
  d_->PostPending();
  // Mirrors Next: bof is set by trying to go before the first row, and the row stays current.
  if (d_->position <= 0) {
    d_->bof = true;
    return;
  }
  d_->bof = d_->eof = false;
  d_->MoveToPosition(d_->position - 1);
}

bool TClientDataSet::Eof() const { return !Active() || d_->eof; }
bool TClientDataSet::Bof() const { return !Active() || d_->bof; }
bool TClientDataSet::IsEmpty() const { return RecordCount() == 0; }
// Counts the rows shown, so a filter lowers it.
int TClientDataSet::RecordCount() const {
  return Active() ? static_cast<int>(d_->ShownCount()) : 0;
}
// Counts from 1, and gives 0 when no row is current, as position is then -1.
int TClientDataSet::RecNo() const { return Active() ? static_cast<int>(d_->position + 1) : 0; }

void TClientDataSet::SetRecNo(int recNo) {
  d_->CheckActive("定位记录");
  if (recNo < 1 || recNo > RecordCount()) {
    throw EDatabaseError(d_->Described("没有第 " + std::to_string(recNo) + " 条记录（共 " +
                                       std::to_string(RecordCount()) + " 条）"));
  }
  // Posted only after the number was accepted, so a refused one leaves the edit open.
  d_->PostPending();
  d_->bof = d_->eof = false;
  d_->MoveToPosition(recNo - 1);
}

TDataSetState TClientDataSet::State() const { return d_->state; }

void TClientDataSet::Edit() {
  Impl& d = *d_;
  d.CheckActive("编辑");
  // Also covers a row being appended, which then simply stays in its Insert state.
  if (d.Editing()) return;
  if (d.current < 0) throw EDatabaseError(d.Described("为空，不能编辑"));
  // Has to come before the first change, because Cancel returns the row to what is remembered
  // here.
  d.changes.BeginEdit(static_cast<std::size_t>(d.current));
  d.state = TDataSetState::Edit;
  d.Notify(TDataEvent::StateChanged);
}

void TClientDataSet::Append() {
  Impl& d = *d_;
  d.CheckActive("追加记录");
  d.PostPending();
  // Where Cancel goes back to; -1 when the set was empty.
  d.rowBeforeInsert = d.current;
  ++d.appendedRows;
  d.current = static_cast<std::int64_t>(d.RowCount()) - 1;
  if (d.Viewed()) {
    // A new row is shown last, whatever the filter and the order.
    d.view.push_back(static_cast<std::uint32_t>(d.current));
    // An empty indexed means that no order was built. Pushing the row into it then would make
    // IndexedRows take this one row for the whole order.
    if (!d.indexed.empty()) d.indexed.push_back(static_cast<std::uint32_t>(d.current));
  }
  d.position = static_cast<std::int64_t>(d.ShownCount()) - 1;
  d.changes.BeginEdit(static_cast<std::size_t>(d.current));
  d.state = TDataSetState::Insert;
  d.bof = d.eof = false;
  d.RecalcCurrent();
  d.Notify(TDataEvent::StateChanged);
  d.Notify(TDataEvent::DataSetChanged);
}

void TClientDataSet::Post() {
  Impl& d = *d_;
  if (!d.Editing()) return;
  const bool newRow = d.state == TDataSetState::Insert;
  d.changes.PostEdit(newRow);
  d.state = TDataSetState::Browse;
  // The view is not rebuilt, so the row stays visible in its place even when its new values no
  // longer suit the filter or the order.
  d.RecalcCurrent();
  d.Notify(TDataEvent::StateChanged);
  if (newRow) d.Notify(TDataEvent::DataSetChanged);
}

void TClientDataSet::Cancel() {
  Impl& d = *d_;
  if (!d.Editing()) return;
  const std::vector<std::size_t> restored = d.changes.CancelEdit();
  // A cancelled append removes the row itself. It has the highest row number, so no other row is
  // renumbered.
  if (d.state == TDataSetState::Insert) {
    d.calcValues.erase(static_cast<std::size_t>(d.current));
    --d.appendedRows;
    std::erase(d.view, static_cast<std::uint32_t>(d.current));
    std::erase(d.indexed, static_cast<std::uint32_t>(d.current));
    d.state = TDataSetState::Browse;
    // Takes the row that was current before Append, limited to the rows that are left.
    d.current = std::min(d.rowBeforeInsert, static_cast<std::int64_t>(d.RowCount()) - 1);
    d.position = d.PositionOf(d.current);
    d.bof = d.eof = d.ShownCount() == 0;
    d.RecalcCurrent();
    d.Notify(TDataEvent::StateChanged);
    d.Notify(TDataEvent::DataSetChanged);
    return;
  }
  d.state = TDataSetState::Browse;
  d.RecalcCurrent();
  d.Notify(TDataEvent::StateChanged);
  // Announces just the fields whose values went back, so an edit cancelled before any change sends
  // no RecordChanged.
  for (const std::size_t field : restored)
    d.Notify(TDataEvent::RecordChanged, d.fields[field].get());
  if (!restored.empty()) d.NotifyCalcFieldsChanged();
}

// Drops a pending edit together with the posted changes, without posting it first. Merged changes
// and merged appended rows stay.
void TClientDataSet::CancelUpdates() {
  Impl& d = *d_;
  if (!Active()) return;
  const bool wasEditing = d.Editing();
  d.changes.DiscardUnmerged();
  d.calcValues.clear();
  // With 10 loaded rows and 12 rows at the last merge, 2 appended rows remain; without a merge the
  // count is 0 and none do.
  d.appendedRows =
      d.changes.MergedRowCount() > d.loadedRows ? d.changes.MergedRowCount() - d.loadedRows : 0;
  d.state = TDataSetState::Browse;
  const auto rows = static_cast<std::uint32_t>(d.RowCount());
  std::erase_if(d.view, [rows](std::uint32_t row) { return row >= rows; });
  std::erase_if(d.indexed, [rows](std::uint32_t row) { return row >= rows; });
  if (d.current < static_cast<std::int64_t>(rows)) {
    d.position = d.PositionOf(d.current);
  } else {
    // The current row was an appended one that is gone, so the row now at the same place is taken,
    // or the last one shown.
    d.position = std::min(d.position, static_cast<std::int64_t>(d.ShownCount()) - 1);
    d.current = d.position < 0
                    ? -1
                    : static_cast<std::int64_t>(d.RowAt(static_cast<std::size_t>(d.position)));
  }
  if (d.ShownCount() == 0) d.bof = d.eof = true;
  d.RecalcCurrent();
  if (wasEditing) d.Notify(TDataEvent::StateChanged);
  d.Notify(TDataEvent::DataSetChanged);
}

// The packet is not rewritten: merged values stay in the change log and merely count as loaded. A
// pending edit is posted first and so becomes part of the merge.
void TClientDataSet::MergeChangeLog() {
  Impl& d = *d_;
  if (!Active()) return;
  d.PostPending();
  d.changes.Merge(d.RowCount());
  d.SyncPacketRow();
}

int TClientDataSet::ChangeCount() const { return static_cast<int>(d_->changes.ChangeCount()); }

// Without a current row the result is a null bookmark. For each key field both the value and its
// text are kept, as the text is needed when the field has another type after a reload.
TBookmark TClientDataSet::GetBookmark() const {
  TBookmark bookmark;
  if (!Active() || d_->current < 0) return bookmark;
  const auto row = static_cast<std::size_t>(d_->current);
  bookmark.valid_ = true;
  bookmark.generation_ = d_->generation;
  bookmark.row_ = d_->current;
  for (const std::size_t key : d_->KeyFieldIndexes()) {
    const CellView cell = d_->ReadCell(row, key);
    bookmark.key_.push_back(Owned(cell));
    bookmark.keyText_.push_back(FormatCell(d_->fields[key]->DataType(), cell));
  }
  return bookmark;
}

// The row must be shown as well as exist; a row hidden by the filter makes the bookmark invalid
// until the filter lets it through.
bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const {
  const auto row = d_->FindBookmarkRow(bookmark);
  return row.has_value() && d_->PositionOf(static_cast<std::int64_t>(*row)) >= 0;
}

bool TClientDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (!Active()) return false;
  // A pending edit is posted even when the bookmark then turns out to lead nowhere.
  d_->PostPending();
  const auto row = d_->FindBookmarkRow(bookmark);
  if (!row) return false;
  const std::int64_t shown = d_->PositionOf(static_cast<std::int64_t>(*row));
  if (shown < 0) return false;  // filtered out
  d_->bof = d_->eof = false;
  d_->MoveToPosition(shown);
  return true;
}

void TClientDataSet::FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark(); }

bool TClientDataSet::Locate(std::string_view fieldName, std::string_view value) {
  if (!Active()) return false;
  const std::size_t field = FieldByName(fieldName).Index();
  d_->PostPending();
  // Searches from the first shown row in shown order, wherever the current row is. Field texts are
  // compared, so an empty value finds a null cell. When nothing matches, the current row stays.
  for (std::size_t shown = 0; shown < d_->ShownCount(); ++shown) {
    if (d_->CellEquals(d_->RowAt(shown), field, value)) {
      d_->bof = d_->eof = false;
      d_->MoveToPosition(static_cast<std::int64_t>(shown));
      return true;
    }
  }
  return false;
}

void TClientDataSet::SetFilter(TRowFilter filter, bool narrows) {
  Impl& d = *d_;
  // Narrowing needs a view made by an earlier filter; if there was none, or the set is closed, the
  // rows are taken from the start.
  const bool narrowing = narrows && d.filter != nullptr && filter != nullptr && Active();
  // After the swap the parameter holds the old filter, ready to be put back if the new one throws.
  // On a closed set the new filter waits for the next load.
  std::swap(d.filter, filter);
  if (!Active()) return;
  d.PostPending();
  const std::int64_t before = d.current;
  try {
    d.BuildView(narrowing);
  } catch (...) {
    d.filter = std::move(filter);
    // Not narrowed: the old filter is run over all rows again in index order.
    d.BuildView(false);
    throw;
  }
  d.RecalcCurrent();
  d.Notify(TDataEvent::DataSetChanged);
  // BuildView may have chosen another current row without an event, so the scroll is reported
  // here.
  if (d.current != before) d.Notify(TDataEvent::DataSetScroll);
}

bool TClientDataSet::Filtered() const { return d_->filter != nullptr; }

void TClientDataSet::SetIndexField(std::string_view fieldName, bool descending,
                                   TTextOrder textOrder) {
  Impl& d = *d_;
  // Checked before anything is assigned, so an unknown name leaves the present order as it was. On
  // a closed set the name is looked up at the next load. An empty name means load order.
  if (!fieldName.empty() && Active()) FieldByName(fieldName);  // EDatabaseError when missing
  d.indexName = std::string(fieldName);
  d.descending = descending;
  d.textOrder = std::move(textOrder);
  // The cached order belongs to the former field and direction, and left in place it would be
  // reused as it is.
  d.indexed.clear();
  if (!Active()) return;
  d.PostPending();
  const std::int64_t before = d.current;
  d.BuildView(false);
  d.RecalcCurrent();
  d.Notify(TDataEvent::DataSetChanged);
  if (d.current != before) d.Notify(TDataEvent::DataSetScroll);
}

const std::string& TClientDataSet::IndexFieldName() const { return d_->indexName; }
bool TClientDataSet::IndexDescending() const { return d_->descending; }

// Text is viewed where it lies. Other values are formatted into formatted_, so such a view lasts
// only until the next call on the same object that formats a value.
std::string_view TRowValues::Text(std::size_t fieldIndex) const {
  const TClientDataSet::Impl& d = *dataSet_.d_;
  const CellView cell = d.ReadCell(row_, fieldIndex);
  if (const auto* text = std::get_if<std::string_view>(&cell)) return *text;
  formatted_ = FormatCell(d.fields[fieldIndex]->DataType(), cell);
  return formatted_;
}

int TClientDataSet::CurrentRow() const { return Active() ? static_cast<int>(d_->position) : -1; }

// The row counts from 0 in the shown order and is translated by RowAt. The current row does not
// move, though reading a calculated field may run OnCalcFields for the row asked for.
std::string TClientDataSet::DisplayText(int row, std::size_t fieldIndex) {
  if (!Active()) return {};
  const TField& field = Fields(fieldIndex);
  if (row < 0 || static_cast<std::size_t>(row) >= d_->ShownCount()) {
    throw EDatabaseError(d_->Described("没有第 " + std::to_string(row) + " 行（共 " +
                                       std::to_string(d_->ShownCount()) + " 行）"));
  }
  return FormatCell(field.DataType(),
                    d_->ReadCell(d_->RowAt(static_cast<std::size_t>(row)), fieldIndex));
}

// Null and repeated observers are ignored, so one observer is told once per event. Only the
// pointer is kept, so an observer has to be removed before it is destroyed.
void TClientDataSet::AddObserver(TDataSetObserver* observer) {
  if (observer != nullptr &&
      std::find(d_->observers.begin(), d_->observers.end(), observer) == d_->observers.end()) {
    d_->observers.push_back(observer);
  }
}

void TClientDataSet::RemoveObserver(TDataSetObserver* observer) {
  auto& observers = d_->observers;
  const auto found = std::find(observers.begin(), observers.end(), observer);
  if (found == observers.end()) return;
  // Erasing during a notification would shift the next observer into a slot the loop has already
  // passed, and it would miss the event.
  if (d_->notifying > 0) {
    *found = nullptr;
  } else {
    observers.erase(found);
  }
}

}  // namespace vcl
