// What a console program needs from its console: the user's request to stop
// (Ctrl+C, a termination request, the console going away), taken on a thread
// of its own so that the program can stop what it runs in an orderly way
// rather than die in the middle of a write; and whether a progress line may
// redraw.
#pragma once

#include <functional>
#include <memory>

namespace korvane {

class InterruptWatch {
 public:
  virtual ~InterruptWatch() = default;
  InterruptWatch() = default;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// From now until the watch is destroyed, an interrupt (POSIX: SIGINT,
// SIGTERM, SIGHUP) no longer ends the program: `on_interrupt` is called, on
// the watch's own thread, for the first one; later ones are ignored. A
// closed standard output (POSIX: SIGPIPE) no longer ends it either: writes
// to it fail, and the program goes on.
// Create it before any other thread, so that every thread leaves these
// signals to the watch; the tools a runner starts get them back at their
// default. Throws std::system_error when the watch cannot be set up.
std::unique_ptr<InterruptWatch> WatchForInterrupt(std::function<void()> on_interrupt);

// True when standard error is a terminal (a progress line may redraw).
bool StandardErrorIsTerminal();

}  // namespace korvane
