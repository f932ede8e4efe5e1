// Whether the output keeps the times a run gives its files: a file system
// that stamps its own (exfat-fuse when only the modification time is set)
// leaves an update nothing to compare times by.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/file_time.h"

namespace korvane {

// True when the files `source` and `made` (made from it, given its time)
// have one time, as SourceIsNewer compares them: neither newer than the
// other. True too when either cannot be looked at: nothing tells otherwise.
bool TookSourcesTime(FileSystem& fs, const std::string& source, const std::string& made);

// True when the output root `root` keeps a time given to a file: a file
// made there (FileSystem::CreateHeldFile, a TemporarySibling name) is given
// an old time, looked at and deleted; false when the time is refused or not
// kept. True when no file can be made or looked at there (nothing tells
// otherwise; such an output gets no track either).
bool OutputKeepsTimes(FileSystem& fs, const std::string& root);

// The same asked of the existing file `file`, which then gets its own time
// back: nothing is made, so the folder that holds it is left as it is. True
// when it cannot be looked at.
bool FileKeepsTimes(FileSystem& fs, const std::string& file);

}  // namespace korvane
