#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

#include "platform/data/Variant.h"

class QLabel;
class QPushButton;

namespace server {
class StoreThread;
}  // namespace server

namespace workstation {

class GuiMailbox;

// The small window a request that takes longer than a moment shows: what it
// waits for and a 取消 button. Not modal in Qt's sense (RequestWait keeps
// input from the other windows itself); closing it asks to cancel too.
class WaitDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WaitDialog(QWidget* parent);

  // After 取消: says so and takes no second click.
  void ShowCancelling();

 signals:
  void cancelRequested();

 protected:
  void reject() override;

 private:
  QLabel* text_;
  QPushButton* cancel_;
};

// Runs the requests of a host session on the store's thread (StoreThread),
// so that a request that waits on the database (a lock another session
// holds, a server that does not answer) never stops the window. While a
// request runs, the GUI thread turns a nested event loop, and this is the
// one place that says what runs in it:
// - painting, timers and queued calls run as usual; none of them reaches
//   the store, which only the store's thread touches, and what they post
//   there runs after the request, in order;
// - the operator's input to any window is held back (dropped), but for the
//   wait dialog's;
// - a second request (a timer's, say) is refused at once with
//   "上一个数据库请求还没有完成，请等它完成后再试。", having done nothing;
// - `ended` is emitted once the request is over, for what was put off
//   until then (the store's change news, see ServerSession).
// A request still running after kShowAfter shows a WaitDialog
// "正在等待数据库…"; its 取消 calls `cancel` (the store's cancel, the one
// store call made from this thread), repeated until the request has ended,
// and a request that then fails is told as "操作已取消，本次操作没有完成。".
// A request that ends in time shows nothing. `resume` runs on the store's
// thread before each request (the store's ResumeRequests).
class RequestWait : public QObject {
  Q_OBJECT
 public:
  using Cancel = std::function<void()>;
  // The request's answer comes back through `mailbox`.
  RequestWait(server::StoreThread& thread, GuiMailbox& mailbox, Cancel cancel, Cancel resume,
              QObject* parent = nullptr);

  // How long a request runs before its wait shows.
  static constexpr std::chrono::milliseconds kShowAfter{500};

  // Runs `request` on the store's thread and returns its answer or throws
  // what it threw (or the cancellation). Call from the GUI thread.
  vcl::Variant Run(const std::function<vcl::Variant()>& request);
  bool Running() const { return running_; }

 signals:
  // A request is over, answered or failed.
  void ended();
  // The WaitDialog of a request is up.
  void waitShown(WaitDialog* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  server::StoreThread& thread_;
  GuiMailbox& mailbox_;
  Cancel cancel_;
  Cancel resume_;
  bool running_ = false;
  QPointer<WaitDialog> dialog_;  // while it shows: the one window that takes input
};

}  // namespace workstation
