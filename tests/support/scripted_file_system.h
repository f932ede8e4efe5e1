// A FileSystem whose folder listings come from a script, for tests that
// need an exact enumeration order (a real file system chooses its own).
// Every other call reports a missing item.
// A scan only reads the script, so its threads may list at once; the script
// is written before the scan.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvane::testing {

class ScriptedFileSystem : public FileSystem {
 public:
  // `folder` lists `names` in this order; a name ending in "/" is a folder,
  // one ending in "@/" a link to a folder, one ending in "?" an entry whose
  // kind cannot be learnt (each name without its mark). ListFolder lists "."
  // and ".." first, as most file systems do. Each scripted folder has an
  // identity of its own.
  void Script(const std::string& folder, const std::vector<std::string>& names);
  // `folder` exists but cannot be listed (access denied, say).
  void Unreadable(const std::string& folder);
  // Items for which FileExists answers true.
  std::vector<std::string> files;

  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override;
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override;
  std::optional<std::uint32_t> Attributes(const std::string&) override { return std::nullopt; }
  std::optional<FileIdentity> FolderIdentity(const std::string&) override { return std::nullopt; }
  std::optional<std::string> CanonicalPath(const std::string&) override { return std::nullopt; }
  bool FileExists(const std::string& path) override;
  std::optional<FileStat> Stat(const std::string&) override { return std::nullopt; }
  bool SetModificationTime(const std::string&, ::korvane::FileTime) override { return false; }
  void TakePermissions(const std::string&, const std::string&) override {}
  std::unique_ptr<HeldFile> CopyToTemporary(const std::string&) override { return nullptr; }
  FileOutcome CreateFolder(const std::string&) override { return FileOutcome::kDone; }
  DeleteOutcome DeleteFile(const std::string&) override { return DeleteOutcome::kFailed; }
  bool RemoveFolder(const std::string&) override { return false; }
  bool RenameFolder(const std::string&, const std::string&) override { return false; }
  bool SetAttributes(const std::string&, std::uint32_t) override { return false; }
  FileOutcome CopyFile(const std::string&, const std::string&) override {
    return FileOutcome::kFailed;
  }
  FileOutcome ReplaceFile(const std::string&, const std::string&) override {
    return FileOutcome::kFailed;
  }
  HeldFileResult CreateHeldFile(const std::string&) override { return {}; }
  LockAttempt LockFolder(const std::string&) override { return {}; }
  NameRule FolderNameRule(const std::string&) override { return {}; }
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override;
  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override;

 private:
  struct Listing {
    FileIdentity identity;
    ScanItems items;
  };
  std::map<std::string, Listing> listings_;
  std::vector<std::string> unreadable_;
  std::uint64_t next_inode_ = 1;
};

// A TextWriter that keeps its lines in memory.
class MemoryWriter : public TextWriter {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  void Close() override { closed = true; }
  std::vector<std::string> lines;
  bool closed = false;
};

}  // namespace korvane::testing
