// The output list brought up to date from a stage's outcomes (see the
// header).
#include "engine/output_tree.h"

#include <string>
#include <utility>

#include "engine/paths.h"
#include "platform/name_compare.h"
#include "platform/path.h"

namespace korvane {
namespace {

// The index after the last entry below the folder entry `i` (pre-order
// keeps them right behind it, each beginning with its exact text).
std::size_t SubtreeEnd(const EntryList& list, std::size_t i) {
  const std::string_view folder = list.Path(i);
  std::size_t j = i + 1;
  while (j < list.Count() && LiesBelow(list.Path(j), folder)) ++j;
  return j;
}

}  // namespace

void FolderRenames::Add(std::string_view listed, std::string now) {
  renamed_.insert_or_assign(std::string(listed), std::move(now));
}

std::string FolderRenames::Now(std::string_view path) const {
  if (renamed_.empty()) return std::string(path);
  for (std::size_t cut = path.size();;) {
    const auto it = renamed_.find(std::string(path.substr(0, cut)));
    if (it != renamed_.end()) return it->second + std::string(path.substr(cut));
    cut = path.rfind(PathSeparator(), cut == 0 ? 0 : cut - 1);
    if (cut == std::string_view::npos || cut == 0) return std::string(path);
  }
}

EntryList WithoutSubtrees(const EntryList& list, const std::vector<std::size_t>& removed) {
  EntryList kept;
  std::size_t next = 0;
  for (std::size_t i = 0; i < list.Count();) {
    while (next < removed.size() && removed[next] < i) ++next;
    if (next < removed.size() && removed[next] == i) {
      i = SubtreeEnd(list, i);
      continue;
    }
    kept.Add({}, list.Path(i), list.Kind(i), list.IsFolder(i), list.Stat(i));
    ++i;
  }
  return kept;
}

EntryList Renamed(const EntryList& list, const FolderRenames& renames) {
  EntryList renamed;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    renamed.Add({}, renames.Now(list.Path(i)), list.Kind(i), list.IsFolder(i), list.Stat(i));
  }
  return renamed;
}

EntryList Merged(const EntryList& list, const std::vector<bool>& deleted,
                 const std::vector<AddedEntry>& added) {
  std::unordered_map<std::string, std::vector<std::size_t>> by_folder;
  for (std::size_t k = 0; k < added.size(); ++k) {
    by_folder[FileNameKey(ParentFolder(added[k].path))].push_back(k);
  }
  EntryList merged;
  std::vector<bool> placed(added.size(), false);
  const auto add = [&](std::size_t k) {
    const AddedEntry& a = added[k];
    merged.Add({}, a.path, a.folder ? EntryKind::kFolder : EntryKind::kFile, a.folder, a.stat);
    placed[k] = true;
  };
  const auto place_below = [&](const auto& self, std::string_view folder) -> void {
    const auto it = by_folder.find(FileNameKey(folder));
    if (it == by_folder.end()) return;
    const std::vector<std::size_t> members = std::move(it->second);
    by_folder.erase(it);
    for (const std::size_t k : members) {
      add(k);
      if (added[k].folder) self(self, added[k].path);
    }
  };
  std::vector<std::string_view> open;  // the folders the walk is in, outermost first
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (!deleted.empty() && deleted[i]) continue;
    const std::string_view path = list.Path(i);
    while (!open.empty() && !LiesBelow(path, open.back())) {
      place_below(place_below, open.back());
      open.pop_back();
    }
    merged.Add({}, path, list.Kind(i), list.IsFolder(i), list.Stat(i));
    if (list.Kind(i) == EntryKind::kFolder) open.push_back(path);
  }
  while (!open.empty()) {
    place_below(place_below, open.back());
    open.pop_back();
  }
  place_below(place_below, std::string_view());
  // Whatever found no folder of its own (there is none such) still counts.
  for (std::size_t k = 0; k < added.size(); ++k) {
    if (!placed[k]) add(k);
  }
  return merged;
}

std::optional<EntryList> RespelledNames(const EntryList& names, const EntryList& output) {
  const FolderIndex folders(output);
  // The output's name of a folder path, when it differs from `folder`;
  // asked once per folder, as the entries below one come together.
  std::unordered_map<std::string, std::string> spelled;
  const auto spelling = [&](std::string_view folder) -> const std::string* {
    if (folder.empty()) return nullptr;
    auto it = spelled.find(std::string(folder));
    if (it == spelled.end()) {
      const long at = folders.IndexOf(folder);
      std::string now =
          at < 0 ? std::string() : std::string(output.Path(static_cast<std::size_t>(at)));
      if (now == folder) now.clear();
      it = spelled.emplace(std::string(folder), std::move(now)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
  };
  bool any = false;
  std::vector<std::string> paths(names.Count());
  for (std::size_t i = 0; i < names.Count(); ++i) {
    const std::string_view path = names.Path(i);
    // The nearest folder of the entry, itself included for a folder, that
    // the output names otherwise.
    std::string_view folder = names.IsFolder(i) ? path : ParentFolder(path);
    while (!folder.empty()) {
      if (const std::string* now = spelling(folder)) {
        paths[i] = *now + std::string(path.substr(folder.size()));
        any = true;
        break;
      }
      folder = ParentFolder(folder);
    }
  }
  if (!any) return std::nullopt;
  EntryList respelled;
  for (std::size_t i = 0; i < names.Count(); ++i) {
    respelled.Add({}, paths[i].empty() ? names.Path(i) : std::string_view(paths[i]), names.Kind(i),
                  names.IsFolder(i), names.Stat(i));
  }
  return respelled;
}

}  // namespace korvane
