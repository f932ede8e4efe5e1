// The file services of a command-line run: the run log goes where --log
// says, or nowhere.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
//
// With `one_log`, the runs of one command share one log: the file is
// created by the first run and stays open, each later run's lines follow
// the earlier ones', and Finish closes it.
class LogFileSystem final : public ForwardingFileSystem {
 public:
  LogFileSystem(FileSystem& inner, std::string engine_log, std::string log_file,
                bool one_log = false);
  ~LogFileSystem() override;
  LogFileSystem(const LogFileSystem&) = delete;
  LogFileSystem& operator=(const LogFileSystem&) = delete;

  // Throws LogFileError, naming the file and the reason ("Cannot write the
  // run log <file>: <CauseOf>"), when the log file cannot be created, and
  // the writer it returns throws the same when a line or the close cannot be
  // written (a full disk).
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override;

  // With `one_log`: a line after those of the runs so far (none before the
  // first run made the log), and the close of the log at the end, which
  // throws LogFileError as a close does. Without it, both do nothing.
  void WriteLine(std::string_view line);
  void Finish();

 private:
  std::string engine_log_;
  std::string log_file_;
  bool one_log_;
  std::unique_ptr<TextWriter> shared_;  // the one log, once made
};

}  // namespace korvane::cli
