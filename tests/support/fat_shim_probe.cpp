// A small program for the test of the FAT shim: it makes the calls named on
// its command line, in order, and prints for each one line with 0 for
// success or the errno of its failure. Each call is a word and its
// arguments: "mkdir P", "mkdirat D N", "open P" (O_CREAT), "open-existing P"
// (no O_CREAT), "openat D N", "creat P", "fopen P" ("w"), "fopen-read P",
// "rename F T", "renameat D F T" (both in D), "renameat2 D F T", "link F T",
// "linkat D F T", "chdir P".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// 0, or the errno of a call that reported failure.
int Outcome(bool ok) { return ok ? 0 : errno; }

int WithDir(const char* dir, const std::function<bool(int)>& call) {
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int outcome = Outcome(call(fd));
  ::close(fd);
  return outcome;
}

bool Opened(int fd) {
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using Call = std::function<int(char**)>;
  const std::map<std::string, std::pair<int, Call>> calls = {
      {"mkdir", {1, [](char** a) { return Outcome(::mkdir(a[0], 0777) == 0); }}},
      {"mkdirat",
       {2,
        [](char** a) {
          return WithDir(a[0], [&](int d) { return ::mkdirat(d, a[1], 0777) == 0; });
        }}},
      {"open",
       {1, [](char** a) { return Outcome(Opened(::open(a[0], O_WRONLY | O_CREAT, 0666))); }}},
      {"open-existing", {1, [](char** a) { return Outcome(Opened(::open(a[0], O_WRONLY))); }}},
      {"openat",
       {2,
        [](char** a) {
          return WithDir(
              a[0], [&](int d) { return Opened(::openat(d, a[1], O_WRONLY | O_CREAT, 0666)); });
        }}},
      {"creat", {1, [](char** a) { return Outcome(Opened(::creat(a[0], 0666))); }}},
      {"fopen",
       {1,
        [](char** a) {
          FILE* f = std::fopen(a[0], "w");
          if (f != nullptr) std::fclose(f);
          return Outcome(f != nullptr);
        }}},
      {"fopen-read",
       {1,
        [](char** a) {
          FILE* f = std::fopen(a[0], "r");
          if (f != nullptr) std::fclose(f);
          return Outcome(f != nullptr);
        }}},
      {"rename", {2, [](char** a) { return Outcome(std::rename(a[0], a[1]) == 0); }}},
      {"renameat",
       {3,
        [](char** a) {
          return WithDir(a[0], [&](int d) { return ::renameat(d, a[1], d, a[2]) == 0; });
        }}},
      {"renameat2",
       {3,
        [](char** a) {
          return WithDir(a[0], [&](int d) { return ::renameat2(d, a[1], d, a[2], 0) == 0; });
        }}},
      {"link", {2, [](char** a) { return Outcome(::link(a[0], a[1]) == 0); }}},
      {"linkat",
       {3,
        [](char** a) {
          return WithDir(a[0], [&](int d) { return ::linkat(d, a[1], d, a[2], 0) == 0; });
        }}},
      {"chdir", {1, [](char** a) { return Outcome(::chdir(a[0]) == 0); }}},
  };
  for (int i = 1; i < argc;) {
    const auto call = calls.find(argv[i]);
    if (call == calls.end() || i + call->second.first >= argc) {
      std::fprintf(stderr, "bad call: %s\n", argv[i]);
      return 2;
    }
    std::printf("%d\n", call->second.second(argv + i + 1));
    i += 1 + call->second.first;
  }
  return 0;
}
