// The exact command line that the Windows runners hand to CreateProcessW for
// an argument list (only platform/*_win32.cpp include this header): one
// builder for every runner, so that each starts the tools with the text of
// the tool templates; the one start of a process from such a line; and the
// one wait for a started tool's exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32_support.h"

namespace korvane {

// The texts of `command` (not empty) separated by one blank, the quoted ones
// between double quotes and the others as they are; a text that this form
// would not carry unchanged under the C runtime's rules is written with that
// runtime's escapes (see ProcessRunner::RunAndWait). A quoted argument after
// the program is a path: one that the system would not read as written
// (ParsedAsWritten) is given in its long-path form. Nullopt for an empty
// command, and when no program can be named by the first text: it is empty
// or holds a double quote (the
// system reads the program's name up to the next one, so no such file can
// exist on Windows).
std::optional<std::string> BuildCommandLine(const std::vector<ProgramArgument>& command);

// CreateProcessW of the command line `line` (the program named by its first
// text; the caller's folder and environment; no security attributes), with
// `inherit` and `flags` as CreateProcessW takes them. True with `info` filled
// when the process started. A start that fails with ERROR_INTERNAL_ERROR is
// tried again, up to kStartAttempts starts in all: Wine now and then fails
// a start that way (about once in 4,000 starts, measured with 12 starters
// side by side), and the next start of the same line works.
// Any other failure (a missing or refused program, a bad line) is returned
// at once, with GetLastError() telling it.
// `create` is the system's call except in tests.
inline constexpr int kStartAttempts = 3;
using ProcessCreator = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                     BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                     LPPROCESS_INFORMATION);
bool StartProcess(const std::string& line, bool inherit, DWORD flags, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& info, ProcessCreator create = &::CreateProcessW);

// Waits without a time limit for the started `process` to end: its exit
// code as a signed number, or -1 when the wait or the code fails (the tool
// ran; its outcome is unknown).
int AwaitExitCode(HANDLE process);

}  // namespace korvane
