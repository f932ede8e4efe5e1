// posix_spawn settings for the POSIX process runners: how a tool is started
// from an argument vector, with what it inherits and what it does not; and
// how its end is awaited.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <vector>

#include "platform/process.h"

namespace korvane {

// The descriptor under which a tool gets the file handed to it (HeldFile),
// and the name by which its command line names that file.
inline constexpr int kHandedDescriptor = 3;
inline constexpr const char* kHandedFileName = "/dev/fd/3";

struct SpawnOptions {
  // Standard input, output and error are the null device rather than ours.
  bool null_standard_streams = false;
  // With null_standard_streams: a descriptor of ours that becomes the tool's
  // standard input (or output) in place of the null device, such as one end
  // of a pipe; -1 for none. The tool gets it under that number only.
  int standard_input = -1;
  int standard_output = -1;
  // A descriptor of ours (3 or above) that the tool gets as
  // kHandedDescriptor, the one descriptor beyond 0 to 2 that it gets; -1 for
  // none.
  int handed = -1;
  // The tool leads a process group of its own, so a signal to the group
  // reaches the helpers it starts.
  bool own_process_group = false;
};

// Owner of the spawn settings, released on every way out. Every tool gets
// no descriptor of ours beyond standard input, output and error (and the
// handed one), no signal blocked and every signal at its default action.
class SpawnSettings {
 public:
  explicit SpawnSettings(SpawnOptions options);
  ~SpawnSettings();
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // False when the settings could not be made; nothing can be started then.
  bool ok() const { return ok_; }

  // Starts command[0] with `command` as its argument vector (no shell, no
  // search of PATH). nullopt when the command is empty, the settings are not
  // ok or the program cannot be started (glibc reports a failed exec, such as
  // ENOENT, EACCES or ENOEXEC, here; then no child is left to reap).
  std::optional<pid_t> Spawn(const std::vector<ProgramArgument>& command);

 private:
  // Makes `number` of the tool `ours` or else the null device; false when
  // the action cannot be added.
  bool StandardStream(int number, int ours, int null_mode);

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_made_ = false;
  bool attributes_made_ = false;
  bool ok_ = false;
};

// The descriptor of `file` for SpawnOptions::handed; -1 for none.
int HandedDescriptor(const HeldFile* file);

// Waits for the child `pid` to end and reaps it: its exit status, 128 + the
// signal number when a signal ended it, or -1 when its status is lost (with
// SIGCHLD ignored the system reaps the child itself and keeps the status
// from us; the tool then counts as failed).
int AwaitEnd(pid_t pid);

}  // namespace korvane
