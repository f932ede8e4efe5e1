// errno to Windows error codes (see the header).
#include "platform/errno_posix.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/io_error.h"
#include "platform/path.h"

namespace korvane {

// Cases that share a return are told apart no further by callers. The context matters for ENOENT
// alone.
int WindowsCodeFromErrno(int errnum, ErrnoContext context) {
  switch (errnum) {
    case ENOENT:
      return context == ErrnoContext::kOpenExisting ? win_error::kFileNotFound
                                                    : win_error::kPathNotFound;
    case ENOTDIR:
      return win_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return win_error::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return win_error::kTooManyOpenFiles;
    case EEXIST:
      return win_error::kAlreadyExists;
    case ENOSPC:
    case EDQUOT:
      return win_error::kDiskFull;
    // On Linux this is the same value as EAGAIN, so a separate EAGAIN case would not compile
    // there.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return win_error::kSharingViolation;
    case EINVAL:
    case EILSEQ:
      return win_error::kInvalidName;
    case ENAMETOOLONG:
      return win_error::kFilenameTooLong;
    case ENOTEMPTY:
      return 145;  // ERROR_DIR_NOT_EMPTY
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case ELOOP:
      return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

// The errno value comes in as an argument, so the stat below may overwrite errno without changing
// the result.
int CreationErrorCode(int errnum, const std::string& path) {
  if (errnum == ENOENT) {
    const std::string_view part = FolderPart(path);
    // A bare name has no folder part and is made in the current folder; stat of an empty path
    // would fail and wrongly point to a missing folder. The copy also gives stat its terminating
    // null.
    const std::string folder = part.empty() ? std::string(".") : std::string(part);
    struct stat st {};
    // stat follows links, so a link to a folder counts as the folder. With ENOENT for "new?.txt",
    // a present folder gives 123 and a missing one falls through to 3.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return win_error::kInvalidName;
  }
  return WindowsCodeFromErrno(errnum, ErrnoContext::kCreate);
}

}  // namespace korvane
