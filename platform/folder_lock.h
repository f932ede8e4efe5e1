// The lock that keeps two runs over one output tree from overlapping, in
// this process or any other of this system: held while its object lives,
// and released by the system when the process ends, however it ends, so
// that a crash leaves nothing that blocks the next run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
  // folder cannot be opened (it is missing, or may not be read).
  kNotLocked,
  // The folder is there, but its file system refuses every form of the lock
  // (POSIX: flock on the folder and on a lock file in it both refused with
  // another error than EWOULDBLOCK): nothing holds it, and another run there
  // would not be noticed.
  kUnlockable,
};

struct LockAttempt {
  LockState state = LockState::kNotLocked;
  std::unique_ptr<FolderLock> lock;  // set exactly for kHeld
  // For kTaken: the folder the other holder locked for itself, with a
  // trailing separator: the folder asked for, a folder above it, or one
  // below it (empty when it ended while it was looked for).
  std::string holder;
};

// The name of the lock file that stands in a locked folder where the lock
// needs one (always on Windows; on POSIX only where flock on a folder is
// refused, as over NFS). It is no entry of the tree it guards.
inline constexpr std::string_view kRunLockName = ".korvane-lock";

// Tries once to take the lock of a run on the tree of `folder` (an existing
// folder, named with or without a trailing separator), never waiting: the
// folder itself exclusively and every folder above it, up to the root of
// its file system, shared. So a second lock of the same folder, of a folder
// below it or of a folder above it is refused (kTaken), while folders side
// by side are locked at once. Whatever path or link names the folder, the
// lock is the folder's own (the folders above are those of its real path).
// A folder above whose lock cannot be taken for another reason than a
// holder (it may not be read) is passed over.
// POSIX: flock on each folder opened for reading; where the folder's own
// exclusive flock is refused for another reason than a holder, an exclusive
// flock on kRunLockName in it, opened for writing (made if missing, removed
// when the lock ends). It binds every program that locks the same folder.
// Windows: named kernel objects in the global namespace named after each
// folder's identity (volume serial number and file index), so that every
// path to the folder names the same lock for every session of the system,
// and kRunLockName in the folder, opened without sharing, hidden and
// deleted when it is closed, which the runs of other computers on a shared
// folder see. The folder's run is refused when either is taken; the lock is
// kUnlockable only when neither form can be taken.
LockAttempt TryLockFolder(const std::string& folder);

}  // namespace korvane
