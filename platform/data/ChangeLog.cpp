#include "platform/data/ChangeLog.h"

#include <utility>

namespace vcl {

const CellValue* ChangeLog::Find(std::size_t row, std::size_t field) const {
  const auto found = rows_.find(row);
  if (found == rows_.end() || !found->second[field]) return nullptr;
  return &*found->second[field];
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
      if (now[field] != (hadValue ? (*beforeEdit_)[field] : std::nullopt)) {
        changedFields.push_back(field);
      }
    }
    if (beforeEdit_) {
      found->second = std::move(*beforeEdit_);
    } else {
      rows_.erase(found);
    }
  }
  editRow_.reset();
  beforeEdit_.reset();
  return changedFields;
}

void ChangeLog::Clear() {
  rows_.clear();
  posted_.clear();
  editRow_.reset();
  beforeEdit_.reset();
}

}  // namespace vcl
