#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>

#include "workstation/ServerSession.h"

namespace testing_host {

// A window beside a workstation session's requests, to show what the GUI
// thread does while one of them waits: a timer ticks and asks the window to
// repaint, and the window counts its repaints; a button counts its clicks.
// When the session's wait dialog shows, the probe notes the counts, clicks
// the button and starts a second request of the session, as an impatient
// operator or a timer would, and then, with `cancelAfter` set, presses the
// dialog's 取消.
class WaitProbe {
 public:
  explicit WaitProbe(workstation::ServerSession& session,
                     std::optional<std::chrono::milliseconds> cancelAfter);
  ~WaitProbe();
  WaitProbe(const WaitProbe&) = delete;
  WaitProbe& operator=(const WaitProbe&) = delete;

  int Ticks() const { return ticks_; }
  int Paints() const;
  int Clicks() const { return clicks_; }
  int Shown() const { return shown_; }  // wait dialogs shown
  int TicksWhenShown() const { return ticksWhenShown_; }
  int PaintsWhenShown() const { return paintsWhenShown_; }
  // What the second request threw; empty when it was not refused.
  const std::string& SecondRequest() const { return secondRequest_; }
  // The dialog's text when it showed and after 取消.
  const QString& DialogText() const { return dialogText_; }
  const QString& CancellingText() const { return cancellingText_; }

 private:
  class Canvas;
  workstation::ServerSession& session_;
  std::unique_ptr<Canvas> canvas_;
  QPushButton* button_;
  QTimer tick_;
  int ticks_ = 0;
  int clicks_ = 0;
  int shown_ = 0;
  int ticksWhenShown_ = -1;
  int paintsWhenShown_ = -1;
  std::string secondRequest_;
  QString dialogText_, cancellingText_;
};

}  // namespace testing_host
