// Entry lists: the flat, ordered lists of path texts that a run compares and
// walks in place of the two folder trees, a hash index for lookups in the
// folder lists, and sets of folders that stand for whole subtrees.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

// The folder marker appended to every folder entry after a scan.
inline constexpr std::string_view kFolderMarker = "<DIR>";

// An ordered, growable list of texts; keeps duplicates, never sorted. Each
// entry carries a folder flag, set when the folder marking appends the
// marker. The flag, not a search for "<DIR>" in the text, is the folder test:
// on Linux "<" and ">" are legal in names, so a file named "a<DIR>.mp3" must
// still count as a file.
class EntryList {
 public:
  void Add(std::string text);
  void Clear();
  std::size_t Count() const { return texts_.size(); }
  bool Empty() const { return texts_.empty(); }

  const std::string& operator[](std::size_t i) const { return texts_[i]; }
  void Set(std::size_t i, std::string text) { texts_[i] = std::move(text); }
  // Removes `prefix` from the start of entry `i` when the entry begins with
  // it (in place, without a new allocation); otherwise leaves it as it is.
  void DropPrefix(std::size_t i, std::string_view prefix);

  bool IsFolder(std::size_t i) const { return folder_[i]; }
  // Appends the folder marker to entry `i` and flags it as a folder.
  void MarkFolder(std::size_t i);

  // Index of the first entry that names the same item as `text` under the
  // platform's file-name rule, or -1. A linear walk from the first entry.
  long IndexOf(std::string_view text) const;

  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<bool>& folder_flags() const { return folder_; }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> folder_;
};

// Answers IndexOf for a list that does not change while the index lives,
// in constant time per lookup: always the same index as the list's linear
// first-match walk.
class NameIndex {
 public:
  explicit NameIndex(const EntryList& list);
  long IndexOf(std::string_view text) const;

 private:
  const EntryList& list_;
  // Fold key -> indexes of the entries with that key, ascending.
  std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
};

// A few relative folder paths, each standing for itself and everything below
// it (the output folders that a run must not reach into). Names compare under
// the platform's file-name rule; the empty path is the root and covers every
// path. Fixed once made: it keeps an index into its own list.
class SubtreeSet {
 public:
  explicit SubtreeSet(EntryList folders);
  SubtreeSet(const SubtreeSet&) = delete;
  SubtreeSet& operator=(const SubtreeSet&) = delete;

  // The index of the member that `path` names, or -1.
  long IndexOf(std::string_view path) const { return index_.IndexOf(path); }
  const std::string& operator[](std::size_t i) const { return folders_[i]; }

  // True when `path` is a member or lies below one: one lookup per folder
  // on its way down.
  bool Covers(std::string_view path) const;
  // True when a member is `path` or lies below it (the folder `path` holds a
  // member). A walk over the members.
  bool Reaches(std::string_view path) const;

 private:
  EntryList folders_;
  NameIndex index_{folders_};
};

}  // namespace korvane
