// The permission bits of the files the program writes for a source, for the
// POSIX bodies of the platform layer.
#pragma once

#include <sys/types.h>

namespace korvane {

// The permission bits (of 0777) of a file written for a source of mode
// `source`: the source's own bits within the process's umask, as a new file
// of the source's mode would get them, plus the owner's write bit, which
// lets the next run replace the file.
mode_t ModeForSource(mode_t source);

}  // namespace korvane
