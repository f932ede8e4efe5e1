// Path helpers that are the same on every platform, built on its separator
// and delimiters.
#include "platform/path.h"

namespace korvane {

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != PathSeparator()) folder.push_back(PathSeparator());
  return folder;
}

std::string_view FileNamePart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathDelimiter(path[i - 1])) return path.substr(i);
  }
  return path;
}

}  // namespace korvane
