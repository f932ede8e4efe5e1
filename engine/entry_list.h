// Entry lists: the flat, ordered lists of relative entries that a run
// compares and walks in place of the two folder trees, a hash index for
// lookups by name, and sets of folders that stand for whole subtrees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/name_rule.h"

namespace korvane {

// Thrown where a list or an index would pass what its packed numbers can
// hold: the run ends there with this error rather than read an entry back
// as another one.
class ListFull : public std::length_error {
 public:
  using std::length_error::length_error;
};

// What an EntryList may hold: its texts' blocks (the block number has 16
// bits of a position) and its entries (an index keeps an entry's number in
// 31 bits). Smaller ones are for tests.
struct EntryLimits {
  std::size_t blocks = std::size_t{1} << 16;
  std::size_t entries = std::size_t{1} << 31;
};

// True for the kinds that a link has, whatever it leads to.
inline bool IsLink(EntryKind kind) {
  return kind == EntryKind::kFolderLink || kind == EntryKind::kFileLink ||
         kind == EntryKind::kDanglingLink;
}

// The folder marker at the end of every folder entry.
inline constexpr std::string_view kFolderMarker = "<DIR>";

// An ordered, growable list of entries; keeps duplicates, never sorted. An
// entry is its path relative to the root of its tree (no leading
// separator), what the scan learnt it is, and whether it is a folder entry,
// which ends in the folder marker ("Artist<DIR>"). The flag, not a search
// for "<DIR>" in the text, is the folder test: on Linux "<" and ">" are legal
// in names, so a file named "a<DIR>.mp3" must still count as a file.
//
// Texts are packed back to back in blocks that never move, so a list of a
// million entries costs little more than its text, and a view of an entry
// stays valid while the list lives.
class EntryList {
 public:
  EntryList() = default;
  explicit EntryList(EntryLimits limits) : limits_(limits) {}
  EntryList(EntryList&&) noexcept = default;
  EntryList& operator=(EntryList&&) noexcept = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;
  ~EntryList() = default;

  // Appends the entry `relative`; a `folder` entry gets the marker.
  void Add(std::string_view relative, EntryKind kind, bool folder) {
    Add(std::string_view(), relative, kind, folder);
  }
  // Appends the entry `prefix` + `name` (the folder part, ending in the
  // separator, and the name), without making that text first; `stat` is
  // what a scan asked for them learnt of the file (Stat). Throws ListFull,
  // the list as it was, when the entry would pass its limits (more entries
  // than EntryLimits::entries, or texts past the last block: 4 GiB of
  // names by default).
  void Add(std::string_view prefix, std::string_view name, EntryKind kind, bool folder,
           const std::optional<FileStat>& stat = std::nullopt);
  void Clear();
  std::size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // Entry `i` as the views show it and the tests match it: the relative
  // path, with the marker on a folder entry.
  std::string_view operator[](std::size_t i) const;
  // Entry `i` without its marker: the relative path of what it names.
  std::string_view Path(std::size_t i) const;
  EntryKind Kind(std::size_t i) const { return static_cast<EntryKind>(Meta(i) & kKindBits); }
  bool IsFolder(std::size_t i) const { return (Meta(i) & kFolderBit) != 0; }
  // The size and modification time that the scan learnt of file entry `i`;
  // nullopt when it was not asked to (a list without them keeps no room
  // for them) or could not.
  std::optional<FileStat> Stat(std::size_t i) const {
    if ((Meta(i) & kStatBit) == 0) return std::nullopt;
    return stats_[i / kChunk][i % kChunk];
  }

  // Index of the first entry whose text (marker included) names the same
  // item as `text` under `rule`, or -1. A linear walk from the first entry.
  long IndexOf(std::string_view text, const NameRule& rule = {}) const;

 private:
  static constexpr std::size_t kBlockBits = 16;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
  static constexpr std::size_t kChunk = 16384;  // entries per chunk of positions
  static constexpr std::uint8_t kKindBits = 0x3F;
  static constexpr std::uint8_t kStatBit = 0x40;
  static constexpr std::uint8_t kFolderBit = 0x80;

  struct Block {
    std::unique_ptr<char[]> text;
    std::uint32_t used = 0;
    std::uint32_t capacity = 0;
  };

  std::uint32_t Position(std::size_t i) const { return positions_[i / kChunk][i % kChunk]; }
  std::uint8_t Meta(std::size_t i) const { return meta_[i / kChunk][i % kChunk]; }
  // Room for `size` more bytes: the position where they go.
  std::uint32_t Reserve(std::size_t size);

  // Entry i's text starts at positions_ (its block in the high bits, its
  // offset below kBlockBits) and ends where the next one starts, or where
  // its block's text ends. Chunks keep a growing list from ever copying
  // what it holds.
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<std::uint32_t[]>> positions_;
  std::vector<std::unique_ptr<std::uint8_t[]>> meta_;
  // The stats of the entries with kStatBit; a chunk is made at the first
  // entry of its range that has one, so a list without them has none.
  std::vector<std::unique_ptr<FileStat[]>> stats_;
  std::size_t count_ = 0;
  EntryLimits limits_;
};

// Answers, for a list that does not change while the index lives, which
// folder entry names a folder path (no marker) under a name rule (the
// output's, for a run): the first such entry, as the list's own walk would
// find it. Constant time per lookup.
class FolderIndex {
 public:
  explicit FolderIndex(const EntryList& list, NameRule rule = {});
  // The index in the list of the first folder entry whose path is `path`,
  // or -1.
  long IndexOf(std::string_view path) const;

 private:
  struct Slot {
    std::uint32_t entry = kEmpty;  // index in the list
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  const EntryList& list_;
  NameRule rule_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
};

// A few relative folder paths, each standing for itself and everything below
// it (the output folders that a run must not reach into). Names compare under
// the set's rule (the output's, for a run); the empty path is the root and
// covers every path.
class SubtreeSet {
 public:
  SubtreeSet() = default;
  explicit SubtreeSet(NameRule rule) : rule_(rule) {}
  void Add(std::string folder);
  bool Empty() const { return folders_.empty(); }

  // The member that `path` names, or nullptr.
  const std::string* Find(std::string_view path) const;
  // True when `path` is a member or lies below one.
  bool Covers(std::string_view path) const;
  // True when a member is `path` or lies below it (the folder `path` holds a
  // member).
  bool Reaches(std::string_view path) const;

 private:
  NameRule rule_;
  std::vector<std::string> folders_;
  std::unordered_multimap<std::size_t, std::size_t> by_hash_;  // rule's hash -> member
};

}  // namespace korvane
