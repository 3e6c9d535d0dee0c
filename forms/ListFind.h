#pragma once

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
// at the same entry. A click on a column's title orders the list by it.
class ListFind : public QObject {
  Q_OBJECT
 public:
  explicit ListFind(TfrmUserIdea& form);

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
