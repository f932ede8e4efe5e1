// The command-line arguments of our console programs (the Monkey's Audio
// adapter), as UTF-8 texts whatever the system hands to main().
#pragma once

#include <string>
#include <vector>

namespace korvane {

// The arguments of this program, its own name first, in UTF-8. `argc` and
// `argv` are main()'s. POSIX passes them on as they are. Windows reads the
// UTF-16 command line instead, because `argv` is in the ANSI code page, which
// cannot hold every file name; it falls back to `argv` only when the system
// cannot split that command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace korvane
