// Joins and pieces of relative paths (see the header).
#include "engine/paths.h"

#include "platform/path.h"

namespace korvane {

// Joins by plain appending: no separator is added or checked, so `root` must bring its own.
std::string JoinPath(std::string_view root, std::string_view relative) {
  std::string path;
  path.reserve(root.size() + relative.size());
  path.append(root);
  path.append(relative);
  return path;
}

std::string ScanRoot(std::string_view root) {
  return std::string(root.empty() ? root : root.substr(0, root.size() - 1));
}

// The result points into the caller's text and must not outlive it.
std::string_view ParentFolder(std::string_view relative) {
  const std::size_t cut = relative.rfind(PathSeparator());
  return cut == std::string_view::npos ? std::string_view() : relative.substr(0, cut);
}

bool LiesBelow(std::string_view path, std::string_view folder) {
  if (folder.empty()) return !path.empty();
  // The longer size makes the index valid; the separator test keeps "Artist2/01.mp3" from lying
  // below "Artist".
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == PathSeparator();
}

}  // namespace korvane
