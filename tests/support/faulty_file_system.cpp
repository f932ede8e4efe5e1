// The fault-injecting file services of the tests.
#include "tests/support/faulty_file_system.h"

#include <algorithm>

#include "tests/support/system.h"

#include "platform/io_error.h"
#include "platform/path.h"

namespace korvane::testing {
namespace {

// Puts a layer over the native file system that lets tests choose which calls fail. Fail,
// SkipAsLink and UnknownKind append rules; the methods that can fail on demand look for a rule by
// operation and path ending, and either turn it into their own form of failure or go on to the
// real service. Calls that change something usually end in Record, which logs them and then runs
// on_call. Text writers and held files are returned in wrappers that refer back to this object, so
// it must outlive them, and rules added later also reach wrappers already handed out.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class FaultyWriter : public TextWriter {
 public:
  FaultyWriter(std::unique_ptr<TextWriter> real, const FaultyFileSystem& fs, std::string path)
      : real_(std::move(real)), fs_(fs), path_(std::move(path)) {}
  void WriteLine(std::string_view line) override {
    // The check comes before the real write, so no part of a failed line reaches the real writer.
    if (const int code = fs_.FailureFor("WriteLine", path_)) throw IoError(code);
    real_->WriteLine(line);
  }
  void Close() override {
    if (const int code = fs_.FailureFor("Close", path_)) {
      // The real writer is destroyed without its Close being called. real_ is null from then on,
      // so no later call may be passed on to it.
      real_.reset();
      throw IoError(code);
    }
    real_->Close();
  }

 private:
  std::unique_ptr<TextWriter> real_;
  const FaultyFileSystem& fs_;
  std::string path_;
};

// A real held file whose answer to OutOfRoom can be forced.
class FaultyHeldFile : public HeldFile {
 public:
  FaultyHeldFile(std::unique_ptr<HeldFile> real, const FaultyFileSystem& fs)
      : real_(std::move(real)), fs_(fs) {}
  const std::string& path() const override { return real_->path(); }
  std::string NameForTool() const override { return real_->NameForTool(); }
  std::intptr_t NativeHandle() const override { return real_->NativeHandle(); }
  bool OutOfRoom() override {
    // A rule answers without asking the real file; without one, a disk that is really full still
    // shows.
    return fs_.FailureFor("OutOfRoom", real_->path()) != 0 || real_->OutOfRoom();
  }

 private:
  std::unique_ptr<HeldFile> real_;
  const FaultyFileSystem& fs_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem() : real_(CreateNativeFileSystem()) {}

// Rules add up and the first match wins, so a second Fail for the same operation and ending does
// not replace the code of the first.
void FaultyFileSystem::Fail(const std::string& op, const std::string& path_suffix, int code) {
  rules_.push_back(Rule{op, Native(path_suffix), code});
}

void FaultyFileSystem::SkipAsLink(const std::string& path_suffix) {
  // The code is 0 because DeleteFile looks for this rule itself; through FailureFor it would look
  // like no rule.
  rules_.push_back(Rule{"SkipAsLink", Native(path_suffix), 0});
}

int FaultyFileSystem::FailureFor(const std::string& op, const std::string& path) const {
  for (const Rule& rule : rules_) {
    // The ending is compared as plain text, not by path component: "a.mp3" matches both /t/a.mp3
    // and /t/aa.mp3, while "/a.mp3" matches only the first. An empty ending matches every path.
    if (rule.op == op && EndsWith(path, rule.suffix)) return rule.code;
  }
  return 0;
}

bool FaultyFileSystem::Record(const std::string& what, bool ok) {
  calls.push_back(ok ? what : what + " (failed)");
  // on_call runs once the outcome is settled, so rules it changes affect later lookups, not the
  // call just logged. It gets a reference into calls and must not add to or clear that list while
  // using it.
  if (on_call) on_call(calls.back());
  return ok;
}

ListResult FaultyFileSystem::ListFolder(const std::string& folder, std::vector<FolderItem>& items) {
  if (FailureFor("ListFolder", folder) != 0) {
    // Cleared so that entries left from an earlier listing are not taken for this folder's.
    items.clear();
    return ListResult::kUnreadable;
  }
  return real_->ListFolder(folder, items);
}

void FaultyFileSystem::UnknownKind(const std::string& path_suffix) {
  // ScanFolder tests only whether the code is nonzero, so its value here has no further meaning.
  rules_.push_back(Rule{"UnknownKind", Native(path_suffix), 5});
}

void FaultyFileSystem::ScanFolder(const std::string& folder, FolderScan& scan,
                                  const FolderScan* parent, std::string_view name) {
  if (FailureFor("ScanFolder", folder) != 0) {
    scan.items.clear();
    scan.result = ListResult::kUnreadable;
    return;
  }
  real_->ScanFolder(folder, scan, parent, name);
  // Kinds are overwritten after the real scan. The full path is rebuilt for each entry, /t and a
  // giving /t/a, so that endings match here as they do elsewhere.
  for (std::size_t k = 0; k < scan.items.size(); ++k) {
    std::string path = folder;
    path.push_back(PathSeparator());
    path += scan.items[k].name;
    if (FailureFor("UnknownKind", path) != 0) scan.items.SetKind(k, EntryKind::kUnknown);
  }
}

std::optional<std::uint32_t> FaultyFileSystem::Attributes(const std::string& path) {
  // No rule is looked up here, nor in FolderIdentity and CanonicalPath, so Fail has no effect on
  // these three.
  return real_->Attributes(path);
}

std::optional<FileIdentity> FaultyFileSystem::FolderIdentity(const std::string& path) {
  return real_->FolderIdentity(path);
}

std::optional<std::string> FaultyFileSystem::CanonicalPath(const std::string& path) {
  return real_->CanonicalPath(path);
}

bool FaultyFileSystem::FileExists(const std::string& path) {
  if (FailureFor("FileExists", path) != 0) return false;
  return real_->FileExists(path);
}

std::optional<FileStat> FaultyFileSystem::Stat(const std::string& path) {
  if (FailureFor("Stat", path) != 0) return std::nullopt;
  return real_->Stat(path);
}

bool FaultyFileSystem::SetModificationTime(const std::string& path, FileTime time) {
  // A rule wins over stamps_own_times; with the flag set and no rule, the real call is skipped and
  // success is logged.
  const bool ok = FailureFor("SetModificationTime", path) == 0 &&
                  (stamps_own_times || real_->SetModificationTime(path, time));
  return Record("SetModificationTime " + path, ok);
}

std::unique_ptr<HeldFile> FaultyFileSystem::CopyToTemporary(const std::string& from) {
  std::unique_ptr<HeldFile> copy;
  if (FailureFor("CopyToTemporary", from) == 0) copy = real_->CopyToTemporary(from);
  Record("CopyToTemporary " + from, copy != nullptr);
  // Wrapped only when there is a file, because the wrapper passes calls to it without a null
  // check.
  if (copy) copy = std::make_unique<FaultyHeldFile>(std::move(copy), *this);
  return copy;
}

FileOutcome FaultyFileSystem::Record(const std::string& what, FileOutcome outcome) {
  // Any outcome other than kDone is logged as failed, while the caller still gets the exact one.
  Record(what, outcome == FileOutcome::kDone);
  return outcome;
}

FileOutcome FaultyFileSystem::CreateFolder(const std::string& path) {
  if (const int code = FailureFor("CreateFolder", path)) {
    Record("CreateFolder " + path, false);
    // Only a name refusal is returned as an outcome; other codes, a full disk included, are
    // thrown, unlike in CopyFile.
    if (IsNameRefusal(code)) return FileOutcome::kNameRefused;
    throw IoError(code);
  }
  try {
    return Record("CreateFolder " + path, real_->CreateFolder(path));
  } catch (const IoError&) {
    // Logged before the exception goes on, so that a real failure leaves a line just as an
    // injected one does.
    Record("CreateFolder " + path, false);
    throw;
  }
}

DeleteOutcome FaultyFileSystem::DeleteFile(const std::string& path) {
  const bool skipped = std::any_of(rules_.begin(), rules_.end(), [&](const Rule& rule) {
    return rule.op == "SkipAsLink" && EndsWith(path, rule.suffix);
  });
  // Checked ahead of the DeleteFile rules, so a path matching both kinds counts as a skipped link
  // and stays on disk.
  if (skipped) {
    calls.push_back("DeleteFile " + path + " (skipped link)");
    if (on_call) on_call(calls.back());
    return DeleteOutcome::kSkippedLink;
  }
  const DeleteOutcome outcome =
      FailureFor("DeleteFile", path) == 0 ? real_->DeleteFile(path) : DeleteOutcome::kFailed;
  Record("DeleteFile " + path, outcome == DeleteOutcome::kDeleted);
  return outcome;
}

bool FaultyFileSystem::RemoveFolder(const std::string& path) {
  const bool ok = FailureFor("RemoveFolder", path) == 0 && real_->RemoveFolder(path);
  return Record("RemoveFolder " + path, ok);
}

bool FaultyFileSystem::RenameFolder(const std::string& from, const std::string& to) {
  // The rule is matched against the old path, whereas CopyFile and ReplaceFile match the target.
  const bool ok = FailureFor("RenameFolder", from) == 0 && real_->RenameFolder(from, to);
  return Record("RenameFolder " + from + " " + to, ok);
}

bool FaultyFileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  const bool ok = FailureFor("SetAttributes", path) == 0 && real_->SetAttributes(path, attributes);
  return Record("SetAttributes " + path + " " + std::to_string(attributes), ok);
}

namespace {

// What a real body returns for a failure with `code`.
FileOutcome InjectedOutcome(int code) {
  if (IsNameRefusal(code)) return FileOutcome::kNameRefused;
  return IsDiskFull(code) ? FileOutcome::kDiskFull : FileOutcome::kFailed;
}

}  // namespace

FileOutcome FaultyFileSystem::CopyFile(const std::string& from, const std::string& to) {
  // With Fail("CopyFile", "/b.mp3", 112), copying /t/a.mp3 to /t/b.mp3 leaves the disk untouched,
  // returns kDiskFull and logs "CopyFile /t/a.mp3 /t/b.mp3 (failed)".
  const int code = FailureFor("CopyFile", to);
  return Record("CopyFile " + from + " " + to,
                code != 0 ? InjectedOutcome(code) : real_->CopyFile(from, to));
}

FileOutcome FaultyFileSystem::ReplaceFile(const std::string& from, const std::string& to) {
  const int code = FailureFor("ReplaceFile", to);
  return Record("ReplaceFile " + from + " " + to,
                code != 0 ? InjectedOutcome(code) : real_->ReplaceFile(from, to));
}

FileSystem::HeldFileResult FaultyFileSystem::CreateHeldFile(const std::string& beside) {
  if (const int code = FailureFor("CreateHeldFile", beside)) {
    Record("CreateHeldFile " + beside, false);
    return {nullptr, InjectedOutcome(code)};
  }
  HeldFileResult result = real_->CreateHeldFile(beside);
  Record("CreateHeldFile " + beside, result.outcome == FileOutcome::kDone);
  // From here on the file's own path counts: OutOfRoom rules are matched against it, not against
  // beside.
  if (result.file) result.file = std::make_unique<FaultyHeldFile>(std::move(result.file), *this);
  return result;
}

LockAttempt FaultyFileSystem::LockFolder(const std::string& folder) {
  if (locks_refused) return {LockState::kUnlockable, nullptr, {}};
  return real_->LockFolder(folder);
}

NameRule FaultyFileSystem::FolderNameRule(const std::string& folder) {
  return name_rule ? *name_rule : real_->FolderNameRule(folder);
}

std::unique_ptr<TextWriter> FaultyFileSystem::CreateTextFile(const std::string& path,
                                                             TextEncoding encoding) {
  if (const int code = FailureFor("CreateTextFile", path)) {
    Record("CreateTextFile " + path, false);
    throw IoError(code);
  }
  // The writer keeps path for its WriteLine and Close rules. Those two calls are not logged, so a
  // text file leaves just its creation line.
  auto writer = std::make_unique<FaultyWriter>(real_->CreateTextFile(path, encoding), *this, path);
  Record("CreateTextFile " + path, true);
  return writer;
}

std::unique_ptr<TextReader> FaultyFileSystem::OpenTextFile(const std::string& path) {
  if (const int code = FailureFor("OpenTextFile", path)) throw IoError(code);
  // The reader is returned unwrapped, so a rule can fail the opening but not a later read.
  return real_->OpenTextFile(path);
}

}  // namespace korvane::testing
