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
  // were last handled.
  bool Due() const;
  // Events have just been handled. Called when the handling has ended: a
  // handler run inside it may have taken long.
  void Handled();

 private:
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace korvane::ui
