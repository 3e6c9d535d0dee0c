#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/CellValue.h"
#include "platform/data/DataExport.h"
#include "platform/data/DataPacket.h"
#include "platform/data/PacketCells.h"
#include "platform/data/Variant.h"

namespace vcl {

class TClientDataSet;

// One row's values as a record-set filter reads them, without moving the
// current row.
class PLATFORM_DATA_EXPORT TRowValues {
 public:
  // The field's text in this row: text fields as they lie, other fields as
  // their field text (valid until the next call).
  std::string_view Text(std::size_t fieldIndex) const;

 private:
  friend class TClientDataSet;
  TRowValues(const TClientDataSet& dataSet, std::size_t row) : dataSet_(dataSet), row_(row) {}
  const TClientDataSet& dataSet_;
  std::size_t row_;
  mutable std::string formatted_;
};

// Answers whether a row is shown.
using TRowFilter = std::function<bool(const TRowValues& row)>;

// Orders the texts of an index field as a reader's language does: given
// every row's text, answers each one's rank (lower first, equal for texts
// that order alike). Asked once each time the rows are ordered.
using TTextOrder =
    std::function<std::vector<std::uint32_t>(const std::vector<std::string_view>& texts)>;

enum class TDataSetState { Inactive, Browse, Edit, Insert };

// What a record set tells those who watch it (data sources).
enum class TDataEvent {
  ActiveChanged,   // opened or closed
  DataSetChanged,  // the rows as a whole changed (loaded, cancelled, appended)
  RecordChanged,   // a value of the current row changed; the field is given
  DataSetScroll,   // the current row moved
  StateChanged,    // browse / edit / insert
};

class PLATFORM_DATA_EXPORT TDataSetObserver {
 public:
  virtual ~TDataSetObserver() = default;
  virtual void DataSetEvent(TDataEvent event, const class TField* field) = 0;
};

struct PLATFORM_DATA_EXPORT TFieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;
  std::string displayLabel;
  bool calculated = false;
};

// One column of a record set as its users see it: read and written as text.
// A field belongs to its record set and lives as long as the field list does.
class PLATFORM_DATA_EXPORT TField {
 public:
  const std::string& FieldName() const { return def_.name; }
  FieldType DataType() const { return def_.type; }
  int Size() const { return def_.size; }
  bool Calculated() const { return def_.calculated; }
  // The display label, or the field name when it has none.
  const std::string& DisplayLabel() const;
  std::size_t Index() const { return index_; }
  TClientDataSet& DataSet() const { return *owner_; }

  // Text of the value in the active row: empty when null or when there is no
  // row. Float fields use FloatToStr, date-time fields DateTimeToStr.
  std::string AsString() const;
  // The text of a String or Memo field where it lies, without a copy: valid
  // until the value changes or the record set is loaded or closed. Other
  // field types throw EDatabaseError.
  std::string_view AsStringView() const;
  // Writes the value; the record set must be editing or inserting a row
  // (calculated fields are written only while their row is being computed).
  // Text for a number or date field is parsed, EConvertError when it fails.
  void SetAsString(const std::string& text);
  double AsFloat() const;
  bool IsNull() const;
  void Clear();

 private:
  friend class TClientDataSet;
  TField(TClientDataSet* owner, TFieldDef def, std::size_t index);
  // The reads for any row and state, through the change log and the
  // calculated values; AsStringView and AsFloat take them unless the value
  // lies in the packet untouched.
  std::string_view StringViewOfRecord() const;
  double FloatOfRecord() const;

  TClientDataSet* owner_;
  TFieldDef def_;
  std::size_t index_;
  // The field's cells in the loaded packet, set at each load: the text of a
  // String or Memo data field, the numbers of a Float, DateTime or Integer
  // data field; null otherwise.
  const DataPacket::TextCells* packetText_ = nullptr;
  std::size_t textColumn_ = 0;
  const DataPacket::Column* packetNumbers_ = nullptr;
};

// An opaque mark of one row. It names the row by the record set's key fields
// when it has them, so it still finds the same row after the list is
// reloaded; without key fields it names a position within one load.
class PLATFORM_DATA_EXPORT TBookmark {
 public:
  bool IsNull() const { return !valid_; }

 private:
  friend class TClientDataSet;
  bool valid_ = false;
  std::uint64_t generation_ = 0;
  std::int64_t row_ = -1;
  std::vector<CellValue> key_;        // the key cells' values
  std::vector<std::string> keyText_;  // and their field text, for a key of another type
};

// A client-side table with a current row, loaded from a data packet.
// The packet's values are shared, not copied; local changes are kept beside
// them in a change log until CancelUpdates throws them away.
class PLATFORM_DATA_EXPORT TClientDataSet {
 public:
  explicit TClientDataSet(std::string name = {});
  ~TClientDataSet();
  TClientDataSet(const TClientDataSet&) = delete;
  TClientDataSet& operator=(const TClientDataSet&) = delete;

  const std::string& Name() const { return name_; }

  // Declared fields, in order, before the first open. With none declared, the
  // fields are the packet's columns, made at open and dropped at close.
  TField& AddField(TFieldDef def);
  std::size_t FieldCount() const;
  TField& Fields(std::size_t index) const;
  TField* FindField(std::string_view name) const;    // ignoring ASCII case
  TField& FieldByName(std::string_view name) const;  // EDatabaseError when missing

  // Identity of a row for bookmarks, e.g. "id"; several names joined by ';'.
  void SetKeyFields(std::string names);

  // Loads the packet (a Variant holding one) and opens the record set on its
  // first row. Throws EVariantError for a variant without a packet and
  // EDatabaseError when a declared data field has no column.
  void SetData(const Variant& data);
  void SetData(DataPacketPtr packet);
  const DataPacketPtr& Data() const;

  void Open();   // opens on the packet already set
  void Close();  // drops the change log; fields declared stay
  bool Active() const;

  // Navigation; moving off a row posts its pending edit first.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const;  // 1-based; 0 with no current row
  void SetRecNo(int recNo);

  TDataSetState State() const;
  // Editing needs an open record set with a current row: an empty list is an
  // EDatabaseError, never a phantom row.
  void Edit();
  void Append();  // a new, empty row at the end, in insert state
  void Post();
  void Cancel();
  // Abandons every local change since the last load or merge.
  void CancelUpdates();
  // Posts a pending edit and makes every local change part of the loaded
  // values, as once the server holds them.
  void MergeChangeLog();
  int ChangeCount() const;

  TBookmark GetBookmark() const;
  bool BookmarkValid(const TBookmark& bookmark) const;
  // Goes to the marked row and answers true; when the row is no longer there
  // the current row stays where it is and the answer is false.
  bool GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark);

  // Moves to the first row whose field text equals `value` exactly (whole
  // value, case-sensitive). A closed record set finds nothing.
  bool Locate(std::string_view fieldName, std::string_view value);

  // The rows shown and their order. A filter shows only the rows it answers
  // true for; an index field orders them by that field's values (text by its
  // bytes, numbers and dates by value, null first), rows of equal value in
  // the order they were loaded, descending or not. Rows, RecNo, RecordCount
  // and navigation are those shown. Both are kept across loads and applied
  // to each; the current row stays current while it is shown, else the first
  // shown row becomes current. `narrows`: the new filter drops every row the
  // one in force drops (text typed on), so only the rows shown are tested.
  void SetFilter(TRowFilter filter, bool narrows = false);
  bool Filtered() const;
  // An empty name orders the rows as loaded. `textOrder`, when given, orders
  // a text field by its ranks instead of its bytes.
  void SetIndexField(std::string_view fieldName, bool descending = false,
                     TTextOrder textOrder = {});
  const std::string& IndexFieldName() const;
  bool IndexDescending() const;

  // Fills the calculated fields of the row being computed.
  std::function<void(TClientDataSet&)> OnCalcFields;

  // Row access for grids without moving the current row: 0-based rows.
  int CurrentRow() const;  // -1 with no current row
  std::string DisplayText(int row, std::size_t fieldIndex);

  void AddObserver(TDataSetObserver* observer);
  void RemoveObserver(TDataSetObserver* observer);

 private:
  friend class TField;
  friend class TRowValues;
  struct Impl;
  std::string name_;
  std::unique_ptr<Impl> d_;
  // The active row while the packet holds its values as they are (a loaded
  // row with no local change anywhere); -1 otherwise. Fields read such a row
  // straight from the packet. Kept by Impl::SyncPacketRow.
  std::int64_t packetRow_ = -1;
};

inline std::string_view TField::AsStringView() const {
  const std::int64_t row = owner_->packetRow_;
  if (packetText_ != nullptr && row >= 0) {
    return packetText_->Cell(static_cast<std::size_t>(row), textColumn_);
  }
  return StringViewOfRecord();
}

inline double TField::AsFloat() const {
  const std::int64_t row = owner_->packetRow_;
  if (packetNumbers_ != nullptr && row >= 0) {
    return packetNumbers_->Number(static_cast<std::size_t>(row));
  }
  return FloatOfRecord();
}

}  // namespace vcl
