// POSIX stoppable runner: posix_spawn from an argument vector into a process
// group of its own; StopAll sends SIGTERM to every group still running. A
// piped run connects two such programs with a pipe that only they hold.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/spawn_posix.h"
#include "platform/stoppable_process.h"
#include "platform/unique_fd_posix.h"

namespace korvane {
namespace {

static_assert(StoppableProcessRunner::kStoppedStatus == 128 + SIGTERM);

constexpr int kPipeSize = 1 << 20;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Close-on-exec from the start, so that no program that another thread
// starts meanwhile holds an end (which would keep the consumer from ever
// seeing the end of its input). Both invalid when the system refuses.
Pipe MakePipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  Pipe p{AboveStandardStreams(UniqueFd(ends[0])), AboveStandardStreams(UniqueFd(ends[1]))};
  if (!p.read.valid() || !p.write.valid()) return {};
  // A decoder outruns its encoder many times over: a larger pipe spares
  // both the switches of a 64 KiB one. A refusal (a lower system limit)
  // leaves the default, which works too.
  ::fcntl(p.write.get(), F_SETPIPE_SZ, kPipeSize);
  return p;
}

class PosixStoppableRunner final : public StoppableProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                const HeldFile* handed) override {
    if (command.empty()) return std::nullopt;
    // Unlike the native runner: standard input, output and error are the
    // null device (tools side by side would garble the console and its
    // progress line), and a process group of its own.
    SpawnSettings settings(SpawnOptions{.null_standard_streams = true,
                                        .handed = HandedDescriptor(handed),
                                        .own_process_group = true});
    if (!settings.ok()) return std::nullopt;

    pid_t pid = 0;
    {
      // A stop never misses a program: it is either refused here or known
      // to the stop before the lock is released.
      const std::lock_guard lock(mutex_);
      if (stopped_) return kStoppedStatus;
      const std::optional<pid_t> spawned = settings.Spawn(command);
      if (!spawned) return std::nullopt;
      pid = *spawned;
      running_.insert(pid);
    }
    return Await(pid);
  }

  PipedStatuses RunPipedAndWait(const std::vector<ProgramArgument>& producer,
                                const std::vector<ProgramArgument>& consumer,
                                const HeldFile* handed) override {
    if (producer.empty()) return {};
    Pipe pipe = MakePipe();
    if (!pipe.read.valid()) return {};
    SpawnSettings producer_settings(SpawnOptions{.null_standard_streams = true,
                                                 .standard_output = pipe.write.get(),
                                                 .own_process_group = true});
    SpawnSettings consumer_settings(SpawnOptions{.null_standard_streams = true,
                                                 .standard_input = pipe.read.get(),
                                                 .handed = HandedDescriptor(handed),
                                                 .own_process_group = true});
    if (!producer_settings.ok()) return {};

    PipedStatuses statuses;
    pid_t producer_pid = 0;
    std::optional<pid_t> consumer_pid;
    {
      // Both start under one lock: a stop sees both programs or neither.
      const std::lock_guard lock(mutex_);
      if (stopped_) return {kStoppedStatus, kStoppedStatus};
      const std::optional<pid_t> spawned = producer_settings.Spawn(producer);
      if (!spawned) return {};
      producer_pid = *spawned;
      running_.insert(producer_pid);
      if (consumer_settings.ok()) consumer_pid = consumer_settings.Spawn(consumer);
      if (consumer_pid) {
        running_.insert(*consumer_pid);
      } else {
        // Nothing will read what it writes: it is not let run on.
        ::kill(-producer_pid, SIGTERM);
      }
    }
    // Only the two programs hold the ends now: the end of either reaches
    // the other.
    pipe.read.Reset();
    pipe.write.Reset();

    statuses.producer = Await(producer_pid);
    if (consumer_pid) statuses.consumer = Await(*consumer_pid);
    return statuses;
  }

  void StopAll() override {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const pid_t pid : running_) ::kill(-pid, SIGTERM);
  }

 private:
  // Waits for a started program to end, reaps and forgets it: its status,
  // or kStoppedStatus when a stop came while it was known, whether or not
  // the stop was what ended it.
  int Await(pid_t pid) {
    const int status = AwaitEnd(pid);
    const std::lock_guard lock(mutex_);
    running_.erase(pid);
    if (!stopped_) return status;
    // The tool's helpers may outlive it; a stopped run leaves none.
    ::kill(-pid, SIGKILL);
    return kStoppedStatus;
  }

  std::mutex mutex_;
  bool stopped_ = false;
  std::set<pid_t> running_;
};

}  // namespace

std::unique_ptr<StoppableProcessRunner> CreateStoppableProcessRunner() {
  return std::make_unique<PosixStoppableRunner>();
}

}  // namespace korvane
