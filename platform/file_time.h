// File times as the program handles them, and the rule that tells when a
// source counts as newer than the file made from it, across file systems
// that keep times differently.
#pragma once

#include <chrono>

namespace korvane {

// A modification time: nanoseconds since 1970-01-01 00:00 UTC. POSIX file
// systems keep nanoseconds (some fewer), Windows keeps 100 ns steps, FAT
// 2 s steps in local time.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Whether the source, last changed at `source`, is newer than the file made
// from it, last changed at `output`: by more than 2 s, FAT's step. A
// difference of one hour within 2 s either way (3598 s to 3602 s) counts as
// none: FAT keeps local time, so a change to or from summer time moves every
// time on such a drive by an hour. An output newer than its source is up to
// date, however much newer (a mirror copied without its times).
bool SourceIsNewer(FileTime source, FileTime output);

}  // namespace korvane
