// Windows process runner: CreateProcessW from the exact command line of the
// tool templates, no shell, no inherited handle, the program's own start-up
// information, and an unlimited wait.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line_win32.h"
#include "platform/process.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

class Win32ProcessRunner final : public ProcessRunner {
 public:
  // A handed file is opened by the tool by its name (see HeldFile).
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                const HeldFile* /*handed*/) override {
    const std::optional<std::string> line = BuildCommandLine(command);
    if (!line) return std::nullopt;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    PROCESS_INFORMATION info{};
    if (!StartProcess(*line, false, 0, startup, info)) return std::nullopt;
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    return AwaitExitCode(process.get());
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner() {
  return std::make_unique<Win32ProcessRunner>();
}

}  // namespace korvane
