/*
 * Keeps edited cells in two layers over the original records: rows_ for unmerged changes and
 * merged_ for those Merge has folded in. An edit runs from BeginEdit through Set calls to PostEdit
 * or CancelEdit, with the row's earlier changes saved so that cancelling can restore them.
 */
#include "platform/data/ChangeLog.h"

#include <algorithm>
#include <utility>

namespace vcl {

const CellValue* ChangeLog::Find(std::size_t row, std::size_t field) const {
  // The newer layer is searched first. A field unset there falls through to merged_, while a field
  // set to null counts as found.
  for (const auto* layer : {&rows_, &merged_}) {
    const auto found = layer->find(row);
    if (found != layer->end() && field < found->second.size() && found->second[field]) {
      return &*found->second[field];
    }
  }
  return nullptr;
}

void ChangeLog::Set(std::size_t row, std::size_t field, std::size_t fieldCount, CellValue value) {
  RowChanges& changes = rows_[row];
  changes.resize(fieldCount);
  changes[field] = std::move(value);
}

void ChangeLog::BeginEdit(std::size_t row) {
  editRow_ = row;
  const auto found = rows_.find(row);
  beforeEdit_.reset();
  if (found != rows_.end()) beforeEdit_ = found->second;
}

void ChangeLog::PostEdit(bool newRow) {
  // A new row is posted even if no field was set.
  if (editRow_ && (newRow || rows_.contains(*editRow_))) posted_.insert(*editRow_);
  editRow_.reset();
  beforeEdit_.reset();
}

std::vector<std::size_t> ChangeLog::CancelEdit() {
  std::vector<std::size_t> changedFields;
  if (!editRow_) return changedFields;
  const auto found = rows_.find(*editRow_);
  if (found != rows_.end()) {
    const RowChanges& now = found->second;
    for (std::size_t field = 0; field < now.size(); ++field) {
      const bool hadValue = beforeEdit_ && (*beforeEdit_)[field].has_value();
      // Lists only fields whose value differs: "a" changed to "b" is reported, "a" set to "a"
      // again is not.
      if (now[field] != (hadValue ? (*beforeEdit_)[field] : std::nullopt)) {
        changedFields.push_back(field);
      }
    }
    if (beforeEdit_) {
      found->second = std::move(*beforeEdit_);
    } else {
      // The row had no unmerged changes before this edit, so its whole entry goes.
      rows_.erase(found);
    }
  }
  editRow_.reset();
  beforeEdit_.reset();
  return changedFields;
}

void ChangeLog::Clear() {
  DiscardUnmerged();
  merged_.clear();
  mergedRows_ = 0;
}

void ChangeLog::Merge(std::size_t rowCount) {
  for (auto& [row, changes] : rows_) {
    RowChanges& kept = merged_[row];
    kept.resize(std::max(kept.size(), changes.size()));
    for (std::size_t field = 0; field < changes.size(); ++field) {
      // Unset fields must not overwrite values merged earlier.
      if (changes[field]) kept[field] = std::move(changes[field]);
    }
  }
  mergedRows_ = rowCount;
  DiscardUnmerged();
}

void ChangeLog::DiscardUnmerged() {
  rows_.clear();
  posted_.clear();
  editRow_.reset();
  beforeEdit_.reset();
}

}  // namespace vcl
