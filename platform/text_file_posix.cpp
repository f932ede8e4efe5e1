// POSIX text files: UTF-8 CR LF lines, an exclusive advisory lock (flock)
// standing in for the Windows rule that a file open for writing is held by
// its writer. UTF-8 plays the part of the Windows code page: a byte that is
// not UTF-8 goes to the file, and comes out of it, as U+FFFD, whichever path
// of a line it stands in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/errno_posix.h"
#include "platform/io_error.h"
#include "platform/text_file_posix.h"
#include "platform/unique_fd_posix.h"
#include "platform/utf8.h"

namespace korvane {
namespace {

[[noreturn]] void ThrowErrno(int errnum, ErrnoContext context) {
  throw IoError(WindowsCodeFromErrno(errnum, context));
}

class PosixTextWriter final : public TextWriter {
 public:
  explicit PosixTextWriter(UniqueFd fd) : fd_(std::move(fd)) {}

  ~PosixTextWriter() override {
    if (!fd_.valid()) return;
    // Best effort: whatever can still be written reaches the disk.
    try {
      Flush();
    } catch (const IoError&) {  // NOLINT(bugprone-empty-catch)
    }
    fd_.Reset();
  }

  void WriteLine(std::string_view line) override {
    Append(ReplaceInvalidUtf8(line));
    Append("\r\n");
  }

  void Close() override {
    if (!fd_.valid()) return;
    try {
      Flush();
    } catch (const IoError&) {
      fd_.Reset();
      throw;
    }
    if (fd_.Reset() != 0) ThrowErrno(errno, ErrnoContext::kCreate);
  }

 private:
  // Text is buffered in small blocks, as the program always has, so the lines
  // of a long run reach the disk while the run is still going.
  static constexpr std::size_t kBufferSize = 128;

  void Append(std::string_view text) {
    while (!text.empty()) {
      const std::size_t room = kBufferSize - used_;
      const std::size_t n = text.size() < room ? text.size() : room;
      text.copy(buffer_.data() + used_, n);
      used_ += n;
      text.remove_prefix(n);
      if (used_ == kBufferSize) Flush();
    }
  }

  void Flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_.get(), buffer_.data() + done, used_ - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        used_ = 0;
        ThrowErrno(errno, ErrnoContext::kCreate);
      }
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

  UniqueFd fd_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

class PosixTextReader final : public TextReader {
 public:
  explicit PosixTextReader(UniqueFd fd) : fd_(std::move(fd)) {}

  bool AtEnd() override {
    Fill();
    return pos_ == end_;
  }

  std::string ReadLine() override {
    std::string line;
    while (true) {
      Fill();
      if (pos_ == end_) return ReplaceInvalidUtf8(line);
      const char c = buffer_[pos_++];
      if (c == '\n') return ReplaceInvalidUtf8(line);
      if (c != '\r') line.push_back(c);  // a CR is never part of a line
    }
  }

 private:
  void Fill() {
    if (pos_ < end_ || eof_) return;
    while (true) {
      const ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, ErrnoContext::kOpenExisting);
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      eof_ = n == 0;
      return;
    }
  }

  UniqueFd fd_;
  std::array<char, 65536> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace

std::unique_ptr<TextWriter> CreatePosixTextFile(const std::string& path) {
  // Not O_TRUNC: the old content must survive when another writer holds it.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) ThrowErrno(errno, ErrnoContext::kCreate);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, ErrnoContext::kCreate);
  // A device (or a pipe) is written as it is: it has no content to replace
  // and no writer to keep out.
  if (S_ISREG(st.st_mode)) {
    // As on Windows, a read-only file is not replaced (root would be let in).
    if ((st.st_mode & S_IWUSR) == 0) throw IoError(win_error::kAccessDenied);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) ThrowErrno(errno, ErrnoContext::kCreate);
    if (::ftruncate(fd.get(), 0) != 0) ThrowErrno(errno, ErrnoContext::kCreate);
  }
  return std::make_unique<PosixTextWriter>(std::move(fd));
}

std::unique_ptr<TextReader> OpenPosixTextFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) ThrowErrno(errno, ErrnoContext::kOpenExisting);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, ErrnoContext::kOpenExisting);
  if (S_ISDIR(st.st_mode)) throw IoError(win_error::kAccessDenied);
  return std::make_unique<PosixTextReader>(std::move(fd));
}

}  // namespace korvane
