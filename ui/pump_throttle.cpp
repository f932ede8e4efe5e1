// The pump throttle of the main window.
#include "ui/pump_throttle.h"

#include <utility>

namespace korvane::ui {

PumpThrottle::PumpThrottle(Clock clock) : clock_(std::move(clock)) {}

bool PumpThrottle::Due() const { return !last_ || clock_() - *last_ >= kPumpInterval; }

void PumpThrottle::Handled() { last_ = clock_(); }

}  // namespace korvane::ui
