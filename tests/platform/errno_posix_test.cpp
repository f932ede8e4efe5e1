// The Windows codes that POSIX failures become.
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/errno_posix.h"
#include "tests/support/temp_tree.h"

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

// ENOENT is what exFAT through FUSE answers for ":" or "?" in a name; only
// the folder that should hold the item tells it from a missing folder.
TEST(CreationErrorCode, EnoentIsTheNameWhereTheFolderIsThere) {
  testing::TempTree tree;
  tree.Folder("Artist");
  tree.File("Artist/not a folder");
  tree.Link("dangling", "nowhere");
  struct Case {
    const char* what;
    int errnum;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"ENOENT, folder there", ENOENT, tree.Path("Artist/Live: 1999"), 123},
      {"ENOENT, folder missing", ENOENT, tree.Path("Gone/Live: 1999"), 3},
      {"ENOENT, a file where the folder would be", ENOENT, tree.Path("Artist/not a folder/What?"),
       3},
      {"ENOENT, a link to nothing where the folder would be", ENOENT, tree.Path("dangling/What?"),
       3},
      {"EINVAL, folder missing", EINVAL, tree.Path("Gone/x"), 123},
      {"ENAMETOOLONG", ENAMETOOLONG, tree.Path("Artist/x"), 206},
      {"EACCES, folder there", EACCES, tree.Path("Artist/x"), 5},
      {"ENOSPC, folder there", ENOSPC, tree.Path("Artist/x"), 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CreationErrorCode(c.errnum, c.path), c.code);
  }
}

}  // namespace
}  // namespace korvane
