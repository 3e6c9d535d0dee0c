#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class TfrmUserIdea;

namespace useridea {

// Find and sort over the feedback window's loaded list, without a request:
// Ctrl+F opens a find box that narrows the list as one types to the entries
// whose message, reply, nickname or number holds the text, marking it in the
// list and the detail panel; Escape closes it and shows the whole list again
// at the same entry, from the box or the list. A click on a column's title,
// or Ctrl+Shift+S in the list on its current column, orders the list by it
// (again: descending), Chinese text in pinyin order.
class ListFind : public QObject {
  Q_OBJECT
 public:
  explicit ListFind(TfrmUserIdea& form);

  // Orders the list by the list's current column.
  static QKeySequence SortKey();

  void Open();   // shows the find box, its text selected
  void Close();  // hides it and shows the whole list
  QLineEdit* Box() const { return box_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Find(const QString& text);
  void ShowCount();

  TfrmUserIdea& form_;
  QLabel* label_;
  QLineEdit* box_;
  QLabel* count_;
  QString found_;  // the text the list is narrowed by
};

}  // namespace useridea
