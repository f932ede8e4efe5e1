// The Windows command line of an argument list, and the wait for a tool's
// exit code (see the header).
#include "platform/command_line_win32.h"

#include <cstddef>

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

// A path argument as the tool gets it: as written where the system reads it
// so, else in its long-path form, which the system takes as it is.
std::string ToolPath(const std::string& path) {
  return ParsedAsWritten(Widen(path)) ? path : Narrow(WidenPath(path));
}

}  // namespace

std::optional<std::string> BuildCommandLine(const std::vector<ProgramArgument>& command) {
  if (command.empty()) return std::nullopt;
  const ProgramArgument& program = command.front();
  if (program.text.empty() || program.text.find('"') != std::string::npos) return std::nullopt;
  std::string line;
  if (program.quoted || NeedsEscapes(program)) {
    line = '"' + program.text + '"';
  } else {
    line = program.text;
  }
  for (std::size_t i = 1; i < command.size(); ++i) {
    ProgramArgument a = command[i];
    if (a.quoted) a.text = ToolPath(a.text);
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

bool StartProcess(const std::string& line, bool inherit, DWORD flags, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& info, ProcessCreator create) {
  for (int attempt = 1;; ++attempt) {
    // CreateProcessW may write into the command line it is given: each
    // attempt gets the line afresh.
    std::wstring buffer = Widen(line);
    if (create(nullptr, buffer.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
               nullptr, &startup, &info) != FALSE) {
      return true;
    }
    if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) return false;
  }
}

int AwaitExitCode(HANDLE process) {
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process, &code)) {
    return -1;
  }
  return static_cast<int>(code);
}

}  // namespace korvane
