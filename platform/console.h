// What a console program needs from its console: the user's request to stop
// (Ctrl+C, a termination request, the console going away), taken on a thread
// of its own so that the program can stop what it runs in an orderly way
// rather than die in the middle of a write; whether a progress line may
// redraw; and writing UTF-8 text so that a console shows its characters.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

namespace korvane {

class InterruptWatch {
 public:
  virtual ~InterruptWatch() = default;
  InterruptWatch() = default;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// From now until the watch is destroyed, an interrupt no longer ends the
// program: `on_interrupt` is called for the first one; later ones are
// ignored. One watch at a time.
// POSIX: SIGINT, SIGTERM and SIGHUP, taken on the watch's own thread. A
// closed standard output (SIGPIPE) no longer ends the program either: writes
// to it fail, and the program goes on. Create the watch before any other
// thread, so that every thread leaves these signals to the watch; the tools
// a runner starts get them back at their default.
// Windows: the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown
// events, taken on the thread the system starts for them. After a close,
// logoff or shutdown event the system ends the program as soon as the
// handler returns, so the handler returns only once the watch is destroyed
// (the program's orderly stop is done), or after 4.5 s, within the 5 s that
// the system allows.
// Throws std::system_error when the watch cannot be set up.
std::unique_ptr<InterruptWatch> WatchForInterrupt(std::function<void()> on_interrupt);

// True when standard error is a terminal (a progress line may redraw).
bool StandardErrorIsTerminal();

// True when the two streams lead to one place: one file, one pipe, one
// terminal (POSIX: the same device and inode; Windows: the same console, or
// the same file by volume and file index). False when either cannot be told
// (a closed stream), and for two pipes on Windows.
bool SameDestination(std::FILE* a, std::FILE* b);

// Writes the UTF-8 `text` to `stream` (standard output or standard error)
// and flushes it. A pipe or a file gets the bytes unchanged. Windows: when
// the stream is a console, the text reaches it as UTF-16 (WriteConsoleW), so
// that it shows every character rather than the bytes read in the console's
// code page; a byte sequence that is not UTF-8 shows as U+FFFD. A failed
// write (a closed pipe) is not reported: the program goes on.
void WriteText(std::FILE* stream, std::string_view text);

}  // namespace korvane
