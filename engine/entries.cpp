// The folder scan, the counts of a list, and the text helpers of the engine.
#include "engine/entries.h"

#include <span>
#include <utility>

#include "engine/tree_scan.h"
#include "platform/path.h"

namespace korvane {

ScanReport GetAllFiles(FileSystem& fs, RunDisplay& display, const std::string& path, EntryList& lb,
                       const ScanOptions& options, std::size_t threads) {
  const TreeToScan tree{path, &lb, options};
  return std::move(ScanTrees(fs, display, std::span(&tree, 1), threads).front());
}

FolderCounts CountFolders(const EntryList& list) {
  FolderCounts counts;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.IsFolder(i)) {
      ++counts.folders;
    } else {
      ++counts.files;
    }
  }
  return counts;
}

std::string Replace(std::string_view str, std::string_view x, std::string_view y) {
  if (x.empty() || str.empty()) return std::string(str);
  std::string done;
  std::string_view rest = str;
  for (std::size_t at = rest.find(x); at != std::string_view::npos; at = rest.find(x)) {
    done.append(rest.substr(0, at));
    done.append(y);
    rest.remove_prefix(at + x.size());
  }
  done.append(rest);
  return done;
}

std::string GetFileName(std::string_view fname, bool leavepath) {
  const std::string_view text = leavepath ? fname : FileNamePart(fname);
  const std::size_t dot = text.rfind('.');
  return std::string(dot == std::string_view::npos ? text : text.substr(0, dot));
}

std::string_view ExtensionOf(std::string_view entry) {
  for (std::size_t i = entry.size(); i > 0; --i) {
    const char c = entry[i - 1];
    if (c == '.') return entry.substr(i - 1);
    if (IsPathDelimiter(c)) break;
  }
  return {};
}

void ShowCounts(RunDisplay& display, Side side, std::size_t total, const FolderCounts& counts) {
  display.SetCountCaptions(side, "Total: " + std::to_string(total),
                           "Files: " + std::to_string(counts.files),
                           "Folders: " + std::to_string(counts.folders));
}

}  // namespace korvane
