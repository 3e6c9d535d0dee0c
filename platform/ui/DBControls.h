#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <string>

#include "platform/ui/DataSource.h"
#include "platform/ui/UiExport.h"

namespace vcl {

// Shared binding of a control to one field of a data source's current row.
class PLATFORM_UI_EXPORT TFieldLink {
 public:
  void SetDataSource(TDataSource* source) { source_ = source; }
  TDataSource* DataSource() const { return source_; }
  void SetDataField(const QString& name) { fieldName_ = name; }
  const QString& DataField() const { return fieldName_; }
  // The bound field, or nullptr when unbound, closed or unknown.
  TField* Field() const;
  // The field's text in the current row; empty when there is none.
  QString Text() const;

 private:
  QPointer<TDataSource> source_;
  QString fieldName_;
};

// Read-only line edit showing one field of the current row.
class PLATFORM_UI_EXPORT TDBEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);
  TDataSource* DataSource() const { return link_.DataSource(); }
  const QString& DataField() const { return link_.DataField(); }
  // Shows the field's current text again.
  void Refresh();

 private:
  TFieldLink link_;
};

// Multi-line text box. Tab moves the focus to the next control, as in any
// other box, unless the memo wants tabs: then Tab types a tab character into
// the text. Shift+Tab moves back either way.
class PLATFORM_UI_EXPORT TMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(bool wantTabs READ WantTabs WRITE SetWantTabs)
 public:
  explicit TMemo(QWidget* parent = nullptr);
  bool WantTabs() const { return !tabChangesFocus(); }
  void SetWantTabs(bool wantTabs) { setTabChangesFocus(!wantTabs); }
};

// Multi-line box for one field. Unless read-only, typing puts the row into
// editing and writes the field.
class PLATFORM_UI_EXPORT TDBMemo : public TMemo {
  Q_OBJECT
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);
  TDataSource* DataSource() const { return link_.DataSource(); }
  const QString& DataField() const { return link_.DataField(); }
  void Refresh();
  // Marks every place of `text` in the box's text (ASCII letters in either
  // case), followed as the text changes; empty marks nothing.
  void SetMarkedText(const QString& text);
  // The marked places: start and length in the box's characters.
  QList<QPair<int, int>> MarkedPlaces() const;

 private:
  void WriteBack();
  void Mark();
  TFieldLink link_;
  bool refreshing_ = false;
  std::string markedUtf8_;
};

// Chooser bound to a key field of the current row: lists the list source's
// display field, shows the name for the current key (empty when no row has
// it), and writes the chosen row's key into the bound field (editing the row).
class PLATFORM_UI_EXPORT TDBLookupComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);
  void SetListSource(TDataSource* source);
  void SetKeyField(const QString& name);
  void SetListField(const QString& name);
  void SetReadOnly(bool readOnly);
  // The name shown for the current key; empty when none.
  QString DisplayText() const;
  void Refresh();

 protected:
  // A read-only chooser does not drop down.
  void showPopup() override;

 private:
  void ReloadList();
  void Choose(int index);
  TFieldLink link_;
  QPointer<TDataSource> listSource_;
  QString keyField_;
  QString listField_;
  QStringList keys_;
  bool readOnly_ = false;
  bool refreshing_ = false;
};

}  // namespace vcl
