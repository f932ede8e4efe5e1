// The folder scan, the counts of a list, and the text helpers of the engine.
#include "engine/entries.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/roots.h"
#include "platform/folder_lock.h"
#include "platform/path.h"

namespace korvane {
namespace {

class Scanner {
 public:
  Scanner(FileSystem& fs, RunDisplay& display, EntryList& lb, const ScanOptions& options)
      : fs_(fs), display_(display), lb_(lb), options_(options) {}

  // Lists the folder `folder` (absolute), whose entry is `relative` ("" for
  // the scan root), and appends what it holds. False when the scan must
  // stop.
  // `own_name` is the folder's name in the folder the level above lists.
  bool Scan(const std::string& folder, const std::string& relative, std::size_t depth,
            std::string_view own_name = {}) {
    // One listing per level of the walk, kept for the next folder there.
    if (levels_.size() <= depth) levels_.push_back(std::make_unique<FolderScan>());
    FolderScan& scan = *levels_[depth];
    scan.with_stats = options_.stats;
    fs_.ScanFolder(folder, scan, depth > 0 ? levels_[depth - 1].get() : nullptr, own_name);
    // A folder that is not there (any more) simply contributes nothing; one
    // that is there but cannot be read must never pass for an empty one.
    if (scan.result == ListResult::kUnreadable) Unreadable(folder);
    if (scan.result != ListResult::kListed) return true;
    // A link back to a folder on the way is listed but not entered.
    if (std::find(way_down_.begin(), way_down_.end(), scan.identity) != way_down_.end()) {
      return true;
    }
    if (depth > 0 && options_.other_root != nullptr &&
        scan.identity == options_.other_root->front()) {
      report_.met_other_root = true;
      return false;
    }
    way_down_.push_back(scan.identity);
    const std::string prefix = relative.empty() ? relative : relative + PathSeparator();
    const bool keep_links = options_.links == FolderLinks::kKeep;
    for (const ScanItem item : scan.items) {
      const std::string_view name = item.name;
      // A run's lock file in a root is the lock's, never an entry of the
      // tree: neither a file to delete nor one that is not music.
      if (depth == 0 && name == kRunLockName) continue;
      switch (item.kind) {
        case EntryKind::kFolder:
          lb_.Add(prefix, name, item.kind, true);
          if (!Scan(Below(folder, name), prefix + std::string(name), depth + 1, name)) {
            return false;
          }
          break;
        case EntryKind::kFolderLink:
          lb_.Add(prefix, name, item.kind, true);
          if (keep_links) break;
          if (LeadsToOtherTree(Below(folder, name))) {
            report_.notices.emplace_back(Notice::kSkippedLink, Below(folder, name));
          } else if (!Scan(Below(folder, name), prefix + std::string(name), depth + 1, name)) {
            return false;
          }
          break;
        case EntryKind::kDanglingLink:
          // In the output a dangling link stands where a folder would; in the
          // input it names nothing there is to make.
          lb_.Add(prefix, name, item.kind, keep_links);
          break;
        case EntryKind::kUnknown:
          lb_.Add(prefix, name, item.kind, false);
          Unreadable(folder);
          break;
        case EntryKind::kFile:
        case EntryKind::kFileLink:
        case EntryKind::kSpecial:
          lb_.Add(prefix, name, item.kind, false, item.stat);
          break;
      }
      display_.Pump();
    }
    way_down_.pop_back();
    display_.Pump();
    return true;
  }

  ScanReport Report() { return std::move(report_); }

 private:
  static std::string Below(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path.push_back(PathSeparator());
    path += name;
    return path;
  }

  void Unreadable(const std::string& folder) {
    if (!reported_.insert(folder).second) return;
    report_.unreadable.push_back(folder);
    report_.notices.emplace_back(Notice::kFailedToRead, folder);
  }

  // True when the link `path` leads to the other root, to a folder that
  // holds it, or into the other tree.
  bool LeadsToOtherTree(const std::string& path) {
    if (options_.other_root == nullptr) return false;
    const std::vector<FileIdentity>& other = *options_.other_root;
    const std::optional<std::vector<FileIdentity>> target = FolderLineage(fs_, path);
    if (!target) return false;  // its listing tells what it is
    return WithinFolder(*target, other) ||
           std::find(other.begin(), other.end(), target->front()) != other.end();
  }

  FileSystem& fs_;
  RunDisplay& display_;
  EntryList& lb_;
  const ScanOptions& options_;
  ScanReport report_;
  std::vector<FileIdentity> way_down_;
  std::vector<std::unique_ptr<FolderScan>> levels_;
  std::unordered_set<std::string> reported_;
};

}  // namespace

ScanReport GetAllFiles(FileSystem& fs, RunDisplay& display, const std::string& path, EntryList& lb,
                       const ScanOptions& options) {
  Scanner scanner(fs, display, lb, options);
  scanner.Scan(path, std::string(), 0);
  return scanner.Report();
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
