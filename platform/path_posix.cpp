// POSIX path pieces: "/" separates, ":" is an ordinary character.
#include "platform/path.h"

namespace korvane {

char PathSeparator() { return '/'; }

bool IsPathDelimiter(char c) { return c == '/'; }

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

}  // namespace korvane
