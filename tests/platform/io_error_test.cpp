// The input/output error: the message of every code, and the Windows codes
// that POSIX failures become.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/errno_posix.h"
#include "platform/io_error.h"

namespace korvane {
namespace {

TEST(IoError, CarriesItsCodeAndTheMessageOfThatCode) {
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {2, "The specified file was not found"},
      {3, "The system cannot find the path specified"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {183, "I/O error 183"},
      {32, "I/O error 32"},
      {112, "I/O error 112"},
      {1, "I/O error 1"},
      {6, "I/O error 6"},
      {102, "I/O error 102"},
      {1117, "I/O error 1117"},
      {0, "I/O error 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IoError::MessageFor(c.code), c.message);
    const IoError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_STREQ(error.what(), c.message);
  }
}

TEST(IoError, OnlyCodesOfANameTheFileSystemCannotHoldAreNameRefusals) {
  for (const int code : {123, 206}) EXPECT_TRUE(IsNameRefusal(code)) << code;
  // A missing folder, denied access, a full disk, a name taken: the place or
  // the disk is at fault, not the name.
  for (const int code : {0, 2, 3, 5, 31, 32, 112, 145, 183, 1117}) {
    EXPECT_FALSE(IsNameRefusal(code)) << code;
  }
}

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
      // A name the file system refuses: a character FAT and exFAT cannot
      // hold, a name they cannot encode.
      {"EINVAL", EINVAL, 123, 123},
      {"EILSEQ", EILSEQ, 123, 123},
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
