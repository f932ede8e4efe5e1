// Which folder a root is: its identity and those of the folders above it, so
// that two roots are told apart by what they are, not by how they are
// written (a bind mount, a link or another case of the same folder).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvane {

// The identity of `folder` (links followed), then of each folder above its
// canonical path up to the root of its file system, nearest first. The walk
// stops early at a folder above that cannot be identified (a share's
// server part, a folder the user may not look at). Nullopt when `folder`
// itself cannot be identified: it is missing, no folder, or unreachable.
std::optional<std::vector<FileIdentity>> FolderLineage(FileSystem& fs, const std::string& folder);

// True when the folder whose lineage is `inner` is the folder `outer` names
// (the first of its lineage) or lies below it.
bool WithinFolder(const std::vector<FileIdentity>& inner, const std::vector<FileIdentity>& outer);

}  // namespace korvane
