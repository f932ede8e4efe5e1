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

// The refusal of a run into the output folder `output` that is the program
// folder `program` or the folder of its tools `tools`, or holds either one,
// compared by identity (a link or another case is the same folder): its
// stages would delete the program, or the tools it is about to start, as
// folders without a source. "The program folder must not be inside the
// output folder: <program> (output folder <output>)", or the same of "The
// tools folder"; empty when neither is, and when a folder cannot be
// identified (a missing tools folder: the run then tells of its tools).
std::string KeptFolderRefusal(FileSystem& fs, const std::string& output, const std::string& program,
                              const std::string& tools);

}  // namespace korvane
