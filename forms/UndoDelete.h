#pragma once

#include <QKeySequence>
#include <QWidget>
#include <string>

class QAction;
class QLabel;
class TfrmUserIdea;

// After the operator's own delete, when the host offers undoing it: the
// window's status line says "已删除 … 撤销", and 撤销 there (a click, or Tab
// to it and Enter), the context menu's 撤销删除(&U), Alt+U anywhere in the
// window or Ctrl+Z outside a text box bring the entry back through the
// server, which allows it only to the worker who deleted it and only for a
// while. The line then says what came back.
class UndoDeleteBar : public QWidget {
  Q_OBJECT
 public:
  // The bar at the foot of `window`, hidden until a delete; nullptr, and
  // nothing added to the window, when the host does not offer it.
  static UndoDeleteBar* MakeFor(TfrmUserIdea& window);

  // The undo's own key: Ctrl+Z is a text box's own undo while one has the
  // focus, and Alt+U, the menu item's letter, is no other key's.
  static QKeySequence OwnKey();

  // The entry `id` of subscriber `callerNo`, who left the name `nickname`,
  // was just deleted.
  void Deleted(const std::string& id, const std::string& callerNo, const std::string& nickname);
  QAction* UndoAction() const { return undo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit UndoDeleteBar(TfrmUserIdea& window);
  void Undo();
  void Clear();

  TfrmUserIdea& window_;
  QLabel* message_;
  QLabel* undone_;  // what the last undo brought back, below the bar
  QAction* undo_;
  std::string deletedId_;
  QString deletedEntry_;  // the entry as the status line names it
};
