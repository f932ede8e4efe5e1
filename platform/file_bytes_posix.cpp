// POSIX whole-file services: a read that never opens anything but a regular
// file, and a new file made with O_EXCL, so nothing existing is written
// through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errno_posix.h"
#include "platform/file_bytes.h"
#include "platform/file_mode_posix.h"
#include "platform/io_error.h"
#include "platform/unique_fd_posix.h"

namespace korvane {
namespace {

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

FileOutcome FailureOf(int errnum, const std::string& path) {
  const int code = CreationErrorCode(errnum, path);
  if (IsNameRefusal(code)) return FileOutcome::kNameRefused;
  return IsDiskFull(code) ? FileOutcome::kDiskFull : FileOutcome::kFailed;
}

class PosixFileBytes final : public FileBytes {
 public:
  std::optional<std::string> Read(const std::string& path) override {
    // Without O_NONBLOCK opening a FIFO waits for a writer; with it the open
    // returns and fstat tells what the entry is.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    std::array<char, 1 << 16> buffer{};
    while (true) {
      const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
      if (n == 0) return bytes;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

  FileOutcome Create(const std::string& path, std::string_view bytes,
                     const std::string& time_of) override {
    // Private until it has the bits of `time_of`: a private playlist is
    // never readable by others on its way.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return FailureOf(errno, path);
    if (const int error = WriteAll(file.get(), bytes); error != 0) {
      file.Reset();
      ::unlink(path.c_str());
      return FailureOf(error, path);
    }
    struct stat source {};
    source.st_mode = 0666;  // a new file's, when `time_of` cannot be read
    if (::stat(time_of.c_str(), &source) == 0) {
      const std::array<timespec, 2> times{source.st_atim, source.st_mtim};
      ::futimens(file.get(), times.data());  // refused (FAT, exFAT): ignored
    }
    ::fchmod(file.get(), ModeForSource(source.st_mode));  // refused: ignored
    // A delayed write error shows at close on some file systems (NFS).
    if (file.Reset() != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      return FailureOf(error, path);
    }
    return FileOutcome::kDone;
  }
};

}  // namespace

std::unique_ptr<FileBytes> CreateNativeFileBytes() { return std::make_unique<PosixFileBytes>(); }

}  // namespace korvane
