#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <QTableView>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DataSource.h"
#include "platform/ui/UiExport.h"

namespace vcl {

// Texts ranked as `locale` collates them (pinyin for Chinese), digits by
// their number; each distinct text's collation key is made once.
PLATFORM_UI_EXPORT TTextOrder CollatedTextOrder(const QLocale& locale);

struct PLATFORM_UI_EXPORT TGridColumn {
  QString fieldName;
  QString title;   // empty: the field's display label
  int width = -1;  // -1: the view's default
};

// Table model over a data source's record set: one row per record, one
// column per grid column. Only the cells asked for are turned into text.
class PLATFORM_UI_EXPORT TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataSetTableModel(QObject* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetColumns(std::vector<TGridColumn> columns);
  const std::vector<TGridColumn>& Columns() const { return columns_; }

  // Cells whose text contains `text` (ASCII letters in either case) are
  // marked with a background; empty marks nothing.
  void SetMarkedText(const QString& text);
  const QString& MarkedText() const { return markedText_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The current-row marker moved from one row's header to another's (-1: none).
  void indicatorMoved(int previousRow, int currentRow);

 private:
  TClientDataSet* ActiveDataSet() const;
  const TField* ColumnField(int column) const;
  void Reset();
  void CurrentRowChanged();
  void MoveIndicator();
  QPointer<TDataSource> source_;
  std::vector<TGridColumn> columns_;
  // Index of each column's field in the record set, -1 when it has none;
  // looked up again whenever the record set's fields may have changed.
  std::vector<int> fieldIndexes_;
  int indicatorRow_ = -1;  // the row whose header shows the marker
  QString markedText_;
  std::string markedUtf8_;
};

// Read-only grid over a data source: title row, row indicator, whole-row
// selection, resizable columns. The selected row and the record set's current
// row follow each other both ways.
class PLATFORM_UI_EXPORT TDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetColumns(std::vector<TGridColumn> columns);
  TDataSetTableModel* Model() const { return model_; }
  // A click on a column's title orders the record set by that column's
  // field, a second click on it descending, the next ascending again; the
  // current row stays current. Off until turned on.
  void SetTitleClickSorts(bool sorts);
  // Text columns order as `locale` collates them; without it, by their bytes.
  void SetSortCollation(const QLocale& locale) { collation_ = locale; }
  // What a click on the title of `column` does.
  void SortByColumn(int column);
  // Marks the cells that contain `text` (see TDataSetTableModel).
  void SetMarkedText(const QString& text) { model_->SetMarkedText(text); }

 signals:
  // Double-click anywhere in the grid, on a row or below the last one.
  void dblClicked();
  // Enter or Return pressed in the grid.
  void returnPressed();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Repaints the header of one row (the marker's old or new place).
  void RepaintRowHeader(int row);
  void FitRowHeight();
  void FollowDataSet();
  void FollowSelection(const QModelIndex& current);
  void ShowSortIndicator();
  TDataSetTableModel* model_;
  std::optional<QLocale> collation_;
  QPointer<TDataSource> source_;
  int column_ = 0;  // the current column, kept while the model resets
  bool syncing_ = false;
};

}  // namespace vcl
