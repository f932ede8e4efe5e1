// The scan of several folder trees at once over a pool of threads, put
// together in the order of a scan of one tree after the other.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/entries.h"
#include "engine/entry_list.h"
#include "engine/run_display.h"
#include "platform/file_system.h"

namespace korvane {

struct TreeToScan {
  std::string path;  // the scan root, no trailing separator
  EntryList* list = nullptr;
  ScanOptions options;
};

// Scans every tree of `trees` as GetAllFiles does, appending to its list,
// and returns their reports in the same order. Each folder read is a task of
// its own, and the trees are read together, by `threads` threads (1 or 0:
// the calling thread alone, folder by folder in the order of the walk); the
// lists and reports are exactly those of a walk of one tree after the
// other, whatever order the reads finish in. `fs` must bear being called
// from that many threads at once; `display` is pumped on the calling thread
// alone: after every name put in a list, and every few milliseconds while it
// waits for a folder. When a tree's scan meets the other root
// (ScanReport::met_other_root) the trees after it are not put together:
// their lists stay as they were and their reports are empty. An exception
// from `fs` comes out of this call, as it would out of the walk's call
// where it was thrown.
std::vector<ScanReport> ScanTrees(FileSystem& fs, RunDisplay& display,
                                  std::span<const TreeToScan> trees, std::size_t threads);

}  // namespace korvane
