// Removal of one output folder with everything inside it, reporting each
// item that cannot be deleted and going on with the rest.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"

namespace korvane {

// Called with the path of each item that cannot be deleted.
using CouldNotDelete = std::function<void(const std::string& path)>;

// Removes the folder `sDir` (absolute, no trailing separator) and all it
// holds, depth first: each subfolder goes right after its own contents; a
// read-only folder gets its write bit back before it is emptied.
// Files and links are deleted after their attributes are reset to 32 (a
// link's own attributes; a link to a folder is deleted as a link, and what it
// points to is kept). `link` tells, as the scan learnt it, that `sDir` is
// itself a link (to a folder, or dangling): then only the link is removed,
// as it is when `sDir` turns out to be a link all the same.
// An item that cannot be deleted goes to `could_not_delete` (which shows
// "Could NOT delete: <path>" and logs it); the folders around it stay
// without further report. A folder that cannot be listed, or does not
// exist, is passed over silently. Throws only what `could_not_delete`
// throws.
void MyRemoveDir(FileSystem& fs, const std::string& sDir, bool link,
                 const CouldNotDelete& could_not_delete);

}  // namespace korvane
