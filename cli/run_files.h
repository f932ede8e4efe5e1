// The file services of a command-line run: the run log goes where --log
// says, or nowhere.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/forwarding_file_system.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace korvane::cli {

// The run log cannot be created or written where the run wants it.
class LogFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a file or folder operation failed, in the words of the command line:
// "No space left on device" for a full disk, and so on; the error's own
// message for the codes without words of their own.
std::string CauseOf(const IoError& error);

// The engine's run log, `engine_log` (logfile.txt in ProgramPlaces::log),
// is created at `log_file` instead, or nowhere when `log_file` is empty. A
// log that cannot be created, written or closed throws LogFileError naming
// the file and the cause.
class LogFileSystem final : public ForwardingFileSystem {
 public:
  LogFileSystem(FileSystem& inner, std::string engine_log, std::string log_file);

  // Throws LogFileError, naming the file and the reason ("Cannot write the
  // run log <file>: <CauseOf>"), when the log file cannot be created, and
  // the writer it returns throws the same when a line or the close cannot be
  // written (a full disk).
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path) override;

 private:
  std::string engine_log_;
  std::string log_file_;
};

}  // namespace korvane::cli
