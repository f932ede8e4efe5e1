// The scripted file services of the tests.
#include "tests/support/scripted_file_system.h"

#include <algorithm>

#include "platform/io_error.h"

namespace korvane::testing {

void ScriptedFileSystem::Script(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<FolderItem>& items = listings_[folder];
  items.clear();
  items.push_back(FolderItem{".", attr::kFolder, FileIdentity{1, next_inode_++}});
  items.push_back(FolderItem{"..", attr::kFolder, FileIdentity{1, next_inode_++}});
  for (const std::string& name : names) {
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "@/") == 0) {
      items.push_back(FolderItem{name.substr(0, name.size() - 2), attr::kFolder | attr::kLink,
                                 FileIdentity{1, next_inode_++}});
    } else if (!name.empty() && name.back() == '/') {
      items.push_back(FolderItem{name.substr(0, name.size() - 1), attr::kFolder,
                                 FileIdentity{1, next_inode_++}});
    } else {
      items.push_back(FolderItem{name, attr::kArchive, FileIdentity{}});
    }
  }
}

void ScriptedFileSystem::Unreadable(const std::string& folder) { unreadable_.push_back(folder); }

ListResult ScriptedFileSystem::ListFolder(const std::string& folder, ListDetail,
                                          std::vector<FolderItem>& items) {
  if (std::find(unreadable_.begin(), unreadable_.end(), folder) != unreadable_.end()) {
    items.clear();
    return ListResult::kUnreadable;
  }
  const auto it = listings_.find(folder);
  if (it == listings_.end()) {
    items.clear();
    return ListResult::kMissing;
  }
  items = it->second;
  return ListResult::kListed;
}

bool ScriptedFileSystem::FileExists(const std::string& path) {
  return std::find(files.begin(), files.end(), path) != files.end();
}

std::unique_ptr<TextWriter> ScriptedFileSystem::CreateTextFile(const std::string&) {
  return std::make_unique<MemoryWriter>();
}

std::unique_ptr<TextReader> ScriptedFileSystem::OpenTextFile(const std::string&) {
  throw IoError(win_error::kFileNotFound);
}

}  // namespace korvane::testing
