// A FileSystem that passes every call to a real one, records the calls that
// change something, and makes chosen calls fail, as a permission problem or
// a full disk would (the tests run as root, where chmod cannot cause one).
// A scan's threads only read the rules, so they may list at once; the rules
// change between scans (in on_call), never during one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvane::testing {

class FaultyFileSystem : public FileSystem {
 public:
  // Wraps the native file services.
  FaultyFileSystem();

  // Makes every call of `op` ("ListFolder", "ScanFolder", "DeleteFile", "RemoveFolder",
  // "SetAttributes", "CopyFile", "ReplaceFile", "CreateFolder", "CreateTextFile",
  // "OpenTextFile", "WriteLine", "Close", "FileExists", "Stat",
  // "SetModificationTime", "CopyToTemporary", "CreateHeldFile") whose path
  // ends with `path_suffix` fail: bool calls return false; the calls with a
  // FileOutcome return what the real body makes of `code` (kNameRefused for
  // a name refusal such as 123, kDiskFull for 112 or 39; otherwise
  // CopyFile, ReplaceFile and CreateHeldFile give kFailed and CreateFolder
  // throws); Stat gives nullopt and CopyToTemporary null; the others throw
  // IoError(code). For "WriteLine" and "Close" the path is the text file's;
  // for "CopyFile" and "ReplaceFile" it is the target's, for
  // "CopyToTemporary" the source's, for "CreateHeldFile" the `beside` path.
  // "OutOfRoom" makes HeldFile::OutOfRoom of a held file whose path ends so
  // answer true, as on a full disk (every held file's path ends in ".tmp").
  // `path_suffix` is written with "/" for the system's separator.
  void Fail(const std::string& op, const std::string& path_suffix, int code = 5);

  // Makes DeleteFile of every path that ends with `path_suffix` delete
  // nothing and answer kSkippedLink, as for a link that the system cannot
  // remove without what it points to (a Unix link under Wine).
  void SkipAsLink(const std::string& path_suffix);

  // "DeleteFile /t/a.mp3", "CreateFolder /t/Artist", ... in call order;
  // failed calls end in " (failed)", skipped links in " (skipped link)".
  // Queries and locks are not recorded; a held file is recorded as
  // "CreateHeldFile <beside>".
  std::vector<std::string> calls;
  // Runs after each call has been recorded, with its line: a test may change
  // the rules there, as a drive that fails in the middle of a run would.
  std::function<void(const std::string&)> on_call;
  // What FolderNameRule answers for every folder; unset, the real one's.
  std::optional<NameRule> name_rule;
  // SetModificationTime answers true and changes nothing, as a file system
  // that stamps its own times does.
  bool stamps_own_times = false;
  // Every lock is refused as by a file system that keeps none (kUnlockable).
  bool locks_refused = false;

  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override;
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override;
  std::optional<std::uint32_t> Attributes(const std::string& path) override;
  std::optional<FileIdentity> FolderIdentity(const std::string& path) override;
  std::optional<std::string> CanonicalPath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<FileStat> Stat(const std::string& path) override;
  bool SetModificationTime(const std::string& path, ::korvane::FileTime time) override;
  void TakePermissions(const std::string& source, const std::string& path) override {
    real_->TakePermissions(source, path);
  }
  std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) override;
  FileOutcome CreateFolder(const std::string& path) override;
  DeleteOutcome DeleteFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RenameFolder(const std::string& from, const std::string& to) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  FileOutcome CopyFile(const std::string& from, const std::string& to) override;
  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override;
  HeldFileResult CreateHeldFile(const std::string& beside) override;
  LockAttempt LockFolder(const std::string& folder) override;
  NameRule FolderNameRule(const std::string& folder) override;
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override;
  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override;

  // Every entry that a ScanFolder lists at a path ending with `path_suffix`
  // comes back as kUnknown, as where its kind cannot be learnt (the tests run
  // as root, whom no permission stops).
  void UnknownKind(const std::string& path_suffix);

  // The code to fail `op` on `path` with, or 0.
  int FailureFor(const std::string& op, const std::string& path) const;

 private:
  struct Rule {
    std::string op;
    std::string suffix;
    int code;
  };
  bool Record(const std::string& what, bool ok);
  FileOutcome Record(const std::string& what, FileOutcome outcome);

  std::unique_ptr<FileSystem> real_;
  std::vector<Rule> rules_;
};

}  // namespace korvane::testing
