// An LD_PRELOAD library for tests: flock as a file system that keeps fewer
// locks would answer it. With KORVANE_FLOCK_REFUSE=folders, flock on a
// folder fails with EBADF (NFS: an exclusive lock needs a file opened for
// writing, which a folder cannot be) and flock on a file works; with
// KORVANE_FLOCK_REFUSE=all every flock fails with ENOLCK. Only what lies in
// the folder KORVANE_FLOCK_ROOT names (the folder itself included) is
// refused, so that the run log elsewhere keeps its own lock. Without the
// variables every call passes through. Linux only; built without the
// sanitizers, as the FAT shim is.
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// True when the open file `fd` lies in the root's tree.
bool InRoot(int fd) {
  const char* root = std::getenv("KORVANE_FLOCK_ROOT");
  if (root == nullptr) return false;
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return false;
  const std::string_view file(path, static_cast<std::size_t>(n));
  std::string_view top(root);
  while (top.size() > 1 && top.back() == '/') top.remove_suffix(1);
  return file == top || (file.starts_with(top) && file[top.size()] == '/');
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  const char* refuse = std::getenv("KORVANE_FLOCK_REFUSE");
  if (refuse == nullptr || !InRoot(fd)) return real(fd, operation);
  if (std::strcmp(refuse, "all") == 0) {
    errno = ENOLCK;
    return -1;
  }
  struct stat st {};
  if (std::strcmp(refuse, "folders") == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EBADF;
    return -1;
  }
  return real(fd, operation);
}
