// POSIX process runner: posix_spawn from an argument vector, no shell and no
// search of PATH, so the text of a file name can never change what is run.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace korvane {
namespace {

// Owners of the spawn settings, released on every way out.
class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&fa_) == 0; }
  ~SpawnFileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&fa_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

class PosixProcessRunner final : public ProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command) override {
    if (command.empty()) return std::nullopt;
    // Quoting is a matter of Windows command lines; here each text is one
    // element of the argument vector.
    std::vector<char*> args;
    args.reserve(command.size() + 1);
    for (const ProgramArgument& a : command) args.push_back(const_cast<char*>(a.text.c_str()));
    args.push_back(nullptr);

    SpawnFileActions actions;
    if (!actions.ok()) return std::nullopt;
    // Our own descriptors are close-on-exec, but a library may have opened
    // one without the flag; the tool gets standard input, output and error
    // and nothing else.
    if (::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return std::nullopt;

    // A tool starts with no signal blocked and every signal at its default
    // action, whatever this program (or its GUI library) set for itself.
    SpawnAttributes attributes;
    if (!attributes.ok()) return std::nullopt;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (::posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        ::posix_spawnattr_setsigdefault(attributes.get(), &all) != 0 ||
        ::posix_spawnattr_setflags(attributes.get(),
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0) {
      return std::nullopt;
    }

    // glibc reports a failed exec (ENOENT, EACCES, ENOEXEC) as the result of
    // posix_spawn itself; then no child is left to reap.
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], actions.get(), attributes.get(), args.data(), environ) != 0) {
      return std::nullopt;
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      // With SIGCHLD ignored the system reaps the child itself and keeps its
      // status from us; the tool then counts as failed.
      if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner() {
  return std::make_unique<PosixProcessRunner>();
}

std::optional<std::string> FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (folder.empty()) folder = ".";
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace korvane
