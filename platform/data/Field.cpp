/*
 * Reads and writes one column of the owner's active row. A TField keeps no value of its own: a
 * read asks the owner's Impl for the active row and then for the cell, so the answer follows the
 * data set as it moves. With no active row, reads give an empty text, 0.0 or null. Writes go
 * through CheckWritable before Store.
 */
#include <utility>

#include "platform/data/CellValue.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ClientDataSetImpl.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"

namespace vcl {

TField::TField(TClientDataSet* owner, TFieldDef def, std::size_t index)
    : owner_(owner), def_(std::move(def)), index_(index) {}

const std::string& TField::DisplayLabel() const {
  return def_.displayLabel.empty() ? def_.name : def_.displayLabel;
}

std::string TField::AsString() const {
  const TClientDataSet::Impl& data = *owner_->d_;
  const std::int64_t row = data.ActiveRow();
  // Must come before the cast below, which would turn a negative row into a huge index.
  if (row < 0) return {};
  return FormatCell(def_.type, data.ReadCell(static_cast<std::size_t>(row), index_));
}

// The field's type is checked before the row, so a non-text field throws even with no active row.
// Nothing is copied here: the view lasts as long as the text ReadCell points to.
std::string_view TField::StringViewOfRecord() const {
  if (def_.type != FieldType::String && def_.type != FieldType::Memo) {
    throw EDatabaseError("字段“" + def_.name + "”（" + FieldTypeName(def_.type) + "）不是文本字段");
  }
  const TClientDataSet::Impl& data = *owner_->d_;
  const std::int64_t row = data.ActiveRow();
  if (row < 0) return {};
  const CellView value = data.ReadCell(static_cast<std::size_t>(row), index_);
  const auto* text = std::get_if<std::string_view>(&value);
  return text != nullptr ? *text : std::string_view();
}

void TField::SetAsString(const std::string& text) {
  TClientDataSet::Impl& data = *owner_->d_;
  data.CheckWritable(index_);
  // If ParseCell throws, Store is not reached.
  data.Store(index_, ParseCell(def_.type, text));
}

// Goes by the kind the cell holds, not by the field's type. Text passes through StrToFloat, which
// throws EConvertError when it is no number; a null gives 0.0.
double TField::FloatOfRecord() const {
  const TClientDataSet::Impl& data = *owner_->d_;
  const std::int64_t row = data.ActiveRow();
  if (row < 0) return 0.0;
  const CellView value = data.ReadCell(static_cast<std::size_t>(row), index_);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean ? 1.0 : 0.0;
  if (const auto* text = std::get_if<std::string_view>(&value)) return StrToFloat(*text);
  return 0.0;
}

bool TField::IsNull() const {
  const TClientDataSet::Impl& data = *owner_->d_;
  const std::int64_t row = data.ActiveRow();
  return row < 0 || std::holds_alternative<std::monostate>(
                        data.ReadCell(static_cast<std::size_t>(row), index_));
}

void TField::Clear() {
  TClientDataSet::Impl& data = *owner_->d_;
  data.CheckWritable(index_);
  data.Store(index_, std::monostate{});
}

}  // namespace vcl
