#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/CellValue.h"
#include "platform/data/ChangeLog.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/PacketCells.h"
#include "platform/data/RowKeyIndex.h"

namespace vcl {

// The inside of a record set, shared by TClientDataSet and TField.
//
// Rows 0 .. loadedRows-1 are the packet's rows, read in place; rows appended
// locally follow them and hold only what the change log has for them. The
// calculated values are computed per row on demand and cached until the row
// or the list changes.
struct TClientDataSet::Impl {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit Impl(TClientDataSet& owner) : self(owner) {}

  // Row whose values the fields read and write: the row being computed during
  // OnCalcFields, else the current row; -1 with none.
  std::int64_t ActiveRow() const { return calcRow >= 0 ? calcRow : current; }
  std::size_t RowCount() const { return loadedRows + appendedRows; }
  bool Editing() const { return state == TDataSetState::Edit || state == TDataSetState::Insert; }

  CellView ReadCell(std::size_t row, std::size_t field) const;
  // Sets the record set's packetRow_ after anything that may change the
  // active row, the loaded rows or the change log: fields then read the
  // packet's own values straight from there.
  void SyncPacketRow() const;
  // Points the fields at their cells in the packet just loaded.
  void AttachFieldsToPacket();
  std::string_view PacketText(std::size_t row, std::size_t field) const {
    return textCells->Cell(row, cellsOf[field]->textColumn);
  }
  void CheckWritable(std::size_t field) const;
  void Store(std::size_t field, CellValue value);

  // Calculated values of a row, computed on first use.
  const std::vector<CellValue>& CalcValues(std::size_t row) const;
  std::vector<CellValue>& ComputeCalcValues(std::size_t row) const;
  void RecalcCurrent();
  bool HasCalcFields() const { return calcCount > 0 && self.OnCalcFields != nullptr; }

  // The rows shown: with a filter or an index field, those of `view` in its
  // order; otherwise every row as loaded. `position` is the current row's
  // place among them (-1 with none).
  bool Viewed() const { return filter != nullptr || !indexName.empty(); }
  std::size_t ShownCount() const { return Viewed() ? view.size() : RowCount(); }
  std::size_t RowAt(std::size_t shown) const { return Viewed() ? view[shown] : shown; }
  std::int64_t PositionOf(std::int64_t row) const;
  void MoveToPosition(std::int64_t shown);
  // Works the shown rows out again; the current row stays when still shown,
  // else the first shown row becomes current (not notified).
  void BuildView(bool narrow);
  // Every row in the index field's order (kept in `indexed` until the rows change).
  const std::vector<std::uint32_t>& IndexedRows();
  void DropView();

  void Load(DataPacketPtr newPacket);
  void CheckActive(const char* action) const;
  void PostPending();
  void MoveTo(std::int64_t row);
  bool CellEquals(std::size_t row, std::size_t field, std::string_view text) const;
  std::vector<std::size_t> KeyFieldIndexes() const;
  // Indexes the loaded rows by their key fields, when those are data fields.
  void IndexKeys();
  // Whether the row's key cell equals a bookmark's key value.
  bool KeyCellEquals(std::size_t row, std::size_t field, const CellValue& key,
                     const std::string& keyText) const;
  std::optional<std::size_t> FindBookmarkRow(const TBookmark& bookmark) const;
  void Notify(TDataEvent event, const TField* field = nullptr);
  void NotifyCalcFieldsChanged();
  std::string Described(const std::string& what) const;  // what, naming the record set

  TClientDataSet& self;
  std::vector<std::unique_ptr<TField>> fields;
  bool fieldsFromPacket = false;
  std::vector<std::size_t> columnOf;  // packet column of each data field; kNone when calculated
  std::vector<const DataPacket::Column*> cellsOf;    // that column's cells; null when calculated
  const DataPacket::TextCells* textCells = nullptr;  // the packet's text
  std::vector<std::size_t> calcSlot;  // slot among a row's calculated values; kNone for data fields
  std::size_t calcCount = 0;
  std::string keyFields;
  std::vector<std::size_t> indexedKeys;  // the fields keyIndex hashes; empty without one
  RowKeyIndex keyIndex;                  // the loaded rows by their packet key values

  DataPacketPtr packet;
  TDataSetState state = TDataSetState::Inactive;
  std::size_t loadedRows = 0;
  std::size_t appendedRows = 0;
  std::int64_t current = -1;
  std::int64_t rowBeforeInsert = -1;
  bool bof = true;
  bool eof = true;
  std::uint64_t generation = 0;  // counts loads, so positional bookmarks expire
  ChangeLog changes;

  TRowFilter filter;
  std::string indexName;
  bool descending = false;
  TTextOrder textOrder;                // empty: text by its bytes
  std::vector<std::uint32_t> indexed;  // every row in index order; empty until needed
  std::vector<std::uint32_t> view;
  std::int64_t position = -1;

  mutable std::unordered_map<std::size_t, std::vector<CellValue>> calcValues;
  mutable std::int64_t calcRow = -1;
  std::vector<CellValue> noCalcValues;  // what calculated fields read without OnCalcFields

  std::vector<TDataSetObserver*> observers;
  int notifying = 0;  // removals during a notification leave a null slot until it ends
};

}  // namespace vcl
