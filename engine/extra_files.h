// The files beside the tracks that a run brings into the mirror when asked
// to (the folder art and the playlists of the input), and which output files
// they stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/entry_list.h"
#include "platform/name_rule.h"

namespace korvane {

// Which files besides the tracks a run brings.
struct ExtraFiles {
  bool art = false;        // folder art (IsFolderArt)
  bool playlists = false;  // ".m3u" and ".m3u8" files (PlaylistEncodingOf)
  bool Any() const { return art || playlists; }
};

enum class ExtraKind : std::uint8_t { kNone, kArt, kPlaylist };

// What a file named `name` (no folder part) is among the extras `which`
// brings: kArt or kPlaylist, kNone for every other name and for a kind that
// `which` leaves out.
ExtraKind ExtraKindOf(std::string_view name, ExtraFiles which);

// The extras of one run: which input file entries are extras, which output
// file entries they keep in stage 4 and which output entry is each one's
// copy. An extra whose output name is P stands for the output file entry
// whose path names P under the output's name rule: on Windows, or on a
// stick that ignores case, the mirror's "cover.jpg" is the copy of an input
// "Cover.jpg", as the file system takes the two names for one. An entry of unknown kind is
// no extra. Built once per run over lists that do not change while it
// lives.
class ExtraIndex {
 public:
  // `input` the input list; `names` the output names of its entries, index
  // for index (OutputNames); `refused` the input entries that get no output
  // name (empty: none); `output` the output list; `rule` the output's name
  // rule.
  ExtraIndex(const EntryList& input, const EntryList& names, const std::vector<bool>& refused,
             const EntryList& output, ExtraFiles which, const NameRule& rule = {});

  // What input entry `i` is; kNone for a folder, a track and any other file.
  ExtraKind KindOf(std::size_t i) const { return kinds_[i]; }
  // True when output entry `j` is the copy of an input extra.
  bool KeepsOutput(std::size_t j) const { return keeps_[j]; }
  // The output entry that is the copy of the input extra `i`, or nullopt.
  std::optional<std::size_t> Counterpart(std::size_t i) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::vector<ExtraKind> kinds_;     // by input entry
  std::vector<std::uint32_t> copy_;  // by input entry: its output entry, or kNone
  std::vector<bool> keeps_;          // by output entry
};

}  // namespace korvane
