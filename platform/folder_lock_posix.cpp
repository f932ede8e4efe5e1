// POSIX folder locks: flock on the folders themselves, so that no lock file
// stands in the output tree where the file system allows it, and the kernel
// drops the locks with the process.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/unique_fd_posix.h"

namespace korvane {
namespace {

enum class Try { kHeld, kTaken, kRefused };

// Close-on-exec: a tool that outlives the program must not keep the lock.
UniqueFd OpenFolder(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Each open of a folder has a lock of its own: a second holder in this
// process is refused as one in another process is.
Try Flock(int fd, int how) {
  if (::flock(fd, how | LOCK_NB) == 0) return Try::kHeld;
  return errno == EWOULDBLOCK ? Try::kTaken : Try::kRefused;
}

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

class PosixFolderLock final : public FolderLock {
 public:
  PosixFolderLock(UniqueFd own, std::string lock_file) : lock_file_(std::move(lock_file)) {
    Add(std::move(own));
  }
  ~PosixFolderLock() override {
    // Removed while it is still held, so no other run locks a file that is
    // gone; the closes that follow release the rest.
    if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
  }
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

  void Add(UniqueFd fd) { fds_.push_back(std::move(fd)); }

 private:
  std::vector<UniqueFd> fds_;
  std::string lock_file_;
};

// The exclusive lock on a file in `folder` (real path, with separator), for
// file systems that refuse flock on a folder. A file removed by the holder
// before this caller's lock took is not the lock any more: taken again.
Try LockFile(const std::string& folder, UniqueFd& held) {
  const std::string path = folder + std::string(kRunLockName);
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) return Try::kRefused;
    const Try got = Flock(fd.get(), LOCK_EX);
    if (got != Try::kHeld) return got;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd.get(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      held = std::move(fd);
      return Try::kHeld;
    }
  }
  return Try::kRefused;
}

// Which folder below `root` (held shared by the run below it) another run
// holds for itself: the folders above that run's refuse an exclusive probe
// and take a shared one, its own folder refuses both. The probes are let go
// at once. Empty when none is found (that run has ended meanwhile).
std::string HolderBelow(const std::string& root) {
  std::deque<std::string> open{root};
  while (!open.empty()) {
    const std::string folder = std::move(open.front());
    open.pop_front();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) {
        continue;
      }
      std::string path = folder + name + '/';
      const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid() || Flock(fd.get(), LOCK_EX) != Try::kTaken) continue;
      if (Flock(fd.get(), LOCK_SH) == Try::kTaken) return path;
      open.push_back(path);
    }
  }
  return {};
}

}  // namespace

LockAttempt TryLockFolder(const std::string& folder) {
  UniqueFd own = OpenFolder(folder);
  struct stat own_stat {};
  if (!own.valid() || ::fstat(own.get(), &own_stat) != 0) return {};
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return {};
  const std::string real = WithSeparator(resolved);

  std::unique_ptr<PosixFolderLock> held;
  switch (Flock(own.get(), LOCK_EX)) {
    case Try::kHeld:
      held = std::make_unique<PosixFolderLock>(std::move(own), std::string());
      break;
    case Try::kTaken:
      // Held for itself by a run over this very folder, or shared by the
      // runs below it.
      if (Flock(own.get(), LOCK_SH) == Try::kTaken) {
        return {LockState::kTaken, nullptr, WithSeparator(folder)};
      }
      own.Reset();
      return {LockState::kTaken, nullptr, HolderBelow(real)};
    case Try::kRefused: {
      UniqueFd file;
      switch (LockFile(real, file)) {
        case Try::kHeld:
          held =
              std::make_unique<PosixFolderLock>(std::move(file), real + std::string(kRunLockName));
          break;
        case Try::kTaken:
          return {LockState::kTaken, nullptr, WithSeparator(folder)};
        case Try::kRefused:
          return {LockState::kUnlockable, nullptr, {}};
      }
      break;
    }
  }
  // The folders above, on the folder's own file system; a refusal there
  // lets go of everything taken so far.
  std::string path = real;
  while (path.size() > 1) {
    path.erase(path.find_last_of('/', path.size() - 2) + 1);
    UniqueFd fd = OpenFolder(path);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) continue;
    if (st.st_dev != own_stat.st_dev) break;
    const Try got = Flock(fd.get(), LOCK_SH);
    if (got == Try::kTaken) return {LockState::kTaken, nullptr, path};
    if (got == Try::kHeld) held->Add(std::move(fd));
  }
  return {LockState::kHeld, std::move(held), {}};
}

}  // namespace korvane
