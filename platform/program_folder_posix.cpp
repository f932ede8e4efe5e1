// Program folder on Linux, read from /proc/self/exe.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/io_error.h"
#include "platform/program_folder.h"

namespace korvane {

std::string ProgramFolder() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
    throw IoError(win_error::kFileNotFound);
  }
  buffer.resize(static_cast<std::size_t>(n));
  return buffer.substr(0, buffer.rfind('/') + 1);
}

}  // namespace korvane
