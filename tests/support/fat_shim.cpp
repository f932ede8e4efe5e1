// An LD_PRELOAD library for tests: below the folder that KORVANE_FAT_ROOT
// names, it makes the calls that create a name refuse the names a FAT stick
// cannot hold, with the errno that Linux's vfat driver gives them (EINVAL),
// so that a run can be tested on "a file system that refuses such names"
// without root or a FAT driver. Linux only.
//
// Refused as the last name of what is made: a name holding one of
// " * : < > ? \ | or a control character (below 0x20), a name ending in a
// dot or a blank, and a name whose part before the first dot is a reserved
// device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, any case).
// Stricter than vfat, which drops a trailing dot without a word and lets a
// device name through, and as Windows is: a name that the stick would keep
// otherwise than asked is a name the mirror cannot rely on.
//
// The calls: mkdir, mkdirat, open, openat and creat (with O_CREAT, also
// their 64-bit forms), fopen for writing or appending,
// rename, renameat, renameat2, link and linkat (the new name). Folders on
// the way are not judged: they were made through these calls too. A path is
// below the root when its folder, links resolved, is the root or inside it.
// Without KORVANE_FAT_ROOT (or with a root that does not exist) every call
// passes through.
//
// The variable and the library reach the programs that a run starts (the
// decoders and the encoder) too. A program built with AddressSanitizer
// takes the library only with ASAN_OPTIONS=verify_asan_link_order=0; the
// library itself is built without the sanitizers.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The root, links resolved; empty when there is none.
const std::string& Root() {
  static const std::string root = [] {
    const char* name = std::getenv("KORVANE_FAT_ROOT");
    char resolved[PATH_MAX];
    if (name == nullptr || ::realpath(name, resolved) == nullptr) return std::string();
    return std::string(resolved);
  }();
  return root;
}

bool BadName(std::string_view name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("\"*:<>?\\|", c) != nullptr) return true;
  }
  if (name.back() == '.' || name.back() == ' ') return true;
  std::string part(name.substr(0, name.find('.')));
  for (char& c : part) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (part == "CON" || part == "PRN" || part == "AUX" || part == "NUL") return true;
  return part.size() == 4 && (part.starts_with("COM") || part.starts_with("LPT")) &&
         part[3] >= '1' && part[3] <= '9';
}

// True when making `path` (taken against `dirfd`) would make a name that
// the root's file system refuses.
bool Refused(int dirfd, const char* path) {
  const std::string& root = Root();
  if (root.empty() || path == nullptr || *path == '\0') return false;
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.rfind('/');
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
  if (folder[0] != '/' && dirfd != AT_FDCWD) {
    folder = "/proc/self/fd/" + std::to_string(dirfd) + "/" + folder;
  }
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return false;  // the call fails by itself
  const std::string_view where(resolved);
  const bool below = where == root || (where.starts_with(root) && where.size() > root.size() &&
                                       (root == "/" || where[root.size()] == '/'));
  return below && BadName(name);
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

int Refuse() {
  errno = EINVAL;
  return -1;
}

bool Creates(int flags) { return (flags & O_CREAT) != 0; }

// The mode argument, present with O_CREAT and O_TMPFILE (whose bits hold
// O_DIRECTORY's).
#define KORVANE_MODE_ARG(flags, mode)                       \
  mode_t mode = 0;                                          \
  if (Creates(flags) || ((flags)&O_TMPFILE) == O_TMPFILE) { \
    va_list args;                                           \
    va_start(args, flags);                                  \
    mode = static_cast<mode_t>(va_arg(args, unsigned));     \
    va_end(args);                                           \
  }

}  // namespace

extern "C" {

int mkdir(const char* path, mode_t mode) {
  if (Refused(AT_FDCWD, path)) return Refuse();
  return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (Refused(dirfd, path)) return Refuse();
  return Next<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode);
}

int open(const char* path, int flags, ...) {
  KORVANE_MODE_ARG(flags, mode)
  if (Creates(flags) && Refused(AT_FDCWD, path)) return Refuse();
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  KORVANE_MODE_ARG(flags, mode)
  if (Creates(flags) && Refused(AT_FDCWD, path)) return Refuse();
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  KORVANE_MODE_ARG(flags, mode)
  if (Creates(flags) && Refused(dirfd, path)) return Refuse();
  return Next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  KORVANE_MODE_ARG(flags, mode)
  if (Creates(flags) && Refused(dirfd, path)) return Refuse();
  return Next<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  if (Refused(AT_FDCWD, path)) return Refuse();
  return Next<int (*)(const char*, mode_t)>("creat")(path, mode);
}

int creat64(const char* path, mode_t mode) {
  if (Refused(AT_FDCWD, path)) return Refuse();
  return Next<int (*)(const char*, mode_t)>("creat64")(path, mode);
}

// fopen opens its file inside the C library, where no preloaded open is
// called.
FILE* fopen(const char* path, const char* mode) {
  if (mode != nullptr && std::strpbrk(mode, "wa") != nullptr && Refused(AT_FDCWD, path)) {
    errno = EINVAL;
    return nullptr;
  }
  return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (mode != nullptr && std::strpbrk(mode, "wa") != nullptr && Refused(AT_FDCWD, path)) {
    errno = EINVAL;
    return nullptr;
  }
  return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

int rename(const char* from, const char* to) {
  if (Refused(AT_FDCWD, to)) return Refuse();
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (Refused(to_dir, to)) return Refuse();
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (Refused(to_dir, to)) return Refuse();
  return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  if (Refused(AT_FDCWD, to)) return Refuse();
  return Next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (Refused(to_dir, to)) return Refuse();
  return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir,
                                                                          to, flags);
}

}  // extern "C"
