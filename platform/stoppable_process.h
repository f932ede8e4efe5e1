// A process runner whose running programs can be stopped from another
// thread: the command line's answer to Ctrl+C while several tools run.
#pragma once

#include <memory>

#include "platform/process.h"

namespace korvane {

class StoppableProcessRunner : public ProcessRunner {
 public:
  // The status of a program that a stop ended, and of every RunAndWait
  // after a stop: 143 on every system (on POSIX systems a program ended by
  // SIGTERM gives it; on Windows the stop sets it as the exit code).
  static constexpr int kStoppedStatus = 143;

  // Ends every program that this runner started and that still runs (and
  // whatever that program started in turn), and makes every later
  // RunAndWait start nothing and return kStoppedStatus at once. Each waiting
  // RunAndWait returns once its program has ended. Safe from any thread;
  // not from a POSIX signal handler.
  virtual void StopAll() = 0;
};

// RunAndWait as the native runner's, from any number of threads at once,
// with these differences: each program's standard input, output and error
// are the null device, so that tools running side by side leave the console
// to the program; and the programs a tool starts in turn stay with it, so
// that a stop reaches them too (the Monkey's Audio adapter's ffmpeg).
// POSIX: each tool leads a process group of its own; a stop sends the group
// SIGTERM, and whatever of the group outlives a stopped tool gets SIGKILL.
// Windows: each tool starts without a console (CREATE_NO_WINDOW: it neither
// writes into this program's console nor gets its Ctrl+C), inherits the
// null device's handle and no other, and runs in a job object of its own,
// which ends every helper it left once the tool has ended; a stop
// terminates the job. Where the system gives a tool no job of its own (a
// process already in a job on Windows 7), a stop ends the tool alone.
std::unique_ptr<StoppableProcessRunner> CreateStoppableProcessRunner();

}  // namespace korvane
