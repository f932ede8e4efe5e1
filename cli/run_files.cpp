// The log redirection and the dry run's file services.
#include "cli/run_files.h"

#include <string_view>
#include <utility>

#include "app/pipeline_converter.h"
#include "platform/path.h"

namespace korvane::cli {
namespace {

[[noreturn]] void CannotWrite(const std::string& log_file, const IoError& error) {
  throw LogFileError("Cannot write the run log " + log_file + ": " + CauseOf(error));
}

// The log file, whose failures name it and their cause.
class NamedLogWriter final : public TextWriter {
 public:
  NamedLogWriter(std::unique_ptr<TextWriter> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}

  void WriteLine(std::string_view line) override {
    try {
      file_->WriteLine(line);
    } catch (const IoError& e) {
      CannotWrite(name_, e);
    }
  }
  void Close() override {
    try {
      file_->Close();
    } catch (const IoError& e) {
      CannotWrite(name_, e);
    }
  }

 private:
  std::unique_ptr<TextWriter> file_;
  std::string name_;
};

class NullWriter final : public TextWriter {
 public:
  void WriteLine(std::string_view /*line*/) override {}
  void Close() override {}
};

}  // namespace

std::string CauseOf(const IoError& error) {
  switch (error.code()) {
    case win_error::kPathNotFound:
      return "Its folder does not exist";
    case win_error::kAccessDenied:
      return "Permission denied";
    case win_error::kSharingViolation:
      return "Another program is writing it";
    case win_error::kDiskFull:
    case win_error::kHandleDiskFull:
      return "No space left on device";
    default:
      return error.what();
  }
}

LogFileSystem::LogFileSystem(FileSystem& inner, std::string engine_log, std::string log_file)
    : ForwardingFileSystem(inner),
      engine_log_(std::move(engine_log)),
      log_file_(std::move(log_file)) {}

std::unique_ptr<TextWriter> LogFileSystem::CreateTextFile(const std::string& path,
                                                          TextEncoding encoding) {
  if (path != engine_log_) return ForwardingFileSystem::CreateTextFile(path, encoding);
  if (log_file_.empty()) return std::make_unique<NullWriter>();
  try {
    return std::make_unique<NamedLogWriter>(inner().CreateTextFile(log_file_, encoding), log_file_);
  } catch (const IoError& e) {
    CannotWrite(log_file_, e);
  }
}

bool DryRunFileSystem::Gone(const std::string& path) const {
  // Every holder of `path`, itself first, is looked up by its exact text.
  std::string_view rest(path);
  while (!rest.empty()) {
    if (gone_.contains(std::string(rest))) return true;
    const std::size_t cut = rest.find_last_of(PathSeparator());
    if (cut == std::string_view::npos) break;
    rest = rest.substr(0, cut);
  }
  return false;
}

ListResult DryRunFileSystem::ListFolder(const std::string& folder, std::vector<FolderItem>& items) {
  if (Gone(folder)) {
    items.clear();
    return ListResult::kMissing;
  }
  const ListResult result = ForwardingFileSystem::ListFolder(folder, items);
  std::erase_if(items, [&](const FolderItem& item) {
    return item.name != "." && item.name != ".." &&
           gone_.contains(folder + PathSeparator() + item.name);
  });
  return result;
}

void DryRunFileSystem::ScanFolder(const std::string& folder, FolderScan& scan,
                                  const FolderScan* parent, std::string_view name) {
  if (Gone(folder)) {
    scan.items.clear();
    scan.result = ListResult::kMissing;
    return;
  }
  ForwardingFileSystem::ScanFolder(folder, scan, parent, name);
  scan.items.Filter([&](const ScanItem& item) {
    return !gone_.contains(folder + PathSeparator() + std::string(item.name));
  });
}

std::optional<std::uint32_t> DryRunFileSystem::Attributes(const std::string& path) {
  if (Gone(path)) return std::nullopt;
  return ForwardingFileSystem::Attributes(path);
}

std::optional<FileIdentity> DryRunFileSystem::FolderIdentity(const std::string& path) {
  if (Gone(path)) return std::nullopt;
  return ForwardingFileSystem::FolderIdentity(path);
}

std::optional<std::string> DryRunFileSystem::CanonicalPath(const std::string& path) {
  if (Gone(path)) return std::nullopt;
  return ForwardingFileSystem::CanonicalPath(path);
}

bool DryRunFileSystem::FileExists(const std::string& path) {
  return !Gone(path) && ForwardingFileSystem::FileExists(path);
}

FileOutcome DryRunFileSystem::CreateFolder(const std::string& /*path*/) {
  return FileOutcome::kDone;
}

DeleteOutcome DryRunFileSystem::DeleteFile(const std::string& path) {
  const auto attributes = Attributes(path);
  // A folder is not deleted as a file, except a link standing for one.
  if (!attributes || ((*attributes & attr::kFolder) != 0 && (*attributes & attr::kLink) == 0)) {
    return DeleteOutcome::kFailed;
  }
  gone_.insert(path);
  return DeleteOutcome::kDeleted;
}

bool DryRunFileSystem::RemoveFolder(const std::string& path) {
  const auto attributes = Attributes(path);
  if (!attributes || (*attributes & attr::kLink) != 0) return false;
  std::vector<FolderItem> items;
  if (ListFolder(path, items) != ListResult::kListed) return false;
  for (const FolderItem& item : items) {
    if (item.name != "." && item.name != "..") return false;
  }
  gone_.insert(path);
  return true;
}

bool DryRunFileSystem::RenameFolder(const std::string& from, const std::string& /*to*/) {
  // Nothing is renamed; the run reads the folder under its old name, which
  // the file system takes for the new one.
  return FolderIdentity(from).has_value();
}

bool DryRunFileSystem::SetAttributes(const std::string& path, std::uint32_t /*attributes*/) {
  return Attributes(path).has_value();
}

FileOutcome DryRunFileSystem::CopyFile(const std::string& from, const std::string& /*to*/) {
  return FileExists(from) ? FileOutcome::kDone : FileOutcome::kFailed;
}

FileOutcome DryRunFileSystem::ReplaceFile(const std::string& /*from*/, const std::string& /*to*/) {
  return FileOutcome::kDone;
}

bool DryRunFileSystem::SetModificationTime(const std::string& path, FileTime /*time*/) {
  return FileExists(path);
}

FileSystem::HeldFileResult DryRunFileSystem::CreateHeldFile(const std::string& /*beside*/) {
  return {};
}

std::unique_ptr<HeldFile> DryRunFileSystem::CopyToTemporary(const std::string& /*from*/) {
  return nullptr;
}

ConversionOutcome DryRunConverter::Convert(const PlannedConversion& c, RunDisplay& /*display*/) {
  if (UpToDateWithoutIdentity(fs_, *tags_, c)) return ConversionOutcome::kUnchanged;
  return OnlyTagsChanged(*tags_, c) ? ConversionOutcome::kTagsUpdated
                                    : ConversionOutcome::kConverted;
}

std::unique_ptr<TextWriter> DryRunFileSystem::CreateTextFile(const std::string& /*path*/,
                                                             TextEncoding /*encoding*/) {
  return std::make_unique<NullWriter>();
}

}  // namespace korvane::cli
