// POSIX path pieces: "/" separates, ":" is an ordinary character.
#include "platform/path.h"

#include <filesystem>
#include <system_error>

namespace korvane {

char PathSeparator() { return '/'; }

bool IsPathDelimiter(char c) { return c == '/'; }

std::string_view FolderPart(std::string_view path) {
  return path.substr(0, path.rfind('/') + 1);  // npos + 1 is 0: a bare name
}

std::string AbsolutePath(const std::string& path) {
  // A POSIX path's text is its bytes: std::filesystem takes it unchanged.
  if (path.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  return std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace korvane
