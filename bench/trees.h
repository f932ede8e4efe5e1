// The music trees the benchmarks work on: their shape, the same tree as an
// in-memory entry list, on disk, and the plainest walk of a tree on disk
// that learns every item's attributes (the floor a folder scan is held to).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_list.h"

namespace korvane::bench {

// Artists, each with ten albums of ten tracks: 111 entries per artist,
// nested two folders deep, ten items in every album folder.
struct TreeShape {
  std::size_t artists = 1;

  // The shape whose entry count is nearest to `entries` (at least one artist).
  static TreeShape ForEntries(std::size_t entries);
  std::size_t Entries() const { return artists * kEntriesPerArtist; }

  static constexpr std::size_t kAlbums = 10;
  static constexpr std::size_t kTracks = 10;
  static constexpr std::size_t kEntriesPerArtist = 1 + kAlbums * (1 + kTracks);
};

// Calls `visit` with the relative path of every entry (no leading separator)
// and whether it is a folder, in pre-order: a folder before what it holds.
void ForEachEntry(const TreeShape& shape,
                  const std::function<void(const std::string& relative, bool folder)>& visit);

// The tree as a run holds it at stage 4: relative entries, folders marked.
EntryList RelativeList(const TreeShape& shape, std::string_view track_extension);

// Creates the tree below the existing folder `root` (ending in the separator),
// with empty track files. Throws std::runtime_error when an item cannot be made.
void BuildTree(const std::string& root, const TreeShape& shape);

// Every item below `folder` (no trailing separator), each read with readdir
// and its attributes with lstat, folders entered: what any scan that knows
// each item's attributes must do at the least. Returns the number of items.
std::size_t RawEnumerate(const std::string& folder);

// Every item below `folder`, each read with readdir alone, folders told by
// the entry's type and entered: the least a scan that learns each item's
// kind can do where the file system reports the type. Returns the number of
// items.
std::size_t ReaddirEnumerate(const std::string& folder);

// The readdir-only walk of every folder of `folders` at once, by `threads`
// threads taking folders from one stack (a folder opened from the one that
// lists it, as the walk above does): the least a scan over a pool of that
// size can do. Returns the number of items.
std::size_t PoolReaddirEnumerate(const std::vector<std::string>& folders, std::size_t threads);

// Drops the system's page cache (and the caches of folders and names), as
// root can: the next walk reads from the disk. False where it cannot.
bool DropPageCache();

// Creates one folder (its parent must exist); throws std::runtime_error.
void MakeFolder(const std::string& path);

// Makes a new, empty folder below the system's temporary folder (TMPDIR);
// returns it ending in the separator.
std::string MakeScratchFolder();

// Removes `path` and everything below it; errors are ignored.
void RemoveTree(const std::string& path);

// From now on an interrupt, hang-up or termination signal removes `path` and
// everything below it before the process ends, so that an interrupted
// benchmark leaves no trees of a million files behind.
void RemoveOnSignal(const std::string& path);

}  // namespace korvane::bench
