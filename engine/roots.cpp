// Identities of roots and of the folders above them.
#include "engine/roots.h"

#include <algorithm>

#include "platform/path.h"

namespace korvane {
namespace {

// The folder that holds `path` (canonical, no trailing separator unless it
// is a root), or `path` itself for a root.
std::string Parent(const std::string& path) {
  std::string_view folder = FolderPart(path);
  // "/a" has the folder "/" and "C:\a" the folder "C:\": those keep their
  // separator, every other folder loses it.
  if (folder.size() > 1 && folder[folder.size() - 2] != ':') folder.remove_suffix(1);
  if (folder.empty()) return path;
  return std::string(folder);
}

}  // namespace

std::optional<std::vector<FileIdentity>> FolderLineage(FileSystem& fs, const std::string& folder) {
  const std::optional<FileIdentity> own = fs.FolderIdentity(folder);
  const std::optional<std::string> canonical = fs.CanonicalPath(folder);
  if (!own || !canonical) return std::nullopt;
  std::vector<FileIdentity> lineage{*own};
  for (std::string at = *canonical, up = Parent(at); up != at; at = up, up = Parent(at)) {
    const std::optional<FileIdentity> id = fs.FolderIdentity(up);
    if (!id) break;
    lineage.push_back(*id);
  }
  return lineage;
}

bool WithinFolder(const std::vector<FileIdentity>& inner, const std::vector<FileIdentity>& outer) {
  return !outer.empty() && std::find(inner.begin(), inner.end(), outer.front()) != inner.end();
}

std::string KeptFolderRefusal(FileSystem& fs, const std::string& output, const std::string& program,
                              const std::string& tools) {
  const std::optional<std::vector<FileIdentity>> out = FolderLineage(fs, output);
  if (!out) return {};
  const std::pair<const char*, const std::string*> kept[] = {{"The program folder", &program},
                                                             {"The tools folder", &tools}};
  for (const auto& [what, folder] : kept) {
    if (folder->empty()) continue;
    const std::optional<std::vector<FileIdentity>> lineage = FolderLineage(fs, *folder);
    if (lineage && WithinFolder(*lineage, *out)) {
      return std::string(what) + " must not be inside the output folder: " + *folder +
             " (output folder " + output + ")";
    }
  }
  return {};
}

}  // namespace korvane
