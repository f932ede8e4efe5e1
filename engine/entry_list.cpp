// Entry lists, the folder index over them and the subtree sets.
#include "engine/entry_list.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/path.h"

namespace korvane {

// Finds room but claims nothing: the caller moves `used` and `count_` on once the text is written.
// A text is never split over two blocks, so one that does not fit leaves the tail of the last
// block unused.
std::uint32_t EntryList::Reserve(std::size_t size) {
  if (count_ >= limits_.entries) {
    throw ListFull("Too many files and folders for one run: more than " +
                   std::to_string(limits_.entries));
  }
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
    // Block capacities are 32-bit, so a `size` above UINT32_MAX can never pass the fit test and
    // always ends here.
    if (blocks_.size() >= limits_.blocks || size > UINT32_MAX) {
      throw ListFull("Too many names for one run: more than " +
                     std::to_string(limits_.blocks * kBlockSize) + " bytes of paths");
    }
    // A text longer than a block gets a block of its own.
    const std::size_t capacity = size > kBlockSize ? size : kBlockSize;
    blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(capacity), 0,
                            static_cast<std::uint32_t>(capacity)});
  }
  const std::size_t block = blocks_.size() - 1;
  // With 10 bytes used in block 2 the position is (2 << 16) | 10 = 131082.
  return static_cast<std::uint32_t>((block << kBlockBits) | blocks_.back().used);
}

void EntryList::Add(std::string_view prefix, std::string_view name, EntryKind kind, bool folder,
                    const std::optional<FileStat>& stat) {
  const std::size_t size = prefix.size() + name.size() + (folder ? kFolderMarker.size() : 0);
  // Must come before any change to the list, as it may throw.
  const std::uint32_t position = Reserve(size);
  Block& block = blocks_.back();
  char* at = block.text.get() + block.used;
  // An empty view may have no data at all, which memcpy must not be given.
  if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
  if (!name.empty()) std::memcpy(at + prefix.size(), name.data(), name.size());
  if (folder) {
    std::memcpy(at + prefix.size() + name.size(), kFolderMarker.data(), kFolderMarker.size());
  }
  block.used += static_cast<std::uint32_t>(size);
  // Entry 16384 opens chunk 1 at slot 0. Chunks start uninitialised, so only slots below `count_`
  // may be read.
  if (count_ % kChunk == 0) {
    positions_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kChunk));
    meta_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunk));
  }
  positions_.back()[count_ % kChunk] = position;
  // The kind has to fit the low six bits, or it would run into the two flags.
  meta_.back()[count_ % kChunk] = static_cast<std::uint8_t>(
      static_cast<std::uint8_t>(kind) | (folder ? kFolderBit : 0) | (stat ? kStatBit : 0));
  if (stat) {
    const std::size_t chunk = count_ / kChunk;
    // Skipped chunks stay null: if entry 40000 is the first with a stat, `stats_` grows to 3 and
    // only chunk 2 is allocated. The stat bit keeps readers off the null ones.
    if (stats_.size() <= chunk) stats_.resize(chunk + 1);
    if (!stats_[chunk]) stats_[chunk] = std::make_unique_for_overwrite<FileStat[]>(kChunk);
    stats_[chunk][count_ % kChunk] = *stat;
  }
  ++count_;
}

// Frees the texts, so earlier views die here. The count must return to 0 along with the chunks,
// since that makes the next Add open a new one.
void EntryList::Clear() {
  blocks_.clear();
  positions_.clear();
  meta_.clear();
  stats_.clear();
  count_ = 0;
}

// No length is stored. With entries at positions 0 and 9, entry 0 is bytes 0 to 8. `i` must be
// below Count().
std::string_view EntryList::operator[](std::size_t i) const {
  const std::uint32_t position = Position(i);
  const std::size_t block = position >> kBlockBits;
  const std::size_t start = position & (kBlockSize - 1);
  std::size_t end = blocks_[block].used;
  if (i + 1 < count_) {
    const std::uint32_t next = Position(i + 1);
    // When the next entry lies in another block, this one is the last of its block and `used` is
    // its end, which also serves texts longer than kBlockSize.
    if ((next >> kBlockBits) == block) end = next & (kBlockSize - 1);
  }
  return {blocks_[block].text.get() + start, end - start};
}

std::string_view EntryList::Path(std::size_t i) const {
  std::string_view text = (*this)[i];
  if (IsFolder(i)) text.remove_suffix(kFolderMarker.size());
  return text;
}

// The marker takes part in the comparison, so "Artist" does not match the folder entry
// "Artist<DIR>".
long EntryList::IndexOf(std::string_view text, const NameRule& rule) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (rule.Same((*this)[i], text)) return static_cast<long>(i);
  }
  return -1;
}

// Open addressing with linear probing. Only a reference to the list is kept, so the list must
// outlive the index.
FolderIndex::FolderIndex(const EntryList& list, NameRule rule) : list_(list), rule_(rule) {
  std::size_t folders = 0;
  for (std::size_t i = 0; i < list.Count(); ++i) folders += list.IsFolder(i) ? 1 : 0;
  // Twenty folders give 64 slots: 16 and 32 are below 40. The empty slots left over are what ends
  // every probe.
  std::size_t capacity = 16;
  while (capacity < 2 * folders) capacity *= 2;
  slots_.resize(capacity);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (!list.IsFolder(i)) continue;
    const std::string_view path = list.Path(i);
    const auto hash = static_cast<std::uint32_t>(rule_.Hash(path));
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.entry == kEmpty) {
        slot = Slot{static_cast<std::uint32_t>(i), hash};
        break;
      }
      // A later entry of the same name is never found: the first one is.
      if (slot.hash == hash && rule_.Same(list.Path(slot.entry), path)) break;
    }
  }
}

// Probes from the same slot and in the same steps as the constructor. Nothing is ever removed, so
// an empty slot proves the path absent.
long FolderIndex::IndexOf(std::string_view path) const {
  const auto hash = static_cast<std::uint32_t>(rule_.Hash(path));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == kEmpty) return -1;
    if (slot.hash == hash && rule_.Same(list_.Path(slot.entry), path)) {
      return static_cast<long>(slot.entry);
    }
  }
}

void SubtreeSet::Add(std::string folder) {
  // Hash and index are taken before the push: the move empties `folder`, and the current size is
  // the index it will get.
  by_hash_.emplace(rule_.Hash(folder), folders_.size());
  folders_.push_back(std::move(folder));
}

const std::string* SubtreeSet::Find(std::string_view path) const {
  if (folders_.empty()) return nullptr;
  const auto [first, last] = by_hash_.equal_range(rule_.Hash(path));
  for (auto it = first; it != last; ++it) {
    // Equal hashes may belong to different names, hence the comparison. The pointer leads into
    // `folders_`, which a later Add may reallocate.
    if (rule_.Same(folders_[it->second], path)) return &folders_[it->second];
  }
  return nullptr;
}

bool SubtreeSet::Covers(std::string_view path) const {
  // Asked for every track of a run, nearly always of an empty set.
  if (folders_.empty()) return false;
  if (Find("") != nullptr) return true;
  // For "a/b/c" this tries "a" and "a/b", and the last line the whole path. Cutting only at
  // separators keeps a member "a" from covering "ab".
  for (std::size_t at = path.find(PathSeparator()); at != std::string_view::npos;
       at = path.find(PathSeparator(), at + 1)) {
    if (Find(path.substr(0, at)) != nullptr) return true;
  }
  return Find(path) != nullptr;
}

// Walks the members, since the hash finds whole members and not the folders above them. An empty
// `path` is true as soon as there is one member.
bool SubtreeSet::Reaches(std::string_view path) const {
  for (const std::string& folder : folders_) {
    const std::string_view member = folder;
    if (path.empty() || rule_.Same(member, path)) return true;
    // Each folder above the member in turn: a name that ignores case may
    // take more or fewer bytes in another case ("K" and the Kelvin sign).
    for (std::size_t at = member.find(PathSeparator()); at != std::string_view::npos;
         at = member.find(PathSeparator(), at + 1)) {
      if (rule_.Same(member.substr(0, at), path)) return true;
    }
  }
  return false;
}

}  // namespace korvane
