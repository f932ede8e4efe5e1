// The extras of a run and the output files they stand for (see the header).
#include "engine/extra_files.h"

#include <string>
#include <unordered_map>

#include "engine/entries.h"
#include "engine/folder_art.h"
#include "engine/playlist.h"
#include "platform/path.h"

namespace korvane {

ExtraKind ExtraKindOf(std::string_view name, ExtraFiles which) {
  if (which.art && IsFolderArt(name)) return ExtraKind::kArt;
  if (which.playlists && PlaylistEncodingOf(name)) return ExtraKind::kPlaylist;
  return ExtraKind::kNone;
}

ExtraIndex::ExtraIndex(const EntryList& input, const EntryList& names,
                       const std::vector<bool>& refused, const EntryList& output, ExtraFiles which,
                       const NameRule& rule)
    : kinds_(input.Count(), ExtraKind::kNone),
      copy_(input.Count(), kNone),
      keeps_(output.Count(), false) {
  // The input extras by their output names; a few per album at most.
  std::unordered_multimap<std::string, std::uint32_t> by_name;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    // What the scan could not tell is no file to copy.
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown) continue;
    if (!refused.empty() && refused[i]) continue;
    kinds_[i] = ExtraKindOf(FileNamePart(input[i]), which);
    if (kinds_[i] != ExtraKind::kNone) {
      by_name.emplace(rule.Key(names[i]), static_cast<std::uint32_t>(i));
    }
  }
  if (by_name.empty()) return;
  for (std::size_t j = 0; j < output.Count(); ++j) {
    // Only a name that is an extra's can be one's copy.
    if (output.IsFolder(j) || ExtraKindOf(FileNamePart(output[j]), which) == ExtraKind::kNone) {
      continue;
    }
    const auto [from, to] = by_name.equal_range(rule.Key(output[j]));
    for (auto it = from; it != to; ++it) {
      if (!rule.Same(names[it->second], output[j])) continue;
      keeps_[j] = true;
      if (copy_[it->second] == kNone) copy_[it->second] = static_cast<std::uint32_t>(j);
    }
  }
}

std::optional<std::size_t> ExtraIndex::Counterpart(std::size_t i) const {
  if (copy_[i] == kNone) return std::nullopt;
  return copy_[i];
}

}  // namespace korvane
