// The log redirection.
#include "cli/run_files.h"

#include <string_view>
#include <utility>

namespace korvane::cli {
namespace {

// Sends the engine's run log to another file or to nowhere, while other text files go through to
// the inner file system unchanged. The log's real writer is wrapped so that its IoError becomes a
// LogFileError, which lets the caller tell a failing log from other failures. With one log the
// wrapped writer is kept in shared_, each run writes through a borrowed view of it, and Finish
// closes it after the last run.
[[noreturn]] void CannotWrite(const std::string& log_file, const IoError& error) {
  throw LogFileError("Cannot write the run log " + log_file + ": " + CauseOf(error));
}

// The log file, whose failures name it and their cause.
class NamedLogWriter final : public TextWriter {
 public:
  NamedLogWriter(std::unique_ptr<TextWriter> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}

  void WriteLine(std::string_view line) override {
    try {
      file_->WriteLine(line);
    } catch (const IoError& e) {
      CannotWrite(name_, e);
    }
  }
  void Close() override {
    try {
      file_->Close();
    } catch (const IoError& e) {
      CannotWrite(name_, e);
    }
  }

 private:
  std::unique_ptr<TextWriter> file_;
  std::string name_;
};

// The shared log as one run writes it: its close leaves the file open for
// the next run's lines.
class BorrowedWriter final : public TextWriter {
 public:
  // Holds a reference only, so it must not be written to once Finish has destroyed the shared
  // writer.
  explicit BorrowedWriter(TextWriter& file) : file_(file) {}
  void WriteLine(std::string_view line) override { file_.WriteLine(line); }
  void Close() override {}

 private:
  TextWriter& file_;
};

class NullWriter final : public TextWriter {
 public:
  void WriteLine(std::string_view /*line*/) override {}
  void Close() override {}
};

}  // namespace

std::string CauseOf(const IoError& error) {
  switch (error.code()) {
    case win_error::kPathNotFound:
      return "Its folder does not exist";
    case win_error::kAccessDenied:
      return "Permission denied";
    case win_error::kSharingViolation:
      return "Another program is writing it";
    case win_error::kDiskFull:
    case win_error::kHandleDiskFull:
      return "No space left on device";
    default:
      return error.what();
  }
}

LogFileSystem::LogFileSystem(FileSystem& inner, std::string engine_log, std::string log_file,
                             bool one_log)
    : ForwardingFileSystem(inner),
      engine_log_(std::move(engine_log)),
      log_file_(std::move(log_file)),
      one_log_(one_log) {}

LogFileSystem::~LogFileSystem() = default;

std::unique_ptr<TextWriter> LogFileSystem::CreateTextFile(const std::string& path,
                                                          TextEncoding encoding) {
  // The log is known by the exact text of its path; the same file spelled another way would not be
  // redirected.
  if (path != engine_log_) return ForwardingFileSystem::CreateTextFile(path, encoding);
  // Decided before shared_ is set, so without a log file WriteLine and Finish do nothing even with
  // one_log.
  if (log_file_.empty()) return std::make_unique<NullWriter>();
  std::unique_ptr<TextWriter> file;
  // With one_log only the first call creates the file; later calls skip to the borrowed writer.
  if (!one_log_ || !shared_) {
    try {
      file =
          std::make_unique<NamedLogWriter>(inner().CreateTextFile(log_file_, encoding), log_file_);
    } catch (const IoError& e) {
      CannotWrite(log_file_, e);
    }
  }
  if (!one_log_) return file;
  if (!shared_) shared_ = std::move(file);
  return std::make_unique<BorrowedWriter>(*shared_);
}

void LogFileSystem::WriteLine(std::string_view line) {
  if (shared_) shared_->WriteLine(line);
}

void LogFileSystem::Finish() {
  if (!shared_) return;
  // Moved out before the close, so shared_ is empty even if Close throws, and a second Finish does
  // nothing.
  const std::unique_ptr<TextWriter> file = std::move(shared_);
  file->Close();
}

}  // namespace korvane::cli
