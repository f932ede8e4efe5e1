// How often the window's pumps reach the event loop. A long loop of quick
// steps pumps after every step (a scan of a million names pumps a million
// times), and handling events more often than every few milliseconds shows
// the user nothing new, so such pumps may be skipped. A pump before a step
// that blocks the thread (a tool run, a copy, a modal box) is never skipped,
// or the window would show the previous step for as long as this one blocks.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace korvane::ui {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Events are handled at least this often while pumps keep coming.
inline constexpr std::chrono::milliseconds kPumpInterval{15};

class PumpThrottle {
 public:
  explicit PumpThrottle(Clock clock);

  // Whether a pump followed by more quick work is to handle events now: the
  // first pump always, later ones once kPumpInterval has passed since events
  // were last handled. A loop pumps after every step, and a step can take
  // less time than reading the clock: the clock is read again only where the
  // pace of the pumps since the last handling says the interval may be up,
  // and at least every kMostPumpsUnread pumps, so a pace that slows all at
  // once delays the handling by that many pumps at most.
  bool Due();
  // Events have just been handled. Called when the handling has ended: a
  // handler run inside it may have taken long.
  void Handled();

  static constexpr long kMostPumpsUnread = 64;

 private:
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  long pumps_ = 0;      // since events were last handled
  long next_read_ = 1;  // the pump at which the clock is read again
};

}  // namespace korvane::ui
