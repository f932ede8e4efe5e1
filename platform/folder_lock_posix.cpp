// POSIX folder locks: flock on the folder itself, so that no lock file stands
// in the output tree, and the kernel drops the lock with the process.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/folder_lock.h"
#include "platform/unique_fd_posix.h"

namespace korvane {
namespace {

class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

LockAttempt TryLockFolder(const std::string& folder) {
  // Close-on-exec: a tool that outlives the program must not keep the lock.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {};
  // Each open of the folder has a lock of its own: a second holder in this
  // process is refused as one in another process is.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {LockState::kTaken, nullptr};
    return {};
  }
  return {LockState::kHeld, std::make_unique<PosixFolderLock>(std::move(fd))};
}

}  // namespace korvane
