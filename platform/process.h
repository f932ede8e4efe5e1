// Starting an external program and waiting for it: the only way this program
// runs another one. Programs are started from an argument vector, never
// through a shell, so no file name can change what is run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  ProcessRunner() = default;
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  // Starts the program `argv[0]` (a path; no search of PATH) with the
  // arguments `argv[1..]`, each reaching it as one unchanged argument, with
  // this program's environment and current folder and none of its open
  // descriptors but standard input, output and error. Waits without a time
  // limit until it has ended and leaves nothing of it behind.
  // Returns its exit status (128 + the signal number when a signal ended it),
  // or nullopt when it cannot be started (missing, not a program, no access).
  virtual std::optional<int> RunAndWait(const std::vector<std::string>& argv) = 0;
};

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner();

// The first file named `name` in the folders of the PATH variable that this
// program may run, as a path for RunAndWait; nullopt when there is none (or
// no PATH). An empty folder of PATH stands for the current folder.
std::optional<std::string> FindProgramOnPath(const std::string& name);

}  // namespace korvane
