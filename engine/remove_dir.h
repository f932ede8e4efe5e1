// Removal of one output folder with everything inside it, reporting each
// item that cannot be deleted and going on with the rest.
#pragma once

#include <string>

#include "engine/run_display.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace korvane {

// Removes the folder `sDir` (absolute, no trailing separator) and all it
// holds, depth first: each subfolder goes right after its own contents; a
// read-only folder gets its write bit back before it is emptied.
// Files and links are deleted after their attributes are reset to 32 (a
// link's own attributes; a link to a folder is deleted as a link, and what it
// points to is kept). When `sDir` is itself a link, only the link is removed.
// An item that cannot be deleted gets the message "Could NOT delete: <path>"
// and, once it has been closed, the same line in `log`; a link that can only
// be deleted with its target (DeleteOutcome::kSkippedLink) stays, with the
// message and line "Skipped link: <path>". The folders around either stay
// without further report. A folder that cannot be listed, or does
// not exist, is passed over silently. Throws IoError only when `log` cannot
// be written.
void MyRemoveDir(FileSystem& fs, RunDisplay& display, TextWriter& log, const std::string& sDir);

}  // namespace korvane
