// The one place where POSIX errno values become the Windows error codes that
// the program reports. Only the POSIX bodies of the platform layer include it.
#pragma once

#include <string>

namespace korvane {

// What the failed call was doing; ENOENT means a different thing for each.
enum class ErrnoContext {
  kOpenExisting,  // opening an item that should exist: ENOENT -> 2
  kCreate,        // creating a file or folder: ENOENT (missing parent) -> 3
};

// EACCES, EPERM, EISDIR, EROFS -> 5; EMFILE, ENFILE -> 4; EEXIST -> 183;
// ENOSPC, EDQUOT -> 112; EWOULDBLOCK (a held lock), EBUSY, ETXTBSY -> 32;
// ENOTDIR -> 3; EINVAL, EILSEQ -> 123 and ENAMETOOLONG -> 206 (a name the
// file system refuses: FAT and exFAT give EINVAL for ":" or "?", and EILSEQ
// for a name they cannot encode); ENOTEMPTY -> 145; EXDEV -> 17;
// ELOOP -> 1921; EIO -> 1117; any other errno -> 31 (general failure).
int WindowsCodeFromErrno(int errnum, ErrnoContext context);

// The code of a failure to make `path` (a folder, a file, a rename's
// target): WindowsCodeFromErrno in kCreate, except that ENOENT while the
// folder that should hold `path` is there gives 123. exFAT through FUSE
// refuses ":" or "?" with ENOENT, and with that folder present no folder on
// the way is missing: it was the name.
int CreationErrorCode(int errnum, const std::string& path);

}  // namespace korvane
