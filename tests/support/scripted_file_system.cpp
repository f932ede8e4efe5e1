// The scripted file services of the tests.
#include "tests/support/scripted_file_system.h"

#include <algorithm>
#include <string_view>

#include "platform/io_error.h"

namespace korvane::testing {

// Serves folder listings from memory: the marked names of a script become typed items, stored
// under the exact text of the folder's path. ScanFolder is the one place that looks a folder up,
// and ListFolder calls it and translates the item kinds into attribute bits. File existence is
// answered from a separate list, so a scripted name does not by itself make a file exist.
void ScriptedFileSystem::Script(const std::string& folder, const std::vector<std::string>& names) {
  Listing& listing = listings_[folder];
  // Each call takes the next number, so scripting a folder again gives it a new identity as well
  // as new items.
  listing.identity = FileIdentity{1, next_inode_++};
  listing.items.clear();
  const auto ends = [](const std::string& name, std::string_view mark) {
    // The name must be longer than its mark, so that no item ends up with an empty name: a bare
    // "/" or "?" is listed as a file of that name.
    return name.size() > mark.size() && name.ends_with(mark);
  };
  for (const std::string& name : names) {
    // Tested before "/", which would match as well and turn "Rock@/" into a folder named "Rock@"
    // instead of a link named "Rock".
    if (ends(name, "@/")) {
      listing.items.push_back(ScanItem{name.substr(0, name.size() - 2), EntryKind::kFolderLink});
    } else if (ends(name, "/")) {
      listing.items.push_back(ScanItem{name.substr(0, name.size() - 1), EntryKind::kFolder});
    } else if (ends(name, "?")) {
      listing.items.push_back(ScanItem{name.substr(0, name.size() - 1), EntryKind::kUnknown});
    } else {
      listing.items.push_back(ScanItem{name, EntryKind::kFile});
    }
  }
}

void ScriptedFileSystem::Unreadable(const std::string& folder) { unreadable_.push_back(folder); }

ListResult ScriptedFileSystem::ListFolder(const std::string& folder,
                                          std::vector<FolderItem>& items) {
  items.clear();
  FolderScan scan;
  // ScanFolder ignores the parent and the name, so null and an empty view will do here.
  ScanFolder(folder, scan, nullptr, {});
  // On failure `items` stays empty, without even the dot entries.
  if (scan.result != ListResult::kListed) return scan.result;
  items.push_back(FolderItem{".", attr::kFolder});
  items.push_back(FolderItem{"..", attr::kFolder});
  for (const ScanItem item : scan.items) {
    // An entry of unknown kind keeps this value too, so in this listing it looks like a file; only
    // ScanFolder shows the difference.
    std::uint32_t attributes = attr::kArchive;
    if (item.kind == EntryKind::kFolder) attributes = attr::kFolder;
    if (item.kind == EntryKind::kFolderLink) attributes = attr::kFolder | attr::kLink;
    items.push_back(FolderItem{std::string(item.name), attributes});
  }
  return ListResult::kListed;
}

void ScriptedFileSystem::ScanFolder(const std::string& folder, FolderScan& scan,
                                    const FolderScan* /*parent*/, std::string_view /*name*/) {
  scan.items.clear();
  // Checked before the script, so a folder that is both scripted and marked unreadable counts as
  // unreadable.
  if (std::find(unreadable_.begin(), unreadable_.end(), folder) != unreadable_.end()) {
    scan.result = ListResult::kUnreadable;
    return;
  }
  const auto it = listings_.find(folder);
  if (it == listings_.end()) {
    scan.result = ListResult::kMissing;
    return;
  }
  scan.result = ListResult::kListed;
  scan.identity = it->second.identity;
  scan.items = it->second.items;
}

bool ScriptedFileSystem::FileExists(const std::string& path) {
  return std::find(files.begin(), files.end(), path) != files.end();
}

std::unique_ptr<TextWriter> ScriptedFileSystem::CreateTextFile(const std::string&, TextEncoding) {
  // The path is not kept: the lines can be read only through the returned writer.
  return std::make_unique<MemoryWriter>();
}

std::unique_ptr<TextReader> ScriptedFileSystem::OpenTextFile(const std::string&) {
  throw IoError(win_error::kFileNotFound);
}

}  // namespace korvane::testing
