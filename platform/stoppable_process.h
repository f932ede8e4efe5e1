// A process runner whose running programs can be stopped from another
// thread: the command line's answer to Ctrl+C while several tools run.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/process.h"

namespace korvane {

// What became of the two programs of RunPipedAndWait: each one's exit status
// (on POSIX systems 128 + the signal number when a signal ended it), or
// nullopt for one that was not started.
struct PipedStatuses {
  std::optional<int> producer;  // nullopt: it could not be started
  // nullopt: it could not be started, or was not tried because the producer
  // could not.
  std::optional<int> consumer;
};

class StoppableProcessRunner : public ProcessRunner {
 public:
  // The status of a program that a stop ended, and of every RunAndWait
  // after a stop: 143 on every system (on POSIX systems a program ended by
  // SIGTERM gives it; on Windows the stop sets it as the exit code).
  static constexpr int kStoppedStatus = 143;

  // Runs `producer` and `consumer` at once, the producer's standard output
  // feeding the consumer's standard input through a pipe (a decoder writing
  // the WAV stream that an encoder reads), and waits until both have ended.
  // Each is started as RunAndWait starts a program (see
  // CreateStoppableProcessRunner), the consumer with the file `handed` (see
  // RunAndWait) when it is not null, standard error the null device;
  // the producer's standard input and the consumer's standard output are the
  // null device too. Neither gets any other descriptor of ours, the other's
  // end of the pipe and (for the producer) the handed file included, and this program keeps no end
  // open while they run: a producer that ends (whatever its status) gives the consumer the end of
  // its input, and a consumer that ends before reading everything makes the producer's next write
  // fail (POSIX: EPIPE, or SIGPIPE ending it with 141), so neither waits for ever on the other. The
  // producer is started first. When it cannot be started, the consumer is not tried: {nullopt,
  // nullopt}. When the consumer cannot be started, the producer, already running, is stopped and
  // awaited: {its status, nullopt}. An empty command counts as one that cannot be started. No pipe
  // at all (the system has no descriptor left) counts as a producer that
  // cannot be started. Once StopAll has been called, starts nothing and
  // returns {kStoppedStatus, kStoppedStatus}; a StopAll while both run ends both. Safe from any
  // number of threads at once.
  virtual PipedStatuses RunPipedAndWait(const std::vector<ProgramArgument>& producer,
                                        const std::vector<ProgramArgument>& consumer,
                                        const HeldFile* handed = nullptr) = 0;

  // Ends every program that this runner started and that still runs (and
  // whatever that program started in turn), and makes every later
  // RunAndWait and RunPipedAndWait start nothing and return kStoppedStatus
  // at once. Each waiting call returns once its programs have ended, with
  // kStoppedStatus for every program that the stop found not yet awaited,
  // however it ended: an encoder that the end of its stopped decoder gave
  // the end of its input, and that ended with 0 on a cut stream, is no
  // success. Safe from any thread; not from a POSIX signal handler.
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
