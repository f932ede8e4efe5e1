// The folders that operating systems keep at the root of a volume (a stick's
// trash, its index, the recycle bin, a phone's data): no part of the trees a
// run mirrors, wherever a run's roots are.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/entry_list.h"
#include "platform/name_rule.h"

namespace korvane {

// Which names at the root of a tree a scan leaves out.
enum class RootNames : std::uint8_t {
  kAll,                   // none
  kNotSystems,            // the systems' folders (IsSystemFolderName)
  kNotSystemsNorAndroid,  // those and "Android", exactly (an output whose input has none)
};

// True for a name that a system keeps at a volume's root, ignoring ASCII
// case (FAT shows "$RECYCLE.BIN" or "$recycle.bin" by how it is mounted):
// "System Volume Information", "$RECYCLE.BIN", "RECYCLER" (Windows),
// ".Trash-" followed by anything (".Trash-1000", a desktop's trash on that
// volume), ".Trashes", ".fseventsd", ".Spotlight-V100", ".TemporaryItems"
// (macOS), "LOST.DIR" (Android). Not "Android" itself, which a phone's card
// holds and a collection may hold too.
bool IsSystemFolderName(std::string_view name);

// True when the scan leaves the entry `name` at a tree's root out, by
// `which`.
bool LeftOutAtRoot(std::string_view name, RootNames which);

// The file that a run leaves in the output root once it has completed: the
// folder is a mirror, whose files the stages may delete without asking.
// Hidden on Windows; at a tree's root the scan leaves it out, so no stage
// ever shows, counts or deletes it.
inline constexpr std::string_view kMirrorMarker = ".korvane-mirror";

// The name of a phone's own folder on its card.
inline constexpr std::string_view kAndroidFolder = "Android";

// What the scan of an output leaves out at its root, for the input tree
// `input` (as its scan found it) and the output's name rule: the systems'
// folders, and "Android" too unless a folder at the input's root is
// "Android" under `rule` (then the output's is the input's mirror).
RootNames OutputRootNames(const EntryList& input, const NameRule& rule);

}  // namespace korvane
