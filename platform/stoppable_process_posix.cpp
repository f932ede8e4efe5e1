// POSIX stoppable runner: posix_spawn from an argument vector into a process
// group of its own; StopAll sends SIGTERM to every group still running.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/stoppable_process.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace korvane {
namespace {

constexpr int kStoppedStatus = 128 + SIGTERM;

// Owner of the spawn settings, released on every way out.
struct SpawnSettings {
  SpawnSettings() {
    ok = ::posix_spawn_file_actions_init(&actions) == 0;
    ok = ::posix_spawnattr_init(&attributes) == 0 && ok;
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool ok = false;
};

class PosixStoppableRunner final : public StoppableProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command) override {
    if (command.empty()) return std::nullopt;
    // Each text is one element of the argument vector (quoting is a matter
    // of Windows command lines).
    std::vector<char*> args;
    args.reserve(command.size() + 1);
    for (const ProgramArgument& a : command) args.push_back(const_cast<char*>(a.text.c_str()));
    args.push_back(nullptr);

    SpawnSettings s;
    if (!s.ok) return std::nullopt;
    // As the native runner: no descriptor of ours, no signal blocked, every
    // signal at its default. Unlike it: standard input, output and error are
    // the null device (tools side by side would garble the console and its
    // progress line), and a process group of its own.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (::posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(&s.actions, 1, 2) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(&s.actions, 3) != 0 ||
        ::posix_spawnattr_setsigmask(&s.attributes, &none) != 0 ||
        ::posix_spawnattr_setsigdefault(&s.attributes, &all) != 0 ||
        ::posix_spawnattr_setpgroup(&s.attributes, 0) != 0 ||
        ::posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETPGROUP) != 0) {
      return std::nullopt;
    }

    pid_t pid = 0;
    {
      // A stop never misses a program: it is either refused here or known
      // to the stop before the lock is released.
      const std::lock_guard lock(mutex_);
      if (stopped_) return kStoppedStatus;
      if (::posix_spawn(&pid, args[0], &s.actions, &s.attributes, args.data(), environ) != 0) {
        return std::nullopt;
      }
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
