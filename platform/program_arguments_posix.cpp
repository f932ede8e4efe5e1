// Command-line arguments on POSIX: main()'s, byte for byte.
#include "platform/program_arguments.h"

namespace korvane {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace korvane
