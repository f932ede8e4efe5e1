// A process runner whose running programs can be stopped from another
// thread: the command line's answer to Ctrl+C while several tools run.
#pragma once

#include <memory>

#include "platform/process.h"

namespace korvane {

class StoppableProcessRunner : public ProcessRunner {
 public:
  // Ends every program that this runner started and that still runs (and
  // whatever that program started in turn), and makes every later
  // RunAndWait start nothing and return at once as for a program ended by
  // SIGTERM (143). Each waiting RunAndWait returns once its program has
  // ended. Safe from any thread; not from a signal handler.
  virtual void StopAll() = 0;
};

// RunAndWait as the native runner's, from any number of threads at once,
// with two differences: each program's standard input, output and error are
// the null device, so that tools running side by side leave the console to
// the program; and each runs in a process group of its own, so that a stop
// reaches a tool's own helpers (the Monkey's Audio adapter's ffmpeg).
std::unique_ptr<StoppableProcessRunner> CreateStoppableProcessRunner();

}  // namespace korvane
