#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "feedback/ChangeFold.h"

namespace {

using Clock = feedback::ChangeFold::Clock;
using std::chrono::milliseconds;

constexpr int kFold = 250;

// When a window following `signals` (ms from a start, in order) asks: a
// question due at the moment of a signal goes first.
std::vector<int> Questions(const std::vector<int>& signals) {
  const Clock::time_point start{};
  feedback::ChangeFold fold{milliseconds(kFold)};
  std::vector<int> asked;
  const auto askUntil = [&](Clock::time_point until) {
    while (fold.Due() && *fold.Due() <= until) {
      const Clock::time_point due = *fold.Due();
      asked.push_back(static_cast<int>((due - start) / milliseconds(1)));
      fold.Asked(due);
    }
  };
  for (const int signal : signals) {
    askUntil(start + milliseconds(signal));
    fold.Signal(start + milliseconds(signal));
  }
  askUntil(Clock::time_point::max());
  return asked;
}

std::vector<int> Every(int step, int last) {
  std::vector<int> times;
  for (int t = 0; t <= last; t += step) times.push_back(t);
  return times;
}

TEST(ChangeFold, EverySignalIsAnsweredAFoldAfterItAtOneQuestionPerFold) {
  const struct {
    std::vector<int> signals;
    std::vector<int> questions;
  } cases[] = {
      {{0}, {250}},
      {{0, 100}, {250, 500}},  // the second rides along, and is asked again
      {{0, 249}, {250, 500}},
      {{0, 300}, {250, 550}},  // after the wait: a wait of its own
      {{0, 1000}, {250, 1250}},
      {Every(10, 1000), {250, 500, 750, 1000, 1250}},  // a busy store
  };
  for (const auto& c : cases) {
    const std::vector<int> asked = Questions(c.signals);
    EXPECT_EQ(asked, c.questions) << "signals: " << c.signals.size();
    for (const int signal : c.signals) {
      bool answered = false;
      for (const int question : asked) {
        answered = answered || (question >= signal + kFold && question <= signal + 2 * kFold);
      }
      EXPECT_TRUE(answered) << "signal at " << signal << " ms";
    }
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], kFold);
  }
}

TEST(ChangeFold, StoppingDropsWhatWasPending) {
  feedback::ChangeFold fold{milliseconds(kFold)};
  fold.Signal(Clock::time_point{});
  fold.Signal(Clock::time_point{} + milliseconds(10));
  fold.Reset();
  EXPECT_FALSE(fold.Due());
  fold.Signal(Clock::time_point{} + milliseconds(20));
  EXPECT_EQ(fold.Due(), Clock::time_point{} + milliseconds(20 + kFold));
  fold.Asked(*fold.Due());
  EXPECT_FALSE(fold.Due());  // the signals before the stop are not asked again
}

}  // namespace
