/*
 * Binds Qt widgets to a field of a data source's current row. Signals from the source run a
 * guarded Refresh, which looks the field up through TFieldLink and shows its value. In the other
 * direction, the memo and the lookup box put a browsed row into editing and store the operator's
 * input as text. Their refreshing_ flag separates the two directions, so that showing a value does
 * not write it and writing one does not trigger a redisplay midway. The lookup box also keeps a
 * list of keys parallel to its visible items.
 */
#include "platform/ui/DBControls.h"

#include <QColor>
#include <QScopedValueRollback>
#include <QTextCursor>

#include "platform/data/TextFind.h"
#include "platform/ui/HandlerGuard.h"

namespace vcl {

namespace {

// Points `control` at another source: it stops hearing the previous one and
// runs `refresh` (guarded) whenever the new one reports changed rows or values.
template <class Control>
void FollowRows(TDataSource* previous, TDataSource* source, Control* control,
                void (Control::*refresh)()) {
  if (previous) QObject::disconnect(previous, nullptr, control, nullptr);
  if (!source) return;
  const auto guarded = [control, refresh](auto&&...) {
    RunGuarded([&] { (control->*refresh)(); });
  };
  // `control` is also the context object, so Qt drops the connection when the widget is destroyed
  // and the captured pointer is not used after that.
  QObject::connect(source, &TDataSource::activeChanged, control, guarded);
  QObject::connect(source, &TDataSource::dataSetChanged, control, guarded);
  QObject::connect(source, &TDataSource::recordChanged, control, guarded);
}

// As FollowRows, and also when the current row moves or changes state
// (a cancelled edit puts the old values back).
template <class Control>
void FollowCurrentRow(TDataSource* previous, TDataSource* source, Control* control,
                      void (Control::*refresh)()) {
  FollowRows(previous, source, control, refresh);
  if (!source) return;
  const auto guarded = [control, refresh] { RunGuarded([&] { (control->*refresh)(); }); };
  QObject::connect(source, &TDataSource::scrolled, control, guarded);
  QObject::connect(source, &TDataSource::stateChanged, control, guarded);
}

// The field ready to take a value: the row goes into editing when it is browsed.
TField& EditableField(TField& field) {
  TClientDataSet& dataSet = field.DataSet();
  // In another state Edit is not called, and the value goes straight to the row as it stands.
  if (dataSet.State() == TDataSetState::Browse) dataSet.Edit();
  return field;
}

}  // namespace

TField* TFieldLink::Field() const {
  TClientDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
  // The field is looked up on each call and not cached, so a closed data set or a changed name
  // takes effect at once; callers must expect null.
  if (!dataSet || !dataSet->Active() || fieldName_.isEmpty()) return nullptr;
  return dataSet->FindField(fieldName_.toStdString());
}

QString TFieldLink::Text() const {
  const TField* field = Field();
  return field ? QString::fromStdString(field->AsString()) : QString();
}

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

void TDBEdit::SetDataSource(TDataSource* source) {
  // Has to run before the link changes, because link_ still names the source to disconnect from.
  FollowCurrentRow(link_.DataSource(), source, this, &TDBEdit::Refresh);
  link_.SetDataSource(source);
  Refresh();
}

void TDBEdit::SetDataField(const QString& name) {
  link_.SetDataField(name);
  Refresh();
}

void TDBEdit::Refresh() {
  const QString text = link_.Text();
  // Setting equal text would needlessly lose the cursor position and selection.
  if (text == this->text()) return;
  setText(text);
  // setText leaves the cursor at the end; moving it back shows the start of a long value.
  setCursorPosition(0);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) { SetWantTabs(false); }

TDBMemo::TDBMemo(QWidget* parent) : TMemo(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Comes before the early return, so the marks also follow text that Refresh has loaded.
    if (!markedUtf8_.empty()) Mark();
    if (refreshing_ || isReadOnly()) return;
    // Stays false when WriteBack throws. By then its guard has put refreshing_ back, so the
    // Refresh below is not skipped.
    bool written = false;
    RunGuarded([&] {
      WriteBack();
      written = true;
    });
    // A row that would not take the text shows its own value again.
    if (!written) RunGuarded([this] { Refresh(); });
  });
}

void TDBMemo::SetDataSource(TDataSource* source) {
  FollowCurrentRow(link_.DataSource(), source, this, &TDBMemo::Refresh);
  link_.SetDataSource(source);
  Refresh();
}

void TDBMemo::SetDataField(const QString& name) {
  link_.SetDataField(name);
  Refresh();
}

void TDBMemo::Refresh() {
  // While the operator's text is being written, the record set's reports
  // (editing begun, value changed) describe that text: nothing to show.
  if (refreshing_) return;
  const QString text = link_.Text();
  if (text == toPlainText()) return;
  // setPlainText emits textChanged; without the flag, merely showing a row would write it back and
  // put it into editing.
  const QScopedValueRollback guard(refreshing_, true);
  setPlainText(text);
}

void TDBMemo::SetMarkedText(const QString& text) {
  markedUtf8_ = text.toStdString();
  Mark();
}

void TDBMemo::Mark() {
  QList<QTextEdit::ExtraSelection> marks;
  // An empty text must not get into the loop, since the search moves on by the length of the
  // marked text.
  if (!markedUtf8_.empty()) {
    const TTextFinder finder(markedUtf8_);
    const std::string text = toPlainText().toStdString();
    // The finder counts UTF-8 bytes while cursor positions count UTF-16 units, so both length and
    // start are converted: "abc" in "日期 abc" is at byte 7 but at position 3.
    const auto length = static_cast<int>(QString::fromStdString(markedUtf8_).size());
    for (std::size_t at = finder.Find(text); at != std::string::npos;
         at = finder.Find(text, at + markedUtf8_.size())) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(document());
      const auto start =
          static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(at)).size());
      mark.cursor.setPosition(start);
      mark.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
      mark.format.setBackground(QColor(255, 226, 122));
      marks.append(mark);
    }
  }
  // Runs with an empty list too, which removes earlier marks.
  setExtraSelections(marks);
}

// Gives pairs of start and length in UTF-16 units, read from the cursors of the marks now set.
QList<QPair<int, int>> TDBMemo::MarkedPlaces() const {
  QList<QPair<int, int>> places;
  for (const QTextEdit::ExtraSelection& mark : extraSelections()) {
    places.append(
        {mark.cursor.selectionStart(), mark.cursor.selectionEnd() - mark.cursor.selectionStart()});
  }
  return places;
}

void TDBMemo::WriteBack() {
  TField* field = link_.Field();
  if (!field) return;
  // Must precede EditableField: the change to editing is reported at once, and a Refresh at that
  // point would replace the typed text with the old value.
  const QScopedValueRollback guard(refreshing_, true);
  EditableField(*field).SetAsString(toPlainText().toStdString());
}

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
  // Qt emits activated for the operator's choices and not for setCurrentIndex, so Refresh does not
  // end up in Choose.
  connect(this, &QComboBox::activated, this, [this](int index) {
    RunGuarded([&] { Choose(index); });
    // Shows what the row holds now: the choice, or the old key when refused.
    RunGuarded([this] { Refresh(); });
  });
}

void TDBLookupComboBox::SetDataSource(TDataSource* source) {
  FollowCurrentRow(link_.DataSource(), source, this, &TDBLookupComboBox::Refresh);
  link_.SetDataSource(source);
  Refresh();
}

void TDBLookupComboBox::SetDataField(const QString& name) {
  link_.SetDataField(name);
  Refresh();
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  // Moves of the list's current row are not followed, as the items do not depend on it.
  FollowRows(listSource_.data(), source, this, &TDBLookupComboBox::ReloadList);
  listSource_ = source;
  ReloadList();
}

void TDBLookupComboBox::SetKeyField(const QString& name) {
  keyField_ = name;
  // The box stays empty until list source, key field and list field all resolve, so these setters
  // may be called in any order.
  ReloadList();
}

void TDBLookupComboBox::SetListField(const QString& name) {
  listField_ = name;
  ReloadList();
}

void TDBLookupComboBox::SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

QString TDBLookupComboBox::DisplayText() const { return currentText(); }

void TDBLookupComboBox::Refresh() {
  if (refreshing_) return;
  const QScopedValueRollback guard(refreshing_, true);
  const TField* field = link_.Field();
  // A key that is not in the list gives index -1, which shows no choice; with duplicate keys the
  // first one is selected.
  setCurrentIndex(field ? static_cast<int>(keys_.indexOf(QString::fromStdString(field->AsString())))
                        : -1);
}

void TDBLookupComboBox::showPopup() {
  // Keeps the list closed when read-only; a choice made by keyboard or wheel is still turned down
  // in Choose, and the Refresh after it restores the row's value.
  if (!readOnly_) QComboBox::showPopup();
}

// Reads the list rows by position, so the list's current row stays put.
void TDBLookupComboBox::ReloadList() {
  {
    // Held just for this inner block: the Refresh at the end would return at once if the flag were
    // still set.
    const QScopedValueRollback guard(refreshing_, true);
    clear();
    keys_.clear();
    TClientDataSet* list = listSource_ ? listSource_->DataSet() : nullptr;
    const TField* key = list && list->Active() ? list->FindField(keyField_.toStdString()) : nullptr;
    const TField* name =
        list && list->Active() ? list->FindField(listField_.toStdString()) : nullptr;
    if (key && name) {
      for (int row = 0; row < list->RecordCount(); ++row) {
        // Key and item are appended in step, so item i belongs to keys_[i]; Choose and Refresh
        // rely on this.
        keys_.append(QString::fromStdString(list->DisplayText(row, key->Index())));
        addItem(QString::fromStdString(list->DisplayText(row, name->Index())));
      }
    }
  }
  Refresh();
}

void TDBLookupComboBox::Choose(int index) {
  if (readOnly_ || index < 0 || index >= keys_.size()) return;
  TField* field = link_.Field();
  if (!field) return;
  const QScopedValueRollback guard(refreshing_, true);
  // Stores the key and not the visible text: with keys "10" and "20", choosing index 1 writes
  // "20".
  EditableField(*field).SetAsString(keys_.at(index).toStdString());
}

}  // namespace vcl
