// The lock that keeps two runs over one output folder from overlapping, in
// this process or any other of this system: held while its object lives,
// and released by the system when the process ends, however it ends, so
// that a crash leaves nothing that blocks the next run.
#pragma once

#include <memory>
#include <string>

namespace korvane {

// Destroying it releases the lock (on the thread that took it).
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

enum class LockState {
  kHeld,   // this caller holds the lock now; `lock` keeps it
  kTaken,  // another holder has it, in this process or another one
  // Nothing holds the folder for this caller and nothing was changed: the
  // folder cannot be opened (it is missing, or may not be read), or its file
  // system keeps no such locks (POSIX: flock refused with another error
  // than EWOULDBLOCK, as on some network file systems).
  kNotLocked,
};

struct LockAttempt {
  LockState state = LockState::kNotLocked;
  std::unique_ptr<FolderLock> lock;  // set exactly for kHeld
};

// Tries once to take the lock on `folder` (an existing folder, named with or
// without a trailing separator), never waiting. Whatever path or link names
// the folder, the lock is the folder's own:
// POSIX: an exclusive flock on the folder opened for reading; it binds every
// program that locks the same folder (device and inode).
// Windows: a mutex in the global namespace named after the folder's identity
// (volume serial number and file index), so that every path to the folder,
// in any case, through a mapped drive or its network path, names the same
// lock for every session of the system; in this process, a second holder of
// the same folder is refused too (a mutex would let its owner's thread take
// it again).
LockAttempt TryLockFolder(const std::string& folder);

}  // namespace korvane
