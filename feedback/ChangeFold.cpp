/*
 * Holds at most one deadline, which a signal arms and asking either clears or moves one fold on.
 */
#include "feedback/ChangeFold.h"

namespace feedback {

ChangeFold::ChangeFold(Clock::duration fold) : fold_(fold) {}

void ChangeFold::Signal(Clock::time_point now) {
  if (!due_) {
    due_ = now + fold_;
  } else {
    lastWithin_ = now;
  }
}

void ChangeFold::Asked(Clock::time_point now) {
  // Fold 5, signals at 0 and 2, asked at 5: 2 + 5 > 5, so due again at 10.
  if (lastWithin_ && *lastWithin_ + fold_ > now) {
    due_ = now + fold_;
  } else {
    due_.reset();
  }
  lastWithin_.reset();
}

void ChangeFold::Reset() {
  due_.reset();
  lastWithin_.reset();
}

}  // namespace feedback
