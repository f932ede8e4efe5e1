// Removal of one output folder with everything inside it, reporting each
// item that cannot be deleted and going on with the rest.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"

namespace korvane {

// Called with the path of each item that stays, and why
// (DeleteOutcome::kFailed or kSkippedLink).
using NotDeleted = std::function<void(const std::string& path, DeleteOutcome why)>;

// Removes the folder `sDir` (absolute, no trailing separator) and all it
// holds, depth first: each subfolder goes right after its own contents; a
// read-only folder gets its write bit back before it is emptied.
// Files and links are deleted after their attributes are reset to 32 (a
// link's own attributes; a link to a folder is deleted as a link, and what it
// points to is kept). `link` tells, as the scan learnt it, that `sDir` is
// itself a link (to a folder, or dangling): then only the link is removed,
// as it is when `sDir` turns out to be a link all the same.
// An item that cannot be deleted goes to `not_deleted` with kFailed (which
// shows "Could NOT delete: <path>" and logs it); a link that can only be
// deleted with its target goes there with kSkippedLink ("Skipped link: ")
// and stays. The folders around either stay without further report. A
// folder that cannot be listed, or does not exist, is passed over
// silently. Throws only what `not_deleted` throws.
void MyRemoveDir(FileSystem& fs, const std::string& sDir, bool link, const NotDeleted& not_deleted);

}  // namespace korvane
