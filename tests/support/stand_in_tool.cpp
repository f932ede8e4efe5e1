// The stand-in tool and its recording (test code only). The stand-in part
// runs from a static initialiser, before GoogleTest starts, and ends with
// _exit: it never runs a test and never reports leaks of the test binary.
#include "tests/support/stand_in_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace korvane::testing {
namespace {

constexpr const char* kRecordVar = "KORVANE_STAND_IN_RECORD";
constexpr const char* kBehaviourPrefix = "KORVANE_STAND_IN_DO_";
constexpr const char* kProbeVar = "KORVANE_STAND_IN_PROBE";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> OwnArgv() {
  const std::string cmdline = ReadAll("/proc/self/cmdline");
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < cmdline.size()) {
    const std::size_t nul = cmdline.find('\0', start);
    argv.push_back(cmdline.substr(start, nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return argv;
}

std::string OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> fds;
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    const int fd = std::atoi(d->d_name);
    if (fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string text;
  for (const int fd : fds) {
    if (!text.empty()) text += ',';
    text += std::to_string(fd);
  }
  return text;
}

void Field(std::string& out, const char* tag, const std::string& value) {
  out += tag;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

[[noreturn]] void RunStandIn(const char* record_file) {
  const std::string fds = OpenDescriptors();  // before this code opens any
  const std::vector<std::string> argv = OwnArgv();
  char cwd[PATH_MAX] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  const char* probe = std::getenv(kProbeVar);

  std::string record = "call\n";
  for (const std::string& a : argv) Field(record, "arg", a);
  Field(record, "cwd", cwd);
  Field(record, "fds", fds);
  Field(record, "probe", probe == nullptr ? "<unset>" : probe);
  record += "end\n";
  const int fd = ::open(record_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
    ::_exit(125);
  }
  ::close(fd);

  const std::string name = argv.empty() ? "" : argv[0].substr(argv[0].rfind('/') + 1);
  const char* behaviour = std::getenv((kBehaviourPrefix + name).c_str());
  std::istringstream words(behaviour == nullptr ? "" : behaviour);
  std::string word;
  bool fresh = false;
  int status = 0;
  while (words >> word) {
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const int value = eq == std::string::npos ? 0 : std::atoi(word.c_str() + eq + 1);
    if (key == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(value));
    } else if (key == "fresh") {
      fresh = true;
    } else if (key == "write" || key == "empty") {
      const long index = value < 0 ? static_cast<long>(argv.size()) + value : value;
      if (index <= 0 || index >= static_cast<long>(argv.size())) ::_exit(124);
      const std::string& path = argv[static_cast<std::size_t>(index)];
      struct stat st {};
      if (fresh && ::lstat(path.c_str(), &st) == 0) ::_exit(1);
      std::ofstream out(path, std::ios::binary);
      if (key == "write") out << StandIn::kOutput;
      if (!out.flush()) ::_exit(123);
    } else if (key == "signal") {
      ::signal(value, SIG_DFL);
      ::raise(value);
    } else if (key == "exit") {
      status = value;
    }
  }
  ::_exit(status);
}

// Takes over the process when it was started as a stand-in.
const bool kIsStandIn = [] {
  if (const char* record = std::getenv(kRecordVar)) RunStandIn(record);
  return false;
}();

// Reads "<tag> <length>\n<bytes>\n" at `pos`.
bool ReadField(const std::string& text, std::size_t& pos, std::string& tag, std::string& value) {
  const std::size_t blank = text.find(' ', pos);
  const std::size_t eol = text.find('\n', pos);
  if (blank == std::string::npos || eol == std::string::npos || blank > eol) return false;
  tag = text.substr(pos, blank - pos);
  const std::size_t length = std::stoul(text.substr(blank + 1, eol - blank - 1));
  value = text.substr(eol + 1, length);
  pos = eol + 1 + length + 1;
  return true;
}

}  // namespace

StandIn::StandIn(std::string record_file) : record_file_(std::move(record_file)) {
  (void)kIsStandIn;
  ::setenv(kRecordVar, record_file_.c_str(), 1);
}

StandIn::~StandIn() {
  ::unsetenv(kRecordVar);
  for (const std::string& var : behaviours_) ::unsetenv(var.c_str());
}

void StandIn::Behave(const std::string& name, const std::string& actions) {
  const std::string var = kBehaviourPrefix + name;
  ::setenv(var.c_str(), actions.c_str(), 1);
  behaviours_.push_back(var);
}

void StandIn::Forget() { std::filesystem::remove(record_file_); }

std::vector<StandInCall> StandIn::Calls() const {
  const std::string text = ReadAll(record_file_);
  std::vector<StandInCall> calls;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, 5, "call\n") != 0) throw std::runtime_error("bad stand-in record");
    pos += 5;
    StandInCall call;
    std::string tag;
    std::string value;
    while (text.compare(pos, 4, "end\n") != 0) {
      if (!ReadField(text, pos, tag, value)) throw std::runtime_error("bad stand-in record");
      if (tag == "arg") {
        call.argv.push_back(value);
      } else if (tag == "cwd") {
        call.cwd = value;
      } else if (tag == "probe") {
        call.probe = value;
      } else if (tag == "fds") {
        std::istringstream list(value);
        std::string n;
        while (std::getline(list, n, ',')) call.fds.push_back(std::stoi(n));
      }
    }
    pos += 4;
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::vector<std::string>> StandIn::Argvs() const {
  std::vector<std::vector<std::string>> argvs;
  for (StandInCall& call : Calls()) argvs.push_back(std::move(call.argv));
  return argvs;
}

void StandIn::Install(const std::string& path) {
  const std::filesystem::path p(path);
  std::filesystem::create_directories(p.parent_path());
  std::filesystem::create_symlink(TestBinaryPath(), p);
}

std::string TestBinaryPath() { return std::filesystem::canonical("/proc/self/exe").string(); }

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

bool NoChildLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace korvane::testing
