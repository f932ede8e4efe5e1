// The exact command line that the Windows runners hand to CreateProcessW for
// an argument list (only platform/*_win32.cpp include this header): one
// builder for every runner, so that each starts the tools with the text of
// the tool templates; and the one wait for a started tool's exit code.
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

// Waits without a time limit for the started `process` to end: its exit
// code as a signed number, or -1 when the wait or the code fails (the tool
// ran; its outcome is unknown).
int AwaitExitCode(HANDLE process);

}  // namespace korvane
