// Recursive folder removal of stage 2.
#include "engine/remove_dir.h"

#include <optional>
#include <vector>

#include "platform/path.h"

namespace korvane {
namespace {

void DeleteItem(FileSystem& fs, const NotDeleted& not_deleted, const std::string& path,
                std::uint32_t attributes) {
  // The outcome of the reset is not looked at: the delete tells.
  if (attributes != attr::kArchive) fs.SetAttributes(path, attr::kArchive);
  const DeleteOutcome outcome = fs.DeleteFile(path);
  if (outcome != DeleteOutcome::kDeleted) not_deleted(path, outcome);
}

// `attributes` are the folder's own, as its parent's listing gave them.
void RemoveTree(FileSystem& fs, const NotDeleted& not_deleted, const std::string& sDir,
                std::uint32_t attributes) {
  // A read-only folder is emptied like any other: where the platform lets
  // the folder's mode guard its entries (POSIX), the write bit goes back
  // first. The outcome is not looked at: the deletes tell.
  if ((attributes & attr::kReadOnly) != 0) fs.SetAttributes(sDir, attr::kFolder);
  std::vector<FolderItem> items;
  fs.ListFolder(sDir, items);
  for (const FolderItem& item : items) {
    std::string path = sDir;
    path.push_back(PathSeparator());
    path += item.name;
    const bool folder =
        (item.attributes & attr::kFolder) != 0 && (item.attributes & attr::kLink) == 0;
    if (folder) {
      if (!item.name.empty() && item.name != "." && item.name != "..") {
        RemoveTree(fs, not_deleted, path, item.attributes);
      }
    } else {
      DeleteItem(fs, not_deleted, path, item.attributes);
    }
  }
  // Not empty when something inside stayed; it then stays too, unreported.
  fs.RemoveFolder(sDir);
}

}  // namespace

void MyRemoveDir(FileSystem& fs, const std::string& sDir, bool link,
                 const NotDeleted& not_deleted) {
  const std::optional<std::uint32_t> own = fs.Attributes(sDir);
  // A folder that went with one removed before it: nothing happens.
  if (!own) return;
  const std::uint32_t attributes = *own;
  // One that became a link since the scan is still no folder to empty.
  if (link || (attributes & attr::kLink) != 0) {
    // A link is removed as a link: what it points to is not ours to empty.
    DeleteItem(fs, not_deleted, sDir, attributes);
    return;
  }
  RemoveTree(fs, not_deleted, sDir, attributes);
}

}  // namespace korvane
