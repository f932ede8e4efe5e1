// The output names of a run's input entries (see the header).
#include "engine/output_names.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/entries.h"
#include "engine/fat_names.h"
#include "engine/matching.h"
#include "platform/path.h"

namespace korvane {
namespace {

// What takes part in a folder's collisions: one folder or file, or the
// tracks of one stem.
struct Part {
  std::string input;   // the name that speaks for it: the first by bytes
  std::string output;  // the output name it would get
  std::vector<std::size_t> members;
};

}  // namespace

OutputNames::OutputNames(const EntryList& input, bool fat, ExtraFiles extras, NameRule rule,
                         TrackKinds kinds)
    : input_(input) {
  const bool folds = rule.IgnoresCase();
  if (!fat && !folds) return;
  if (fat) mapped_ = std::make_unique<EntryList>();
  const auto output_name = [fat](std::string_view name) {
    return fat ? FatName(name) : std::string(name);
  };
  // The entries that make an output item, by the folder that holds them.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_folder;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    const std::string_view path = input.Path(i);
    if (fat) {
      mapped_->Add({}, FatRelativePath(path), input.Kind(i), input.IsFolder(i), input.Stat(i));
    }
    const std::size_t cut = path.rfind(PathSeparator());
    const std::string_view folder =
        cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // What the scan could not tell, and a file that is neither a track nor
    // an extra, makes no output item.
    if (!input.IsFolder(i) &&
        (input.Kind(i) == EntryKind::kUnknown || (!IsTrackExtension(ExtensionOf(name), kinds) &&
                                                  ExtraKindOf(name, extras) == ExtraKind::kNone))) {
      continue;
    }
    by_folder[folder].push_back(i);
  }
  refused_.assign(input.Count(), false);
  bool any = false;
  for (const auto& [folder, entries] : by_folder) {
    std::vector<Part> parts;
    // (a track's stem?, the name or the stem) -> its part
    std::map<std::pair<bool, std::string>, std::size_t> part_of;
    for (const std::size_t i : entries) {
      const std::string_view path = input.Path(i);
      const std::string name(path.substr(folder.empty() ? 0 : folder.size() + 1));
      const bool track = !input.IsFolder(i) && IsTrackExtension(ExtensionOf(name), kinds);
      std::string output = track ? ConvertedEntry(output_name(name)) : output_name(name);
      std::string key = track ? GetFileName(name, true) : name;
      const auto [it, added] = part_of.try_emplace({track, std::move(key)}, parts.size());
      if (added) {
        parts.push_back(Part{name, std::move(output), {}});
      } else if (name < parts[it->second].input) {
        parts[it->second].input = name;
        parts[it->second].output = std::move(output);
      }
      parts[it->second].members.push_back(i);
    }
    if (parts.size() < 2) continue;
    std::vector<NamedOutput> named;
    named.reserve(parts.size());
    for (const Part& p : parts) named.push_back({p.input, p.output});
    const std::vector<std::string> losers =
        folds ? NameCollisions(named, rule) : FatNameCollisions(named);
    if (losers.empty()) continue;
    const std::set<std::string> lost(losers.begin(), losers.end());
    for (const Part& p : parts) {
      if (!lost.contains(p.input)) continue;
      for (const std::size_t i : p.members) refused_[i] = true;
      any = true;
    }
  }
  if (!any) refused_.clear();
}

}  // namespace korvane
