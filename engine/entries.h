// The folder scan that fills an entry list, the folder marking, the forms of
// an entry (display, relative, relative folder path) and the text helpers
// Replace and GetFileName.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_list.h"
#include "engine/run_display.h"
#include "platform/file_system.h"

namespace korvane {

// How the scan treats an item that is a link to a folder.
enum class FolderLinks {
  kEnter,  // listed as a folder and descended into (the input tree)
  kKeep,   // listed, never descended into: what lies behind a link in the
           // output tree is not the run's to read, delete or write
};

// What a scan met besides the entries it appended.
struct ScanReport {
  // Folders that exist but could not be listed (access denied, an
  // input/output error, a name too long for the system), the scan root
  // included, as absolute paths without a trailing separator, in scan order.
  // Their entries are unknown: an empty folder is never among them, and
  // neither is a folder that is missing or vanished while the scan ran.
  std::vector<std::string> unreadable;
  // With FolderLinks::kKeep: the index in the list of every link the scan
  // appended (to a folder, to a file, or dangling). Empty with kEnter.
  std::vector<std::size_t> links;
};

// Appends the entries of everything below the scan root `path` (no trailing
// separator) to `lb`, depth first in pre-order: a folder's entry, then all it
// holds, then its next sibling; siblings in the order the system lists them.
// Hidden items are listed like any other. A link is listed under its own
// name; with kEnter a link to a folder is listed as a folder and descended
// into, except into a folder already on its own way down (same identity), so
// a link cycle cannot make the walk endless; with kKeep it is never entered.
// A folder that cannot be listed contributes nothing below it and is named in
// the report; the scan goes on with its next sibling. Never clears `lb`.
// Pumps `display` after every name listed, "." and ".." included, and after
// the scan of each subfolder.
ScanReport GetAllFiles(FileSystem& fs, RunDisplay& display, const std::string& path, EntryList& lb,
                       FolderLinks links = FolderLinks::kEnter);

struct FolderCounts {
  std::size_t files = 0;
  std::size_t folders = 0;
};

// Marks every entry that is not an existing non-folder item (links judged by
// their target) as a folder; an entry that vanished since the scan is
// therefore marked too. Returns the counts.
FolderCounts MarkFolders(FileSystem& fs, EntryList& list);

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

// The relative form of a marked entry below `root`: the entry without the
// root at its start (which is also its display form).
std::string RelativeEntry(std::string_view entry, std::string_view root);

// The relative folder path of a folder entry: its relative form without the
// folder marker.
std::string RelativeFolderPath(std::string_view marked_entry, std::string_view root);

// The count captions of one side: "Total: N", "Files: N", "Folders: N".
void ShowCounts(RunDisplay& display, Side side, std::size_t total, const FolderCounts& counts);

// Replaces the rows of one view with the display forms of `list`.
void ShowRows(RunDisplay& display, Side side, const EntryList& list, std::string_view root);

}  // namespace korvane
