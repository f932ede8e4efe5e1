// The file services of a command-line run: the run log goes where --log
// says; a dry run changes nothing on the disk and shows what a run would do.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/forwarding_file_system.h"
#include "convert/tags.h"
#include "engine/track_converter.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace korvane::cli {

// The run log cannot be created or written where the run wants it.
class LogFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a file or folder operation failed, in the words of the command line:
// "No space left on device" for a full disk, and so on; the error's own
// message for the codes without words of their own.
std::string CauseOf(const IoError& error);

// The engine's run log, `engine_log` (logfile.txt in ProgramPlaces::log),
// is created at `log_file` instead, or nowhere when `log_file` is empty. A
// log that cannot be created, written or closed throws LogFileError naming
// the file and the cause.
class LogFileSystem final : public ForwardingFileSystem {
 public:
  LogFileSystem(FileSystem& inner, std::string engine_log, std::string log_file);

  // Throws LogFileError, naming the file and the reason ("Cannot write the
  // run log <file>: <CauseOf>"), when the log file cannot be created, and
  // the writer it returns throws the same when a line or the close cannot be
  // written (a full disk).
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override;

 private:
  std::string engine_log_;
  std::string log_file_;
};

// A dry run's file services: reads pass through; what would change the disk
// changes nothing and succeeds, and what a deletion or removal would have
// taken away is no longer listed or found, so the run goes on as the real
// one would and logs the same removals, creations, deletions and transfers.
// It cannot foresee a failure that only the attempt shows (a full disk, a
// file the system refuses to delete).
class DryRunFileSystem final : public ForwardingFileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override;
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override;
  std::optional<std::uint32_t> Attributes(const std::string& path) override;
  std::optional<FileIdentity> FolderIdentity(const std::string& path) override;
  std::optional<std::string> CanonicalPath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  FileOutcome CreateFolder(const std::string& path) override;
  DeleteOutcome DeleteFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RenameFolder(const std::string& from, const std::string& to) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  FileOutcome CopyFile(const std::string& from, const std::string& to) override;
  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override;
  // True where there is a file; its time stays as it is.
  bool SetModificationTime(const std::string& path, FileTime time) override;
  // No conversion or tag rewrite runs: nothing is made.
  HeldFileResult CreateHeldFile(const std::string& beside) override;
  std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) override;
  // Only the run log is created, and LogFileSystem keeps it off the disk;
  // anything else is written nowhere.
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override;

 private:
  // True when `path` or a folder that holds it has been taken away.
  bool Gone(const std::string& path) const;

  std::set<std::string> gone_;
};

// A dry run's whole-file services: reads pass through; a file that would
// be made is made nowhere, and counts as made.
class DryRunFileBytes final : public FileBytes {
 public:
  explicit DryRunFileBytes(FileBytes& inner) : inner_(inner) {}
  std::optional<std::string> Read(const std::string& path) override { return inner_.Read(path); }
  FileOutcome Create(const std::string& /*path*/, std::string_view /*bytes*/,
                     const std::string& /*time_of*/) override {
    return FileOutcome::kDone;
  }

 private:
  FileBytes& inner_;
};

// A dry run's converter: every track counts as converted with its tags, and
// no tool is started; an update whose tags alone changed (OnlyTagsChanged,
// which reads the source and the MP3 with `tags`) counts as one whose tags
// were rewritten, and one whose MP3 is up to date (UpToDateWithoutIdentity,
// which stats the MP3 through `fs`) as one left alone.
class DryRunConverter final : public TrackConverter {
 public:
  DryRunConverter(FileSystem& fs, std::unique_ptr<TagCopier> tags)
      : fs_(fs), tags_(std::move(tags)) {}
  ConversionOutcome Convert(const PlannedConversion& c, RunDisplay& /*display*/) override;
  void DiscardLeftovers() override {}

 private:
  FileSystem& fs_;
  std::unique_ptr<TagCopier> tags_;
};

}  // namespace korvane::cli
