#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

#include "platform/data/Variant.h"

class QLabel;
class QPushButton;

namespace workstation {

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

// Runs the requests of a host session on a thread of their own, so that a
// request that waits on the database — a lock another session holds, a
// server that does not answer — never stops the window: the GUI thread goes
// on with its events (timers, repaints) while it waits, and the operator's
// input to any window is held back, so no second request can start. A
// request still running after kShowAfter shows a WaitDialog "正在等待数据库…";
// its 取消 calls `cancel` (the store's cancel, safe from this thread),
// repeated until the request has ended, and a request that then fails is
// told as "操作已取消，本次操作没有完成。". A request that ends in time shows
// nothing. `resume` runs before each request (the store's ResumeRequests).
// One request at a time: a request started while another runs (a timer's,
// say) is refused.
class RequestWait : public QObject {
  Q_OBJECT
 public:
  using Cancel = std::function<void()>;
  RequestWait(Cancel cancel, Cancel resume, QObject* parent = nullptr);

  // How long a request runs before its wait shows.
  static constexpr std::chrono::milliseconds kShowAfter{500};

  // Runs `request` and returns its answer or throws what it threw (or the
  // cancellation). Call from the GUI thread.
  vcl::Variant Run(const std::function<vcl::Variant()>& request);

 signals:
  // The WaitDialog of a request is up.
  void waitShown(WaitDialog* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Cancel cancel_;
  Cancel resume_;
  bool running_ = false;
  QPointer<WaitDialog> dialog_;  // while it shows: the one window that takes input
};

}  // namespace workstation
