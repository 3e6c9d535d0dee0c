#pragma once

#include <chrono>
#include <optional>

// When a window asks the store what changed, given the store's signals.
//
// The store announces changes at most once per protocol::kAnnouncePaceMs:
// a change made within that time after an announcement is not announced
// itself, but is committed before the pace ends. A question asked
// protocol::kChangesFoldMs (no less than the pace) after a signal therefore
// sees every change that signal stands for. The first signal starts the
// wait; the ones within it ride along, and those the question does not
// answer (it came less than a fold after them) by one more a fold later, so
// that a busy store costs a window one question per fold.
namespace feedback {

class ChangeFold {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeFold(Clock::duration fold);

  void Signal(Clock::time_point now);
  // When the next question is due, if one is.
  std::optional<Clock::time_point> Due() const { return due_; }
  // The due question is being asked at `now`.
  void Asked(Clock::time_point now);
  // The window stops following the store: nothing is due.
  void Reset();

 private:
  Clock::duration fold_;
  std::optional<Clock::time_point> due_;
  std::optional<Clock::time_point> lastWithin_;  // the last signal while waiting
};

}  // namespace feedback
