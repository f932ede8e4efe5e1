// The benchmark trees on a POSIX disk, and the plain walks written with
// nothing but readdir (and lstat).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "bench/trees.h"

namespace korvane::bench {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Walks the open folder `fd` (which it closes), relative to its parent, as a
// scan must: every name, its attributes, and into every folder.
std::size_t EnumerateAt(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  const int dir_fd = ::dirfd(dir);
  std::size_t items = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ++items;
    if (S_ISDIR(st.st_mode)) {
      const int child = ::openat(dir_fd, d->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child >= 0) items += EnumerateAt(child);
    }
  }
  ::closedir(dir);
  return items;
}

// The same walk with readdir's entry types alone; nothing is stat'ed.
std::size_t ReaddirAt(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  const int dir_fd = ::dirfd(dir);
  std::size_t items = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    ++items;
    if (d->d_type == DT_DIR) {
      const int child = ::openat(dir_fd, d->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child >= 0) items += ReaddirAt(child);
    }
  }
  ::closedir(dir);
  return items;
}

// The folder a signal removes; made before any handler can run.
char doomed[4096];

// Runs the system's rm on `doomed` (only calls that are safe in a signal
// handler), then lets the signal end the process as it would have.
void RemoveAndEnd(int signal_number) {
  static const char kMessage[] = "korvane_bench: interrupted, removing its trees\n";
  if (::write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // nothing to be done about a lost message
  }
  const pid_t child = ::fork();
  if (child == 0) {
    char program[] = "/bin/rm";
    char force[] = "-rf";
    char* const args[] = {program, force, doomed, nullptr};
    char* const no_environment[] = {nullptr};
    ::execve(program, args, no_environment);
    ::_exit(127);
  }
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  // The handler was reset on entry, and the signal is held until it returns.
  ::raise(signal_number);
}

}  // namespace

void RemoveOnSignal(const std::string& path) {
  if (path.size() >= sizeof doomed) return;
  path.copy(doomed, path.size());
  doomed[path.size()] = '\0';
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) Fail("cannot create folder", path);
}

void BuildTree(const std::string& root, const TreeShape& shape) {
  ForEachEntry(shape, [&](const std::string& relative, bool folder) {
    const std::string path = root + relative;
    if (folder) {
      MakeFolder(path);
      return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail("cannot create file", path);
    ::close(fd);
  });
}

std::size_t RawEnumerate(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : EnumerateAt(fd);
}

std::size_t ReaddirEnumerate(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : ReaddirAt(fd);
}

std::size_t PoolReaddirEnumerate(const std::vector<std::string>& folders, std::size_t threads) {
  // A folder stays open while folders found in it wait to be opened from it.
  struct OpenDir {
    explicit OpenDir(DIR* d) : dir(d) {}
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
    ~OpenDir() { ::closedir(dir); }
    DIR* dir;
  };
  struct Task {
    std::shared_ptr<OpenDir> parent;  // null: `name` is a whole path
    std::string name;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Task> stack;
  std::size_t busy = 0;
  std::size_t items = 0;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) stack.push_back(Task{nullptr, *it});
  const auto work = [&] {
    std::vector<Task> found;
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return !stack.empty() || busy == 0; });
      if (stack.empty()) return;
      Task task = std::move(stack.back());
      stack.pop_back();
      ++busy;
      lock.unlock();
      const int fd = task.parent != nullptr
                         ? ::openat(::dirfd(task.parent->dir), task.name.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : ::open(task.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      task.parent.reset();
      std::size_t seen = 0;
      found.clear();
      if (DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd)) {
        auto self = std::make_shared<OpenDir>(dir);
        while (const dirent* d = ::readdir(dir)) {
          if (IsDotOrDotDot(d->d_name)) continue;
          ++seen;
          if (d->d_type == DT_DIR) found.push_back(Task{self, d->d_name});
        }
      } else if (fd >= 0) {
        ::close(fd);
      }
      lock.lock();
      items += seen;
      for (auto it = found.rbegin(); it != found.rend(); ++it) stack.push_back(std::move(*it));
      found.clear();
      --busy;
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t k = 0; k < threads; ++k) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  return items;
}

bool DropPageCache() {
  ::sync();
  std::FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (control == nullptr) return false;
  const bool written = std::fputs("3\n", control) >= 0;
  return std::fclose(control) == 0 && written;
}

std::string MakeScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) Fail("cannot create a folder like", pattern);
  return std::string(buffer.data()) + '/';
}

}  // namespace korvane::bench
