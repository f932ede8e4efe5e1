// The folder scan, the folder marking, the forms of an entry and the text
// helpers of the engine.
#include "engine/entries.h"

#include <utility>
#include <vector>

#include "platform/path.h"

namespace korvane {
namespace {

struct ScanState {
  FileSystem& fs;
  RunDisplay& display;
  EntryList& lb;
  FolderLinks links;
  ScanReport report;
  std::vector<FileIdentity> way_down;
};

void Scan(ScanState& st, const std::string& path) {
  std::vector<FolderItem> items;
  // A folder that is not there (any more) simply contributes nothing; one
  // that is there but cannot be read must never pass for an empty one.
  if (st.fs.ListFolder(path, ListDetail::kWalk, items) == ListResult::kUnreadable) {
    st.report.unreadable.push_back(path);
  }
  for (const FolderItem& item : items) {
    if (item.name != "." && item.name != "..") {
      // Sized once, so the list's copy of each entry costs one allocation
      // of exactly its length; a file's entry is handed over, not copied.
      std::string entry;
      entry.reserve(path.size() + 1 + item.name.size());
      entry += path;
      entry.push_back(PathSeparator());
      entry += item.name;
      const bool link = (item.attributes & attr::kLink) != 0;
      const bool keep_link = link && st.links == FolderLinks::kKeep;
      if (keep_link) st.report.links.push_back(st.lb.Count());
      if ((item.attributes & attr::kFolder) == 0 || keep_link) {
        st.lb.Add(std::move(entry));
      } else {
        st.lb.Add(entry);
        bool on_way = false;
        for (const FileIdentity& id : st.way_down) on_way = on_way || id == item.identity;
        // A link back to a folder on the way is listed but not entered.
        if (!on_way) {
          st.way_down.push_back(item.identity);
          Scan(st, entry);
          st.way_down.pop_back();
        }
      }
    }
    st.display.Pump();
  }
}

}  // namespace

ScanReport GetAllFiles(FileSystem& fs, RunDisplay& display, const std::string& path, EntryList& lb,
                       FolderLinks links) {
  ScanState st{fs, display, lb, links, {}, {}};
  if (const auto root = fs.FolderIdentity(path + PathSeparator())) st.way_down.push_back(*root);
  Scan(st, path);
  return std::move(st.report);
}

FolderCounts MarkFolders(FileSystem& fs, EntryList& list) {
  FolderCounts counts;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (fs.FileExists(list[i])) {
      ++counts.files;
    } else {
      list.MarkFolder(i);
      ++counts.folders;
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

std::string RelativeEntry(std::string_view entry, std::string_view root) {
  // Every entry of a scan begins with its root; only that leading copy goes,
  // never a later occurrence of the same text deeper in the path.
  if (entry.substr(0, root.size()) == root) entry.remove_prefix(root.size());
  return std::string(entry);
}

std::string RelativeFolderPath(std::string_view marked_entry, std::string_view root) {
  std::string_view text = marked_entry;
  if (text.size() >= kFolderMarker.size() &&
      text.substr(text.size() - kFolderMarker.size()) == kFolderMarker) {
    text.remove_suffix(kFolderMarker.size());
  }
  return RelativeEntry(text, root);
}

void ShowCounts(RunDisplay& display, Side side, std::size_t total, const FolderCounts& counts) {
  display.SetCountCaptions(side, "Total: " + std::to_string(total),
                           "Files: " + std::to_string(counts.files),
                           "Folders: " + std::to_string(counts.folders));
}

void ShowRows(RunDisplay& display, Side side, const EntryList& list, std::string_view root) {
  display.ReplaceRows(side, DisplayRows(list.texts(), list.folder_flags(), root.size()));
}

}  // namespace korvane
