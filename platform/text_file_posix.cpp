// POSIX text files: UTF-8 CR LF lines, an exclusive advisory lock (flock)
// standing in for the Windows rule that a file open for writing is held by
// its writer. UTF-8 plays the part of the Windows code page: a byte that is
// not UTF-8 goes to the file, and comes out of it, as U+FFFD, whichever path
// of a line it stands in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/buffered_text_file.h"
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

class PosixLineFile final : public LineFile {
 public:
  explicit PosixLineFile(UniqueFd fd) : fd_(std::move(fd)) {}

  std::string Encode(std::string_view line) override { return ReplaceInvalidUtf8(line); }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, ErrnoContext::kCreate);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Close() override {
    if (fd_.Reset() != 0) ThrowErrno(errno, ErrnoContext::kCreate);
  }

 private:
  UniqueFd fd_;
};

class PosixLineSource final : public LineSource {
 public:
  explicit PosixLineSource(UniqueFd fd) : fd_(std::move(fd)) {}

  std::size_t Read(char* into, std::size_t size) override {
    while (true) {
      const ssize_t n = ::read(fd_.get(), into, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) ThrowErrno(errno, ErrnoContext::kOpenExisting);
    }
  }

  std::string Decode(std::string_view line) override { return ReplaceInvalidUtf8(line); }

 private:
  UniqueFd fd_;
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
  return std::make_unique<BufferedLineWriter>(std::make_unique<PosixLineFile>(std::move(fd)));
}

std::unique_ptr<TextReader> OpenPosixTextFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) ThrowErrno(errno, ErrnoContext::kOpenExisting);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, ErrnoContext::kOpenExisting);
  if (S_ISDIR(st.st_mode)) throw IoError(win_error::kAccessDenied);
  return std::make_unique<BufferedLineReader>(std::make_unique<PosixLineSource>(std::move(fd)));
}

}  // namespace korvane
