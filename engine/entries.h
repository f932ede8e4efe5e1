// The folder scan that fills an entry list, the counts of a list, the forms
// of an entry and the text helpers Replace and GetFileName.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/entry_list.h"
#include "engine/run_display.h"
#include "engine/run_events.h"
#include "engine/system_folders.h"
#include "platform/file_system.h"

namespace korvane {

// How the scan treats a link that leads to a folder.
enum class FolderLinks {
  kEnter,  // a folder entry, descended into (the input tree)
  kKeep,   // a folder entry, never descended into: what lies behind a link in
           // the output tree is not the run's to read, delete or write
};

// The threads a scan reads folders with unless told otherwise: past about
// this many neither a warm cache nor a cold one (a disk whose queue they
// keep full) gains anything more (korvane_bench --threads-curve).
inline constexpr std::size_t kDefaultScanThreads = 12;

struct ScanOptions {
  FolderLinks links = FolderLinks::kEnter;
  // The identities of the other tree's root and of the folders above it
  // (FolderLineage), or null. A link that leads to one of them, or into the
  // other tree, is listed but not followed ("Skipped link: "); a folder that
  // is the other root itself (a bind mount) stops the scan.
  const std::vector<FileIdentity>* other_root = nullptr;
  // Each file entry also gets its size and modification time (EntryList::
  // Stat), learnt with the listing (FolderScan::with_stats); a scan without
  // them keeps no room for them.
  bool stats = false;
  // The names at the scan root that are no part of the tree (the systems'
  // folders, engine/system_folders.h): not listed, not entered, so a
  // failure to read one is none.
  RootNames root_names = RootNames::kAll;
};

// What a scan met besides the entries it appended.
struct ScanReport {
  // Folders that exist but could not be listed (access denied, an
  // input/output error, a name too long for the system), or that hold an
  // entry whose kind could not be learnt, the scan root included, as
  // absolute paths without a trailing separator, in scan order, each once.
  // An empty folder is never among them, and neither is a folder that is
  // missing or vanished while the scan ran.
  std::vector<std::string> unreadable;
  // The messages the scan has for the user, in the order it met their
  // cause: "Failed to read: " for each unreadable folder, "Skipped link: "
  // for each link not followed because it leads to the other tree.
  std::vector<std::pair<Notice, std::string>> notices;
  // The scan met the other root itself as a folder below its own root
  // (the same folder mounted twice): it stopped there, and the run must
  // not go on.
  bool met_other_root = false;
};

// Appends the entries of everything below the scan root `path` (no trailing
// separator) to `lb`, relative to `path` (no leading separator), depth first
// in pre-order: a folder's entry, then all it holds, then its next sibling;
// siblings in the order the system lists them. Hidden items are listed like
// any other. Each entry carries the kind the listing gave it
// (FileSystem::ScanFolder); nothing is looked up again. Folder entries, which
// get the folder marker, are folders and links to folders, and with kKeep
// also dangling links, which stand where a folder would; an entry whose kind
// could not be learnt is never a folder entry. With kEnter a link to a
// folder is descended into, except into a folder already on its own way
// down (same identity), so a link cycle cannot make the walk endless; with
// kKeep it is never entered. A folder that cannot be listed contributes
// nothing below it and is named in the report; the scan goes on with its
// next sibling. Never clears `lb`. Pumps `display` after every name listed
// and after the scan of each subfolder. The folders are read by `threads`
// threads at once, as ScanTrees (engine/tree_scan.h) reads them, with the
// same result as one would have.
ScanReport GetAllFiles(FileSystem& fs, RunDisplay& display, const std::string& path, EntryList& lb,
                       const ScanOptions& options = {}, std::size_t threads = kDefaultScanThreads);

struct FolderCounts {
  std::size_t files = 0;
  std::size_t folders = 0;
};

// The counts of a list: folder entries, and all the others.
FolderCounts CountFolders(const EntryList& list);

// `str` with every occurrence of `x` replaced by `y`, left to right, without
// overlaps; inserted text is not searched again. Empty `x` or `str`: `str`.
std::string Replace(std::string_view str, std::string_view x, std::string_view y);

// `fname` without its extension: cut before its last ".", wherever it is (a
// dot in a folder name counts when the name has none). With `leavepath`
// false only the part after the last path delimiter is kept first.
std::string GetFileName(std::string_view fname, bool leavepath);

// The extension of an entry: from the last "." of its last component to the
// end, dot included, case as stored; empty when that component has no ".".
std::string_view ExtensionOf(std::string_view entry);

// The count captions of one side: "Total: N", "Files: N", "Folders: N".
void ShowCounts(RunDisplay& display, Side side, std::size_t total, const FolderCounts& counts);

}  // namespace korvane
