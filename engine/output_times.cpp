// Whether the output keeps the times given to its files (see the header).
#include "engine/output_times.h"

#include <chrono>
#include <optional>

namespace korvane {

bool TookSourcesTime(FileSystem& fs, const std::string& source, const std::string& made) {
  const std::optional<FileStat> from = fs.Stat(source);
  const std::optional<FileStat> to = fs.Stat(made);
  return !from || !to || !TimesDiffer(from->modified, to->modified, OutputTimes::kUtc);
}

namespace {

// Long before any file made now, on a step that FAT keeps.
FileTime ProbeTime() {
  using namespace std::chrono;
  return sys_days(year(2001) / January / 1) + hours(12);
}

// Gives the existing file `path` the probe's time and reads it back.
std::optional<bool> KeepsTime(FileSystem& fs, const std::string& path) {
  const FileTime old = ProbeTime();
  const bool given = fs.SetModificationTime(path, old);
  const std::optional<FileStat> stat = fs.Stat(path);
  if (!stat) return std::nullopt;
  return given && !TimesDiffer(old, stat->modified, OutputTimes::kUtc);
}

}  // namespace

bool OutputKeepsTimes(FileSystem& fs, const std::string& root) {
  FileSystem::HeldFileResult made = fs.CreateHeldFile(root + "times");
  if (!made.file) return true;
  const std::string path = made.file->path();
  made.file.reset();  // closed, as a converted MP3 is when it takes its name
  const std::optional<bool> kept = KeepsTime(fs, path);
  fs.DeleteFile(path);
  return kept.value_or(true);
}

bool FileKeepsTimes(FileSystem& fs, const std::string& file) {
  const std::optional<FileStat> before = fs.Stat(file);
  if (!before) return true;
  const std::optional<bool> kept = KeepsTime(fs, file);
  fs.SetModificationTime(file, before->modified);  // as it was, where times are kept
  return kept.value_or(true);
}

}  // namespace korvane
