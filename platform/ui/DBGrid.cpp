/*
 * Shows a record set as a table and keeps the selected row and the record set's current row the
 * same. The data source's signals reach the model, which resets itself or announces changed cells,
 * and also the grid, which then selects the current row again. In the other direction, a selection
 * made in the view goes through FollowSelection to the record set. Both directions share the
 * syncing_ flag, so that one does not set off the other. A title click sorts through the record
 * set's own index, not in the model, so model rows and record positions stay the same numbers.
 */
#include "platform/ui/DBGrid.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <algorithm>
#include <exception>
#include <numeric>
#include <unordered_map>

#include "platform/data/AsciiCase.h"
#include "platform/data/TextFind.h"
#include "platform/ui/GridCellStyle.h"
#include "platform/ui/HandlerGuard.h"

namespace vcl {

namespace {

// The row indicator's marker for the current row.
const QString kCurrentRowMarker = QStringLiteral("▶");
// The background of a cell holding the text being found.
const QColor kMarkedCell(255, 226, 122);

}  // namespace

// Ranks texts in three passes: each distinct text gets a slot, the slots are sorted by collation
// key, and the slots in the result are replaced by ranks. For "b", "a", "b" the slots are 0, 1, 0,
// the sorted order is 1, 0, and the ranks returned are 1, 0, 1. The locale is captured by value,
// so the function can outlive the argument.
TTextOrder CollatedTextOrder(const QLocale& locale) {
  return [locale](const std::vector<std::string_view>& texts) {
    QCollator collator(locale);
    // Runs of digits compare as numbers, so "Item 2" comes before "Item 10".
    collator.setNumericMode(true);
    // Lists repeat their texts (regions, names): a key per distinct text.
    std::unordered_map<std::string_view, std::uint32_t> slotOf;
    std::vector<QCollatorSortKey> keys;
    std::vector<std::uint32_t> ranks(texts.size());
    for (std::size_t row = 0; row < texts.size(); ++row) {
      // The next free slot is the number of keys so far, so slot n always belongs to keys[n]. The
      // map holds views into the caller's texts, which is enough because it lives only for this
      // call.
      const auto [at, added] =
          slotOf.try_emplace(texts[row], static_cast<std::uint32_t>(keys.size()));
      if (added) {
        keys.push_back(collator.sortKey(
            QString::fromUtf8(texts[row].data(), static_cast<qsizetype>(texts[row].size()))));
      }
      // Holds the slot for now; the last loop turns it into the rank.
      ranks[row] = at->second;
    }
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<std::uint32_t> rankOf(keys.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // The rank rises only where the key differs from the one before, so different texts that
      // collate as equal share a rank and count as ties.
      if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0) ++rank;
      rankOf[order[i]] = rank;
    }
    for (std::uint32_t& slot : ranks) slot = rankOf[slot];
    return ranks;
  };
}

TDataSetTableModel::TDataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The old source is disconnected first, so setting the same source twice does not deliver its
// signals twice. The closing Reset also runs for a null source and leaves the model without rows.
void TDataSetTableModel::SetDataSource(TDataSource* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source) {
    connect(source, &TDataSource::activeChanged, this, &TDataSetTableModel::Reset);
    connect(source, &TDataSource::dataSetChanged, this, &TDataSetTableModel::Reset);
    connect(source, &TDataSource::recordChanged, this, &TDataSetTableModel::CurrentRowChanged);
    connect(source, &TDataSource::scrolled, this, &TDataSetTableModel::MoveIndicator);
  }
  Reset();
}

void TDataSetTableModel::SetColumns(std::vector<TGridColumn> columns) {
  columns_ = std::move(columns);
  Reset();
}

TClientDataSet* TDataSetTableModel::ActiveDataSet() const {
  TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  return dataSet && dataSet->Active() ? dataSet : nullptr;
}

// Returns nullptr for a closed record set, a column out of range or a column whose field was not
// found. The field is looked up through the record set at each call and no pointer to it is kept,
// so callers need only check for nullptr.
const TField* TDataSetTableModel::ColumnField(int column) const {
  TClientDataSet* dataSet = ActiveDataSet();
  if (!dataSet || column < 0 || column >= static_cast<int>(fieldIndexes_.size())) return nullptr;
  const int index = fieldIndexes_[static_cast<std::size_t>(column)];
  return index < 0 ? nullptr : &dataSet->Fields(static_cast<std::size_t>(index));
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const TClientDataSet* dataSet = ActiveDataSet();
  return dataSet ? dataSet->RecordCount() : 0;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

void TDataSetTableModel::SetMarkedText(const QString& text) {
  if (text == markedText_) return;
  markedText_ = text;
  markedUtf8_ = text.toStdString();
  // An empty table has no first or last cell to name in the signal. Only the background is
  // announced, since the texts stay as they were.
  if (rowCount() > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }
}

// Answers two roles: the cell's text, and its background while a marked text is set. The
// background is decided by searching the same display text that the cell shows, not the raw field
// value.
QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  const bool marking = role == Qt::BackgroundRole && !markedUtf8_.empty();
  if ((role != Qt::DisplayRole && !marking) || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
    return {};
  }
  const TField* field = ColumnField(index.column());
  if (!field) return {};
  // Painting must not throw: a cell whose text cannot be made stays empty.
  try {
    const std::string text = field->DataSet().DisplayText(index.row(), field->Index());
    if (marking) return TTextFinder(markedUtf8_).In(text) ? QVariant(kMarkedCell) : QVariant();
    return QString::fromStdString(text);
  } catch (const std::exception& error) {
    qWarning("%s", error.what());
    return {};
  }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) {
    const TClientDataSet* dataSet = ActiveDataSet();
    if (!dataSet || section < 0 || section >= dataSet->RecordCount()) return {};
    return dataSet->CurrentRow() == section ? kCurrentRowMarker : QString();
  }
  if (section < 0 || section >= columnCount()) return {};
  const TGridColumn& column = columns_[static_cast<std::size_t>(section)];
  // The heading is the column's own title, else the field's display label, else the bare field
  // name, so a column without a matching field still has a heading.
  if (!column.title.isEmpty()) return column.title;
  const TField* field = ColumnField(section);
  return field ? QString::fromStdString(field->DisplayLabel()) : column.fieldName;
}

// Looks up the columns' fields again between the begin and end calls, so views read the new
// indexes only once they are complete. Each column adds exactly one entry, which keeps positions
// equal: with fields ID, NAME and columns NAME, OTHER the result is 1, -1.
void TDataSetTableModel::Reset() {
  beginResetModel();
  fieldIndexes_.clear();
  const TClientDataSet* dataSet = ActiveDataSet();
  for (const TGridColumn& column : columns_) {
    const TField* field = dataSet ? dataSet->FindField(column.fieldName.toStdString()) : nullptr;
    fieldIndexes_.push_back(field ? static_cast<int>(field->Index()) : -1);
  }
  // Set without emitting indicatorMoved, because the reset already makes the view draw its headers
  // again.
  indicatorRow_ = dataSet ? dataSet->CurrentRow() : -1;
  endResetModel();
}

// Announces the whole current row, whichever field changed. Without columns there is no last cell
// to name, hence the early return.
void TDataSetTableModel::CurrentRowChanged() {
  const TClientDataSet* dataSet = ActiveDataSet();
  const int row = dataSet ? dataSet->CurrentRow() : -1;
  if (row < 0 || row >= rowCount() || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole});
}

void TDataSetTableModel::MoveIndicator() {
  const TClientDataSet* dataSet = ActiveDataSet();
  const int previous = indicatorRow_;
  indicatorRow_ = dataSet ? dataSet->CurrentRow() : -1;
  // Not headerDataChanged: the view would measure its row headers again and
  // lay the grid out anew at every step, though only the marker moved.
  if (previous != indicatorRow_) emit indicatorMoved(previous, indicatorRow_);
}

// The model must be set before the connections below, because setModel creates the selection model
// they use. It also connects the view's own reset handling first, so FollowDataSet selects a row
// after the view has dropped its old selection.
TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetTableModel(this)) {
  setModel(model_);
  setStyle(new TGridCellStyle(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  setTabKeyNavigation(true);
  setWordWrap(false);
  horizontalHeader()->setVisible(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setVisible(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setHighlightSections(false);
  FitRowHeight();
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { FollowSelection(current); });
  connect(selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
          [this](const QModelIndex& current) {
            // Clearing the selection reports an invalid index; ignoring it keeps the column for
            // the next time there are rows.
            if (current.isValid()) column_ = current.column();
          });
  connect(model_, &QAbstractItemModel::modelReset, this, &TDBGrid::FollowDataSet);
  connect(model_, &TDataSetTableModel::indicatorMoved, this, [this](int previous, int current) {
    for (const int row : {previous, current}) RepaintRowHeader(row);
  });
}

void TDBGrid::SetTitleClickSorts(bool sorts) {
  QHeaderView* header = horizontalHeader();
  // Dropping the earlier connection keeps repeated calls from sorting twice on one click, which
  // would reverse the direction straight away.
  disconnect(header, &QHeaderView::sectionClicked, this, nullptr);
  header->setSectionsClickable(sorts);
  if (sorts) {
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([&] { SortByColumn(column); }); });
  }
  ShowSortIndicator();
}

void TDBGrid::SortByColumn(int column) {
  TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  if (!dataSet || column < 0 || column >= static_cast<int>(model_->Columns().size())) return;
  const std::string field =
      model_->Columns()[static_cast<std::size_t>(column)].fieldName.toStdString();
  if (dataSet->FindField(field) == nullptr) return;
  // Descending is asked for only when the same field is already sorted ascending. Clicks on one
  // title therefore give ascending, descending, ascending, while another title starts at
  // ascending.
  const bool again = EqualsIgnoringAsciiCase(dataSet->IndexFieldName(), field);
  dataSet->SetIndexField(field, again && !dataSet->IndexDescending(),
                         collation_ ? CollatedTextOrder(*collation_) : TTextOrder());
  ShowSortIndicator();
}

// The title of the column the record set is ordered by shows the direction.
void TDBGrid::ShowSortIndicator() {
  QHeaderView* header = horizontalHeader();
  const TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  int sorted = -1;
  if (dataSet && !dataSet->IndexFieldName().empty()) {
    const auto& columns = model_->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // When several columns show the same field, the first one gets the arrow.
      if (EqualsIgnoringAsciiCase(columns[i].fieldName.toStdString(), dataSet->IndexFieldName())) {
        sorted = static_cast<int>(i);
        break;
      }
    }
  }
  header->setSortIndicatorShown(sorted >= 0);
  if (sorted >= 0) {
    header->setSortIndicator(sorted,
                             dataSet->IndexDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

// Updates just the strip of the header that this row covers. Rows out of range are skipped,
// including the -1 that stands for no marker.
void TDBGrid::RepaintRowHeader(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  QHeaderView* header = verticalHeader();
  header->viewport()->update(0, header->sectionViewportPosition(row), header->viewport()->width(),
                             header->sectionSize(row));
}

// Rows one line of text high, as a data grid shows them, whatever the style's
// default; follows the grid's font.
void TDBGrid::FitRowHeight() {
  // The 6 extra pixels are shared above and below the text: a font 15 pixels high gives rows of
  // 21.
  const int height = fontMetrics().height() + 6;
  verticalHeader()->setMinimumSectionSize(height);
  verticalHeader()->setDefaultSectionSize(height);
}

void TDBGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitRowHeight();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  // Must be set before the model gets the source: the model's reset calls FollowDataSet, which
  // reads source_.
  source_ = source;
  model_->SetDataSource(source);
  if (source) connect(source, &TDataSource::scrolled, this, &TDBGrid::FollowDataSet);
  FollowDataSet();
}

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  model_->SetColumns(std::move(columns));
  const auto& shown = model_->Columns();
  // Widths can be applied only now, since the header has no sections for the new columns until the
  // model has reset. A negative width leaves the section as the view made it.
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].width >= 0) setColumnWidth(static_cast<int>(i), shown[i].width);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit dblClicked();
}

// Plain Enter ends here as returnPressed and is not passed to the table view; with Shift, Ctrl or
// Alt it goes there like other keys.
void TDBGrid::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter carries the keypad modifier.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    emit returnPressed();
    return;
  }
  QTableView::keyPressEvent(event);
}

// The record set moved (or was reloaded): select its current row.
void TDBGrid::FollowDataSet() {
  if (syncing_) return;
  // setCurrentIndex and clear below report a row change to FollowSelection, which returns at once
  // while the flag is set.
  const QScopedValueRollback guard(syncing_, true);
  const TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  const int row = dataSet && dataSet->Active() ? dataSet->CurrentRow() : -1;
  // Fewer columns than before pull the kept column back into range: column 4 of a grid that now
  // has 3 becomes 2. Without a current row or without columns, the index comes out invalid and the
  // selection is cleared.
  const int column = std::clamp(column_, 0, std::max(model_->columnCount() - 1, 0));
  const QModelIndex target = model_->index(row, column);
  if (!target.isValid()) {
    selectionModel()->clear();
    return;
  }
  selectionModel()->setCurrentIndex(
      target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(target);
}

// The operator moved the selection: move the record set to that row. When the
// record set does not move (a pending edit refused), the selection goes back.
void TDBGrid::FollowSelection(const QModelIndex& current) {
  if (syncing_ || !current.isValid()) return;
  TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active() || dataSet->CurrentRow() == current.row()) return;
  {
    const QScopedValueRollback guard(syncing_, true);
    // Record numbers start at 1 and view rows at 0, so row 4 is record 5. The scrolled signal sent
    // during the move finds the flag set and is ignored.
    RunGuarded([&] { dataSet->SetRecNo(current.row() + 1); });
  }
  // Must stay outside the block above: with the flag still set it would return without doing
  // anything, and a refused move would leave the wrong row selected.
  FollowDataSet();
}

}  // namespace vcl
