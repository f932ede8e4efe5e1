// Command-line arguments on Windows: the UTF-16 command line, split by the
// system's rules for C programs and converted to UTF-8.
#include <memory>

#include "platform/program_arguments.h"
#include "platform/win32_support.h"

#include <shellapi.h>

namespace korvane {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR[], decltype(&::LocalFree)> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  return arguments;
}

}  // namespace korvane
