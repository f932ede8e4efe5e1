// POSIX process runner: posix_spawn from an argument vector, no shell and no
// search of PATH, so the text of a file name can never change what is run.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/spawn_posix.h"

namespace korvane {
namespace {

class PosixProcessRunner final : public ProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                const HeldFile* handed) override {
    SpawnSettings settings(SpawnOptions{.handed = HandedDescriptor(handed)});
    const std::optional<pid_t> pid = settings.Spawn(command);
    if (!pid) return std::nullopt;
    return AwaitEnd(*pid);
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner() {
  return std::make_unique<PosixProcessRunner>();
}

std::optional<std::string> FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (folder.empty()) folder = ".";
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace korvane
