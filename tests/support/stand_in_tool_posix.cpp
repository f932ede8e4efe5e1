// The POSIX part of the stand-in tool: /proc for its own start, symbolic
// links for installing, waitpid for what is left of a child.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/stand_in_tool.h"

namespace korvane::testing {
namespace stand_in_detail {
namespace {

// Gives a test binary that doubles as a tool the POSIX calls it needs to record its own start,
// change files and environment, end itself, and check what remains of a child. ReadOwnStart
// gathers descriptors, arguments, folder, id and streams, and lists the descriptors first because
// the later reads open files themselves. Install makes a link to the binary, and TestBinaryPath
// resolves such a link again, so a tool started under another name still finds the real program.
// The checks on a finished call take its ids text as a plain decimal process id.
std::string OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> fds;
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    const int fd = std::atoi(d->d_name);
    // The listing holds a descriptor of its own, which shows up in the folder; it is left out
    // because the process did not start with it.
    if (fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  // Sorting numbers and not text puts 10 after 2, as in "0,1,2,10".
  std::sort(fds.begin(), fds.end());
  std::string text;
  for (const int fd : fds) {
    if (!text.empty()) text += ',';
    text += std::to_string(fd);
  }
  return text;
}

std::string StandardStreams() {
  std::string text;
  for (const char* fd : {"0", "1", "2"}) {
    char target[PATH_MAX] = "";
    // readlink writes no terminator, so the text is built from n. A closed descriptor gives -1 and
    // counts as "other".
    const ssize_t n =
        ::readlink((std::string("/proc/self/fd/") + fd).c_str(), target, sizeof target - 1);
    if (!text.empty()) text += ' ';
    text +=
        n > 0 && std::string(target, static_cast<std::size_t>(n)) == "/dev/null" ? "null" : "other";
  }
  return text;
}

}  // namespace

OwnStart ReadOwnStart() {
  OwnStart start;
  start.fds = OpenDescriptors();  // before this code opens any
  const std::string cmdline = ReadWholeFile("/proc/self/cmdline");
  std::size_t pos = 0;
  // Each argument ends with a zero byte, so "a\0\0b\0" gives "a", "" and "b". The last zero leaves
  // pos at the size, which adds no empty argument.
  while (pos < cmdline.size()) {
    const std::size_t nul = cmdline.find('\0', pos);
    start.argv.push_back(cmdline.substr(pos, nul - pos));
    if (nul == std::string::npos) break;
    pos = nul + 1;
  }
  char cwd[PATH_MAX] = "";
  if (::getcwd(cwd, sizeof cwd) != nullptr) start.cwd = cwd;
  start.ids = std::to_string(::getpid());
  start.streams = StandardStreams();
  return start;
}

std::string GetEnv(const std::string& name, bool& found) {
  const char* value = std::getenv(name.c_str());
  found = value != nullptr;
  return found ? value : "";
}

void SetEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

// Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
std::string ToolName(const std::string& argv0) { return argv0.substr(argv0.rfind('/') + 1); }

bool AppendToFile(const std::string& path, const std::string& text) {
  // O_APPEND moves to the end as part of each write, so processes sharing the file do not
  // overwrite each other's text.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still exists here.
  return ::lstat(path.c_str(), &st) == 0;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The flush brings a late write error into the result; a failed open shows there too.
  return static_cast<bool>(out.flush());
}

// Reads to the end without asking for the size, which /proc reports as 0. A missing file gives an
// empty text, which AwaitEnd takes as a process that is gone.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void StartHelper() {
  const std::string binary = TestBinaryPath();
  char name[] = "helper";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  ::posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environ);
}

void Kill() {
  ::raise(SIGKILL);
  ::_exit(137);
}

// The default action comes first, or a handler or an ignored signal would let the process live on.
void RaiseSignal(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void ExitNow(int status) { ::_exit(status); }

}  // namespace stand_in_detail

void StandIn::Install(const std::string& path) {
  const std::filesystem::path p(path);
  std::filesystem::create_directories(p.parent_path());
  std::filesystem::create_symlink(TestBinaryPath(), p);
}

std::string TestBinaryPath() { return std::filesystem::canonical("/proc/self/exe").string(); }

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  // The error code keeps a failure from throwing out of the destructor.
  std::filesystem::current_path(old_, ec);
}

ScopedDefaultViewer::ScopedDefaultViewer(const std::string& viewer, const std::string& extension)
    : extension_(extension) {
  bool found = false;
  old_path_ = stand_in_detail::GetEnv("PATH", found);
  had_path_ = found;
  stand_in_detail::SetEnv("PATH", viewer.substr(0, viewer.rfind('/')));
}

ScopedDefaultViewer::~ScopedDefaultViewer() {
  if (had_path_) {
    stand_in_detail::SetEnv("PATH", old_path_);
  } else {
    stand_in_detail::UnsetEnv("PATH");
  }
}

std::string OwnStartupTitle() { return ""; }

namespace {
struct sigaction g_old_alarm {};
// It must exist though it does nothing: the default action of SIGALRM ends the process, and an
// ignored signal interrupts no call.
void OnAlarm(int /*signal*/) {}
}  // namespace

IntervalSignals::IntervalSignals(int ms) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: a blocked call returns EINTR
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, &g_old_alarm);
  itimerval timer{};
  timer.it_interval.tv_usec = ms * 1000;
  // The first value starts the timer and the interval repeats it. ms must be below 1000, since
  // tv_usec has to stay under a million.
  timer.it_value.tv_usec = ms * 1000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// The timer stops before the old action returns, or a late alarm could meet the default one.
IntervalSignals::~IntervalSignals() {
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &g_old_alarm, nullptr);
}

bool NoChildLeft() {
  int status = 0;
  // waitpid gives 0 while a child runs and an id when it reaps one; only ECHILD means that none
  // was left.
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

bool NothingLeftOf(const StandInCall& call) {
  // A zombie still answers kill(pid, 0); only a reaped child is gone.
  return ::kill(static_cast<pid_t>(std::stol(call.ids)), 0) < 0 && errno == ESRCH;
}

bool AwaitEnd(const StandInCall& call) {
  // Ended once gone or a zombie (whoever adopted it may never reap it).
  const std::string stat = "/proc/" + call.ids + "/stat";
  for (int i = 0; i < 1000; ++i) {
    const std::string text = stand_in_detail::ReadWholeFile(stat);
    // The program name stands in parentheses and may itself contain one, so the state is looked
    // for after the last.
    const std::size_t paren = text.rfind(')');
    if (text.empty() || (paren != std::string::npos && text.compare(paren, 3, ") Z") == 0)) {
      return true;
    }
    ::usleep(10'000);
  }
  return false;
}

int OpenHandleCount() {
  const std::string fds = stand_in_detail::ReadOwnStart().fds;
  return fds.empty() ? 0 : static_cast<int>(std::count(fds.begin(), fds.end(), ',')) + 1;
}

InheritableProbe::InheritableProbe(const std::string& path) {
  handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);  // no O_CLOEXEC
}

InheritableProbe::~InheritableProbe() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace korvane::testing
