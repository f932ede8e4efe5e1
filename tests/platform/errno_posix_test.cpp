// The Windows codes that POSIX failures become.
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/errno_posix.h"

namespace korvane {
namespace {

TEST(WindowsCodeFromErrno, MapsEveryErrnoInBothContexts) {
  struct Case {
    const char* name;
    int errnum;
    int open_existing;
    int create;
  };
  const Case cases[] = {
      {"ENOENT", ENOENT, 2, 3},
      {"ENOTDIR", ENOTDIR, 3, 3},
      {"EACCES", EACCES, 5, 5},
      {"EPERM", EPERM, 5, 5},
      {"EISDIR", EISDIR, 5, 5},
      {"EROFS", EROFS, 5, 5},
      {"EMFILE", EMFILE, 4, 4},
      {"ENFILE", ENFILE, 4, 4},
      {"EEXIST", EEXIST, 183, 183},
      {"ENOSPC", ENOSPC, 112, 112},
      {"EDQUOT", EDQUOT, 112, 112},
      {"EWOULDBLOCK", EWOULDBLOCK, 32, 32},
      {"EAGAIN", EAGAIN, 32, 32},
      {"EBUSY", EBUSY, 32, 32},
      {"ETXTBSY", ETXTBSY, 32, 32},
      {"ENAMETOOLONG", ENAMETOOLONG, 206, 206},
      {"ENOTEMPTY", ENOTEMPTY, 145, 145},
      {"EXDEV", EXDEV, 17, 17},
      {"ELOOP", ELOOP, 1921, 1921},
      {"EIO", EIO, 1117, 1117},
      {"EINVAL", EINVAL, 31, 31},
      {"EBADF", EBADF, 31, 31},
      {"no error", 0, 31, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCodeFromErrno(c.errnum, ErrnoContext::kOpenExisting), c.open_existing);
    EXPECT_EQ(WindowsCodeFromErrno(c.errnum, ErrnoContext::kCreate), c.create);
  }
}

}  // namespace
}  // namespace korvane
