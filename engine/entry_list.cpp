// Entry lists and the name index over them.
#include "engine/entry_list.h"

#include "platform/name_compare.h"

namespace korvane {

void EntryList::Add(std::string text) {
  texts_.push_back(std::move(text));
  folder_.push_back(false);
}

void EntryList::Clear() {
  texts_.clear();
  folder_.clear();
}

void EntryList::DropPrefix(std::size_t i, std::string_view prefix) {
  std::string& text = texts_[i];
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
}

void EntryList::MarkFolder(std::size_t i) {
  texts_[i].append(kFolderMarker);
  folder_[i] = true;
}

long EntryList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (SameFileName(texts_[i], text)) return static_cast<long>(i);
  }
  return -1;
}

NameIndex::NameIndex(const EntryList& list) : list_(list) {
  by_key_.reserve(list.Count());
  for (std::size_t i = 0; i < list.Count(); ++i) by_key_[FileNameKey(list[i])].push_back(i);
}

long NameIndex::IndexOf(std::string_view text) const {
  const auto it = by_key_.find(FileNameKey(text));
  if (it == by_key_.end()) return -1;
  // Equal keys need not mean equal names; the first that compares equal wins,
  // as in the list's own walk.
  for (const std::size_t i : it->second) {
    if (SameFileName(list_[i], text)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace korvane
