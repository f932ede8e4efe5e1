// Entry lists, the name index over them and the subtree sets.
#include "engine/entry_list.h"

#include <utility>

#include "platform/name_compare.h"
#include "platform/path.h"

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

SubtreeSet::SubtreeSet(EntryList folders) : folders_(std::move(folders)) {}

bool SubtreeSet::Covers(std::string_view path) const {
  if (folders_.Empty()) return false;
  if (IndexOf("") >= 0) return true;
  for (std::size_t at = path.find(PathSeparator()); at != std::string_view::npos;
       at = path.find(PathSeparator(), at + 1)) {
    if (IndexOf(path.substr(0, at)) >= 0) return true;
  }
  return IndexOf(path) >= 0;
}

bool SubtreeSet::Reaches(std::string_view path) const {
  for (std::size_t i = 0; i < folders_.Count(); ++i) {
    const std::string_view member = folders_[i];
    if (path.empty() || SameFileName(member, path)) return true;
    if (member.size() > path.size() && member[path.size()] == PathSeparator() &&
        SameFileName(member.substr(0, path.size()), path)) {
      return true;
    }
  }
  return false;
}

}  // namespace korvane
