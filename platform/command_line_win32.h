// The exact command line that the Windows runners hand to CreateProcessW for
// an argument list (only platform/*_win32.cpp include this header): one
// builder for every runner, so that each starts the tools with the text of
// the tool templates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace korvane {

// The texts of `command` (not empty) separated by one blank, the quoted ones
// between double quotes and the others as they are; a text that this form
// would not carry unchanged under the C runtime's rules is written with that
// runtime's escapes (see ProcessRunner::RunAndWait). Nullopt when no program
// can be named by the first text: it is empty or holds a double quote (the
// system reads the program's name up to the next one, so no such file can
// exist on Windows).
std::optional<std::string> BuildCommandLine(const std::vector<ProgramArgument>& command);

}  // namespace korvane
