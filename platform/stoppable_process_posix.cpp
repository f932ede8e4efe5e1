// POSIX stoppable runner: posix_spawn from an argument vector into a process
// group of its own; StopAll sends SIGTERM to every group still running.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/spawn_posix.h"
#include "platform/stoppable_process.h"

namespace korvane {
namespace {

static_assert(StoppableProcessRunner::kStoppedStatus == 128 + SIGTERM);

class PosixStoppableRunner final : public StoppableProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command) override {
    if (command.empty()) return std::nullopt;
    // Unlike the native runner: standard input, output and error are the
    // null device (tools side by side would garble the console and its
    // progress line), and a process group of its own.
    SpawnSettings settings(SpawnOptions{.null_standard_streams = true, .own_process_group = true});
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

    int status = 0;
    int result = -1;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
    if (WIFEXITED(status)) result = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    {
      const std::lock_guard lock(mutex_);
      running_.erase(pid);
      // The tool's helpers may outlive it; a stopped run leaves none.
      if (stopped_) ::kill(-pid, SIGKILL);
    }
    return result;
  }

  void StopAll() override {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const pid_t pid : running_) ::kill(-pid, SIGTERM);
  }

 private:
  std::mutex mutex_;
  bool stopped_ = false;
  std::set<pid_t> running_;
};

}  // namespace

std::unique_ptr<StoppableProcessRunner> CreateStoppableProcessRunner() {
  return std::make_unique<PosixStoppableRunner>();
}

}  // namespace korvane
