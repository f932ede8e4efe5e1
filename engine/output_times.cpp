// Whether the output keeps the times given to its files (see the header).
#include "engine/output_times.h"

#include <chrono>
#include <optional>

namespace korvane {

bool TookSourcesTime(FileSystem& fs, const std::string& source, const std::string& made) {
  const std::optional<FileStat> from = fs.Stat(source);
  const std::optional<FileStat> to = fs.Stat(made);
  return !from || !to ||
         (!SourceIsNewer(from->modified, to->modified) &&
          !SourceIsNewer(to->modified, from->modified));
}

bool OutputKeepsTimes(FileSystem& fs, const std::string& root) {
  using namespace std::chrono;
  // Long before any file made now, on a step that FAT keeps.
  const FileTime old = sys_days(year(2001) / January / 1) + hours(12);
  FileSystem::HeldFileResult made = fs.CreateHeldFile(root + "times");
  if (!made.file) return true;
  const std::string path = made.file->path();
  made.file.reset();  // closed, as a converted MP3 is when it takes its name
  const bool given = fs.SetModificationTime(path, old);
  const std::optional<FileStat> stat = fs.Stat(path);
  fs.DeleteFile(path);
  if (!stat) return true;
  return given && !SourceIsNewer(old, stat->modified) && !SourceIsNewer(stat->modified, old);
}

}  // namespace korvane
