// The running program file on Linux, read from /proc/self/exe.
#include <unistd.h>

#include <string>

#include "platform/io_error.h"
#include "platform/program_folder.h"

namespace korvane {

std::string ProgramFilePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
    throw IoError(win_error::kFileNotFound);
  }
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace korvane
