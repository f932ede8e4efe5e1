// The pump throttle of the main window.
#include "ui/pump_throttle.h"

#include <algorithm>
#include <utility>

namespace korvane::ui {

PumpThrottle::PumpThrottle(Clock clock) : clock_(std::move(clock)) {}

bool PumpThrottle::Due() {
  if (!last_) return true;
  if (++pumps_ < next_read_) return false;
  const auto elapsed = clock_() - *last_;
  if (elapsed >= kPumpInterval) return true;
  // The pumps to come before the interval is up, at the pace so far; with
  // no time gone by yet, twice as many as so far.
  long ahead = 2 * pumps_;
  if (elapsed.count() > 0) {
    ahead = static_cast<long>((kPumpInterval - elapsed) * pumps_ / elapsed);
  }
  next_read_ = pumps_ + std::clamp(ahead, 1L, kMostPumpsUnread);
  return false;
}

void PumpThrottle::Handled() {
  last_ = clock_();
  pumps_ = 0;
  next_read_ = 1;
}

}  // namespace korvane::ui
