// Starting an external program and waiting for it: the only way this program
// runs another one. Programs are started from their arguments (an argument
// vector on POSIX systems, the exact command line on Windows), never through
// a shell, so no file name can change what is run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/held_file.h"

namespace korvane {

// One argument of a program's command line, and whether the command line
// shows it between double quotes (the tool templates quote every path and
// none of the options).
struct ProgramArgument {
  std::string text;
  bool quoted = false;
  friend bool operator==(const ProgramArgument&, const ProgramArgument&) = default;
};

// Arguments none of which the command line quotes unless it must.
inline std::vector<ProgramArgument> PlainArguments(const std::vector<std::string>& argv) {
  std::vector<ProgramArgument> arguments;
  arguments.reserve(argv.size());
  for (const std::string& text : argv) arguments.push_back(ProgramArgument{text, false});
  return arguments;
}

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  ProcessRunner() = default;
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  // Starts the program `command[0]` (a path) with the arguments
  // `command[1..]`, each reaching it as one unchanged argument, with this
  // program's environment and current folder. Waits without a time limit
  // until it has ended and leaves nothing of it behind (no process, no handle).
  // Returns its exit status, or nullopt when it cannot be started (missing,
  // not a program, no access, an empty command).
  //
  // `handed`, when not null, is a file of ours that the program writes: its
  // command line names it by HeldFile::NameForTool. POSIX: the program gets
  // it open as descriptor 3 (/dev/fd/3), so it never reopens the file by a
  // name in the folder; Windows: the program opens it by its name, and
  // nothing is handed.
  //
  // POSIX: an argument vector; no search of PATH; the program gets standard
  // input, output and error (and the handed file) and no other descriptor; a
  // signal that ends it gives 128 + the signal number.
  // Windows: one command line, the texts separated by one blank, the quoted
  // ones between double quotes and the others as they are: exactly the text
  // of the tool templates. Only a text that this form would not carry
  // unchanged under the C runtime's rules (a double quote in it, backslashes
  // before the closing quote, a blank or nothing in an unquoted one) is
  // written with that runtime's escapes. A quoted argument after the program
  // is a path, and one that Windows would not read as it is written (longer
  // than 259 characters, a name ending in a dot or a blank, a device name
  // such as NUL.flac) reaches the tool in its long-path form
  // (\\?\D:\Music\R.E.M.\01.flac), which it opens as it is. The program's own
  // path stays as written (Wine starts a program at such a path in neither
  // form). The system reads the program from the start of the line (a name
  // without folder is searched for and ".exe" is added as the system does;
  // the tools are always given by full path).
  // It inherits no handle, gets this program's own start-up information and
  // no creation flags, so a console tool opens a console of its own when this
  // program has none. The exit code is the process's, as a signed number.
  virtual std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                        const HeldFile* handed = nullptr) = 0;
};

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner();

// POSIX builds only (the desktop opener and the tests' real tools are found
// this way): the first file named `name` in the folders of the PATH variable
// that this program may run, as a path for RunAndWait; nullopt when there is
// none (or no PATH). An empty folder of PATH stands for the current folder.
std::optional<std::string> FindProgramOnPath(const std::string& name);

}  // namespace korvane
