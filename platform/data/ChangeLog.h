#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/CellValue.h"
#include "platform/data/DataExport.h"

namespace vcl {

// The local changes of a record set, kept beside its shared packet: the
// changed cells of each row (rows appended locally have only these), the rows
// whose changes were posted, and what the row being edited held before the
// edit began. Merged changes count as loaded values: undoing the log keeps
// them.
class PLATFORM_DATA_EXPORT ChangeLog {
 public:
  bool Empty() const { return rows_.empty() && merged_.empty(); }
  // The changed value of a cell; nullptr while the cell holds its loaded value.
  const CellValue* Find(std::size_t row, std::size_t field) const;
  void Set(std::size_t row, std::size_t field, std::size_t fieldCount, CellValue value);

  // Remembers the row's changes so far, for CancelEdit.
  void BeginEdit(std::size_t row);
  // Keeps the edit. A new row always counts as a change; an edited row counts
  // when it holds any change.
  void PostEdit(bool newRow);
  // Puts the row back as it was at BeginEdit; answers the fields whose value
  // that changed.
  std::vector<std::size_t> CancelEdit();

  // Rows with posted changes.
  std::size_t ChangeCount() const { return posted_.size(); }
  // Forgets everything, merged values too (a new load or a close).
  void Clear();

  // Makes the changes so far part of the loaded values; `rowCount` rows,
  // appended ones included, then count as loaded.
  void Merge(std::size_t rowCount);
  // Throws away what is not merged.
  void DiscardUnmerged();
  // Rows the last merge kept, appended ones included; 0 without a merge.
  std::size_t MergedRowCount() const { return mergedRows_; }

 private:
  using RowChanges = std::vector<std::optional<CellValue>>;
  std::unordered_map<std::size_t, RowChanges> rows_;
  std::unordered_map<std::size_t, RowChanges> merged_;
  std::size_t mergedRows_ = 0;
  std::unordered_set<std::size_t> posted_;
  std::optional<std::size_t> editRow_;
  std::optional<RowChanges> beforeEdit_;  // empty when the row had no changes
};

}  // namespace vcl
