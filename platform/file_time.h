// File times as the program handles them, and the rules that tell when a
// source has changed since the file made from it, across file systems that
// keep times differently.
#pragma once

#include <chrono>

namespace korvane {

// A modification time: nanoseconds since 1970-01-01 00:00 UTC. POSIX file
// systems keep nanoseconds (some fewer), Windows keeps 100 ns steps, FAT
// 2 s steps in local time.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// How the output's file system keeps times: as such (UTC), or in local time
// (FAT, exFAT), where a change to or from summer time moves every time on
// the drive by an hour.
enum class OutputTimes { kUtc, kLocal };

// Whether the source, last changed at `source`, is newer than the file made
// from it, last changed at `output`: by more than 2 s, FAT's step. With
// kLocal a difference of one hour within 2 s (3598 s to 3602 s) counts as
// none. An output newer than its source is up to date, however much newer
// (a mirror copied without its times).
bool SourceIsNewer(FileTime source, FileTime output, OutputTimes times);

// Whether the times of a source and of the file that was stamped with the
// source's time differ: by more than 2 s either way, so a source restored
// from an older backup has changed too. With kLocal a difference of one
// hour within 2 s either way (3598 s to 3602 s) counts as none.
bool TimesDiffer(FileTime source, FileTime output, OutputTimes times);

}  // namespace korvane
