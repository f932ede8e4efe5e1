// Windows process runner: CreateProcessW from the exact command line of the
// tool templates, no shell, no inherited handle, the program's own start-up
// information, and an unlimited wait.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

bool NeedsEscapes(const ProgramArgument& a) {
  if (a.text.find('"') != std::string::npos) return true;
  if (a.quoted) return !a.text.empty() && a.text.back() == '\\';
  return a.text.empty() || a.text.find_first_of(" \t\n\v") != std::string::npos;
}

// `text` between double quotes as the C runtime reads it back: backslashes
// are literal except in front of a double quote, where each is doubled and
// the quote itself is escaped.
void AppendEscaped(std::string& line, const std::string& text) {
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// The command line of `command`, or nullopt when no program can be named
// by its first text (the system reads the program's name up to the next
// double quote, so a name holding one cannot exist on Windows).
std::optional<std::string> BuildCommandLine(const std::vector<ProgramArgument>& command) {
  const ProgramArgument& program = command.front();
  if (program.text.empty() || program.text.find('"') != std::string::npos) return std::nullopt;
  std::string line;
  if (program.quoted || NeedsEscapes(program)) {
    line = '"' + program.text + '"';
  } else {
    line = program.text;
  }
  for (std::size_t i = 1; i < command.size(); ++i) {
    const ProgramArgument& a = command[i];
    line += ' ';
    if (NeedsEscapes(a)) {
      AppendEscaped(line, a.text);
    } else if (a.quoted) {
      line += '"' + a.text + '"';
    } else {
      line += a.text;
    }
  }
  return line;
}

class Win32ProcessRunner final : public ProcessRunner {
 public:
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command) override {
    if (command.empty()) return std::nullopt;
    const std::optional<std::string> line = BuildCommandLine(command);
    if (!line) return std::nullopt;
    // CreateProcessW may write into the command line it is given.
    std::wstring buffer = Widen(*line);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
      return std::nullopt;
    }
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    DWORD code = 0;
    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.get(), &code)) {
      return -1;  // the tool ran; its outcome is unknown
    }
    return static_cast<int>(code);
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner() {
  return std::make_unique<Win32ProcessRunner>();
}

}  // namespace korvane
