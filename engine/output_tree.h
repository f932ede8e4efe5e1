// The output list kept true across the stages: what each stage removed,
// renamed, created, deleted and added is brought into it from the outcomes,
// with what the scan learnt of every entry that stays (its kind and stat),
// so that it is what a new scan would find without a new scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/entry_list.h"
#include "platform/file_system.h"

namespace korvane {

// Output folders that took another name, each known by the name the list
// has it under; what lies below them moved with them.
class FolderRenames {
 public:
  bool Empty() const { return renamed_.empty(); }
  void Add(std::string_view listed, std::string now);
  // `path` (as the list has it) as it is named now: its nearest renamed
  // folder, itself included, in its new name.
  std::string Now(std::string_view path) const;

 private:
  std::unordered_map<std::string, std::string> renamed_;
};

// An entry that a stage put into the output tree.
struct AddedEntry {
  std::string path;  // relative, no marker
  bool folder = false;
  std::optional<FileStat> stat;
};

// `list` without the subtrees of its folder entries `removed` (ascending
// indexes), each folder's entry included.
EntryList WithoutSubtrees(const EntryList& list, const std::vector<std::size_t>& removed);

// `list` with every entry below a renamed folder under its new name.
EntryList Renamed(const EntryList& list, const FolderRenames& renames);

// `list` without the entries `deleted` (by index; empty: none) and with
// `added` in pre-order, each after what its folder held already (where a
// scan would list it cannot be known), in the order given.
EntryList Merged(const EntryList& list, const std::vector<bool>& deleted,
                 const std::vector<AddedEntry>& added);

// The output names of the input entries, `names`, where an output folder
// that stands for one of their folders is named otherwise than the input's
// (a folder that could not take its input folder's name): each entry below
// it under the output's name, so that it is matched as it stands. Names
// compare under the platform's file-name rule; nullopt when no entry needs
// another name.
std::optional<EntryList> RespelledNames(const EntryList& names, const EntryList& output);

}  // namespace korvane
