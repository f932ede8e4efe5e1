// The posix_spawn settings shared by the POSIX process runners.
#include "platform/spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace korvane {

SpawnSettings::SpawnSettings(SpawnOptions options) {
  actions_made_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  attributes_made_ = ::posix_spawnattr_init(&attributes_) == 0;
  if (!actions_made_ || !attributes_made_) return;

  if (options.null_standard_streams &&
      (!StandardStream(0, options.standard_input, O_RDONLY) ||
       !StandardStream(1, options.standard_output, O_WRONLY) || !StandardStream(2, -1, O_WRONLY))) {
    return;
  }
  // A dup2 onto the same number clears close-on-exec (POSIX, and glibc
  // since 2.29), so the handed file reaches the tool whatever its number.
  int first_closed = kHandedDescriptor;
  if (options.handed >= 0) {
    if (::posix_spawn_file_actions_adddup2(&actions_, options.handed, kHandedDescriptor) != 0) {
      return;
    }
    first_closed = kHandedDescriptor + 1;
  }
  // Our own descriptors are close-on-exec, but a library may have opened one
  // without the flag; the tool gets standard input, output and error (and
  // the handed file) and nothing else.
  if (::posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed) != 0) return;

  // A tool starts with no signal blocked and every signal at its default
  // action, whatever this program (or its GUI library) set for itself.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    if (::posix_spawnattr_setpgroup(&attributes_, 0) != 0) return;
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ok_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
        ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
        ::posix_spawnattr_setflags(&attributes_, static_cast<short>(flags)) == 0;
}

bool SpawnSettings::StandardStream(int number, int ours, int null_mode) {
  // dup2 in the child clears close-on-exec on `number` only: the tool gets
  // the descriptor under that number and nowhere else.
  if (ours >= 0) return ::posix_spawn_file_actions_adddup2(&actions_, ours, number) == 0;
  return ::posix_spawn_file_actions_addopen(&actions_, number, "/dev/null", null_mode, 0) == 0;
}

SpawnSettings::~SpawnSettings() {
  if (actions_made_) ::posix_spawn_file_actions_destroy(&actions_);
  if (attributes_made_) ::posix_spawnattr_destroy(&attributes_);
}

std::optional<pid_t> SpawnSettings::Spawn(const std::vector<ProgramArgument>& command) {
  if (command.empty() || !ok_) return std::nullopt;
  // Quoting is a matter of Windows command lines; here each text is one
  // element of the argument vector.
  std::vector<char*> args;
  args.reserve(command.size() + 1);
  for (const ProgramArgument& a : command) args.push_back(const_cast<char*>(a.text.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], &actions_, &attributes_, args.data(), environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

int HandedDescriptor(const HeldFile* file) {
  return file == nullptr ? -1 : static_cast<int>(file->NativeHandle());
}

int AwaitEnd(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace korvane
