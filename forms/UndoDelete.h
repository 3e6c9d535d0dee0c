#pragma once

#include <QWidget>
#include <string>

class QAction;
class QLabel;
class TfrmUserIdea;

// After the operator's own delete, when the host offers undoing it: the
// window's status line says "已删除 … 撤销", and 撤销 there, the context
// menu's 撤销删除(&U) or Ctrl+Z bring the entry back through the server,
// which allows it only to the worker who deleted it and only for a while.
class UndoDeleteBar : public QWidget {
  Q_OBJECT
 public:
  // The bar at the foot of `window`, hidden until a delete; nullptr, and
  // nothing added to the window, when the host does not offer it.
  static UndoDeleteBar* MakeFor(TfrmUserIdea& window);

  // The entry `id` of subscriber `callerNo` was just deleted.
  void Deleted(const std::string& id, const std::string& callerNo);
  QAction* UndoAction() const { return undo_; }

 private:
  explicit UndoDeleteBar(TfrmUserIdea& window);
  void Undo();
  void Clear();

  TfrmUserIdea& window_;
  QLabel* message_;
  QAction* undo_;
  std::string deletedId_;
};
