// The synchronisation run, from the set-up to the final question. Every
// caption, progress step, pump and log line comes in a fixed order: the log
// and the window must tell the same story on every run.
#include "engine/sync_run.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/entries.h"
#include "engine/matching.h"
#include "engine/remove_dir.h"
#include "platform/path.h"

namespace korvane {
namespace {

constexpr const char* kStage1 = "1/5: Analyzing folders structure...";
constexpr const char* kStage2 = "2/5: Removing folders from destination...";
constexpr const char* kStage3 = "3/5: Creating output directory tree...";
constexpr const char* kStage4 = "4/5: Deleting output files...";
constexpr const char* kStage5 = "5/5: Adding new files...";
constexpr const char* kAllAdded = "5/5: All files added";
constexpr const char* kCompleted = "Completed";
constexpr const char* kEmptyInputQuestion =
    "The input folder is empty. Remove everything in the output folder?";
constexpr const char* kNestedRoots =
    "Input and output folders must be different and must not contain each other.";
constexpr const char* kNothingRemoved =
    "Nothing removed: the input folder could not be read completely.";

// The scan root of a folder root: the root without its last character.
std::string ScanRoot(const std::string& root) {
  return root.empty() ? root : root.substr(0, root.size() - 1);
}

int AsInt(std::size_t n) { return static_cast<int>(n); }

// The kind of a track that stage 5 converts, by its extension (compared
// exactly); none for a track that is copied and for every other file.
std::optional<TrackKind> ConvertedKind(std::string_view ext) {
  if (ext == ".flac") return TrackKind::kFlac;
  if (ext == ".ogg") return TrackKind::kOgg;
  if (ext == ".ape") return TrackKind::kApe;
  return std::nullopt;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool Within(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  std::string prefix = WithTrailingSeparator(outer);
  return inner.compare(0, prefix.size(), prefix) == 0;
}

EntryList FolderPaths(const EntryList& list, const std::string& root) {
  EntryList folders;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.IsFolder(i)) folders.Add(RelativeFolderPath(list[i], root));
  }
  return folders;
}

// The relative folder path of a folder below `root` named by the scan
// (absolute, no trailing separator); the empty text for the scan root.
std::string RelativeScanFolder(const std::string& folder, const std::string& root) {
  return folder.size() < root.size() ? std::string() : folder.substr(root.size());
}

EntryList RelativeScanFolders(const std::vector<std::string>& folders, const std::string& root) {
  EntryList relative;
  for (const std::string& folder : folders) relative.Add(RelativeScanFolder(folder, root));
  return relative;
}

// The links of an output scan that stand where a folder would: links to a
// folder, and dangling ones, which the folder marking takes for folders. They
// are kept as they are, and nothing is read or written behind them.
EntryList FolderLinkPaths(const EntryList& list, const ScanReport& report,
                          const std::string& root) {
  EntryList links;
  for (const std::size_t i : report.links) {
    if (list.IsFolder(i)) links.Add(RelativeFolderPath(list[i], root));
  }
  return links;
}

// Clears the running flag and releases the log on every way out of a run.
class RunScope {
 public:
  RunScope(bool& running, std::unique_ptr<TextWriter>& log) : running_(running), log_(log) {
    running_ = true;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope() {
    log_.reset();  // an open log is closed, its lines reach the disk
    running_ = false;
  }

 private:
  bool& running_;
  std::unique_ptr<TextWriter>& log_;
};

}  // namespace

// The relative paths of the input folders that stage 3 did not create,
// because the output refused the name of the folder or of one above it.
// Folders and entries come from the one input scan, so the folder part of a
// path below a member is the member's text exactly.
class UncreatedFolders {
 public:
  void Add(const std::string& folder) { folders_.insert(folder); }
  // True when the folder that holds `path` is a member.
  bool HoldsParentOf(std::string_view path) const {
    // Asked for every track in stage 5, nearly always of an empty set.
    if (folders_.empty()) return false;
    const std::size_t at = path.rfind(PathSeparator());
    return at != std::string_view::npos && folders_.count(std::string(path.substr(0, at))) != 0;
  }

 private:
  std::unordered_set<std::string> folders_;
};

Synchronizer::Synchronizer(RunServices services) : s_(std::move(services)) {}

RunResult Synchronizer::Run(const std::string& input_root, const std::string& output_root) {
  if (running_) return RunResult{RunOutcome::kRefused, {}};
  if (const std::string why = Refusal(input_root, output_root); !why.empty()) {
    return RunResult{RunOutcome::kRootsRejected, why};
  }
  RunScope scope(running_, LogFile_);
  return RunResult{DoRun(input_root, output_root), {}};
}

std::string Synchronizer::Refusal(const std::string& in, const std::string& out) {
  std::vector<FolderItem> probe;
  if (in.empty() ||
      s_.fs.ListFolder(ScanRoot(in), ListDetail::kFolderBits, probe) != ListResult::kListed) {
    return "Input folder not found: " + in;
  }
  // An empty output root would make the scan root the empty text, the root
  // of the whole file system; the window never passes one, and no run may.
  if (out.empty()) return kNestedRoots;
  // A missing output root is never made: an unplugged drive's mount point
  // would take the whole mirror onto the system disk.
  if (!s_.fs.FolderIdentity(out)) return "Output folder not found: " + out;
  const auto in_real = s_.fs.CanonicalPath(in);
  const auto out_real = s_.fs.CanonicalPath(out);
  if (in_real && out_real && (Within(*in_real, *out_real) || Within(*out_real, *in_real))) {
    return kNestedRoots;
  }
  return {};
}

void Synchronizer::LogStage(bool blank_before) {
  if (blank_before) LogFile_->WriteLine("");
  LogFile_->WriteLine(s_.display.StageCaption());
}

void Synchronizer::CloseLog() {
  LogFile_->Close();
  LogFile_.reset();
}

RunOutcome Synchronizer::DoRun(const std::string& in, const std::string& out) {
  FileSystem& fs = s_.fs;
  RunDisplay& d = s_.display;

  // Set-up.
  d.SetProgressPosition(0);
  d.SetProgressMax(5);
  LogFile_ = fs.CreateTextFile(s_.program_folder + kLogName);
  // What a crash left of a conversion goes first, without a word; its
  // temporary files in the output tree go in stage 4, as files that no
  // track stands for.
  s_.converter.DiscardLeftovers();
  d.SetStageCaption(kStage1);
  LogStage(false);
  InputStrings_.Clear();
  OutputStrings_.Clear();

  // Stage 1: both trees, their rows and counts, and their folder lists.
  reported_unreadable_.clear();
  const ScanReport in_report = ScanAndShow(Side::kInput, in, InputStrings_, 1, 2);
  const ScanReport out_report = ScanAndShow(Side::kOutput, out, OutputStrings_, 3, 4);
  // Rule of a tree read in part: what the run cannot see, it must not take
  // for gone. With any input folder unread, nothing of the output is
  // removed; an output folder unread stays with the folders that hold it.
  const bool input_complete = in_report.unreadable.empty();
  const SubtreeSet unread_out(RelativeScanFolders(out_report.unreadable, out));

  const EntryList in_folders = FolderPaths(InputStrings_, in);
  EntryList out_folders = FolderPaths(OutputStrings_, out);
  d.SetProgressPosition(5);
  d.Pump();
  d.SetProgressPosition(0);

  // An empty input beside a full output is what an unplugged drive looks
  // like; emptying the output then needs the user's word.
  if (input_complete && InputStrings_.Empty() && !OutputStrings_.Empty() &&
      !d.Confirm(kEmptyInputQuestion)) {
    CloseLog();
    return RunOutcome::kCancelled;
  }

  // Stage 2: output folders that the input lacks.
  d.SetStageCaption(kStage2);
  d.Pump();
  LogStage(true);
  if (!input_complete) {
    LogFile_->WriteLine(kNothingRemoved);
  } else if (!out_folders.Empty()) {
    d.SetProgressMax(AsInt(out_folders.Count()));
    const NameIndex in_index(in_folders);
    for (std::size_t i = 0; i < out_folders.Count(); ++i) {
      if (in_index.IndexOf(out_folders[i]) < 0 && !unread_out.Reaches(out_folders[i])) {
        d.SetActivityCaption("Removing: " + out_folders[i]);
        LogFile_->WriteLine(d.ActivityCaption());
        MyRemoveDir(fs, d, *LogFile_, out + out_folders[i]);
      }
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
  }

  // Rescan of the output tree, as stage 2 left it.
  const ScanReport rescan = ScanAndShow(Side::kOutput, out, OutputStrings_, -1, -1);
  out_folders = FolderPaths(OutputStrings_, out);
  const SubtreeSet links(FolderLinkPaths(OutputStrings_, rescan, out));

  // Stage 3: input folders that the output lacks, parents first. A folder
  // whose name the output's file system cannot hold is told of once; what
  // lies below it is not attempted, in this stage or the next.
  d.SetProgressPosition(0);
  d.SetStageCaption(kStage3);
  d.Pump();
  LogStage(true);
  UncreatedFolders uncreated;
  if (!in_folders.Empty()) {
    d.SetProgressMax(AsInt(in_folders.Count()));
    const NameIndex out_index(out_folders);
    for (std::size_t i = 0; i < in_folders.Count(); ++i) {
      const std::string& folder = in_folders[i];
      if (const long link = links.IndexOf(folder); link >= 0) {
        Tell("Skipped link: " + out + links[static_cast<std::size_t>(link)]);
      } else if (uncreated.HoldsParentOf(folder)) {
        uncreated.Add(folder);
      } else if (out_index.IndexOf(folder) < 0 && !links.Covers(folder)) {
        d.SetActivityCaption("Creating: " + folder);
        if (fs.CreateFolder(out + folder) == FileOutcome::kNameRefused) {
          Tell("Failed to create: " + out + folder);
          uncreated.Add(folder);
        } else {
          LogFile_->WriteLine(d.ActivityCaption());
        }
      }
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
  }

  FileStages(in, out, input_complete, links, uncreated);
  Complete(out);
  return RunOutcome::kCompleted;
}

void Synchronizer::FileStages(const std::string& in, const std::string& out, bool input_complete,
                              const SubtreeSet& links, const UncreatedFolders& uncreated) {
  FileSystem& fs = s_.fs;
  RunDisplay& d = s_.display;

  // Stage 4: output files that no source track stands for.
  d.SetProgressPosition(0);
  d.SetStageCaption(kStage4);
  d.SetActivityCaption("");
  d.Pump();
  LogStage(true);
  // The relative forms (see RelativeEntry): only the leading root goes.
  for (std::size_t i = 0; i < OutputStrings_.Count(); ++i) OutputStrings_.DropPrefix(i, out);
  for (std::size_t i = 0; i < InputStrings_.Count(); ++i) InputStrings_.DropPrefix(i, in);
  if (!input_complete) {
    LogFile_->WriteLine(kNothingRemoved);
  } else if (!OutputStrings_.Empty()) {
    d.SetProgressMax(AsInt(OutputStrings_.Count()));
    const StemIndex sources(InputStrings_);
    for (std::size_t i = 0; i < OutputStrings_.Count(); ++i) {
      if (OutputStrings_.IsFolder(i) || sources.KeepsOutput(OutputStrings_[i])) continue;
      const std::string path = out + OutputStrings_[i];
      d.SetActivityCaption("Deleting: " + path);
      d.Pump();
      LogFile_->WriteLine(d.ActivityCaption());
      switch (fs.DeleteFile(path)) {
        case DeleteOutcome::kDeleted:
          break;
        case DeleteOutcome::kFailed:
          Tell("Failed to delete: " + path);
          break;
        case DeleteOutcome::kSkippedLink:
          Tell("Skipped link: " + path);
          break;
      }
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
    d.SetProgressPosition(AsInt(OutputStrings_.Count()));
    d.Pump();
  }

  // Stage 5: input tracks that the output lacks. Matched against the output
  // as it stood before stage 4; every counterpart found here was kept there.
  d.SetProgressPosition(0);
  d.SetStageCaption(kStage5);
  LogStage(true);
  d.SetActivityCaption("");
  d.Pump();
  if (!InputStrings_.Empty()) {
    d.SetProgressMax(AsInt(InputStrings_.Count()));
    const StemIndex present(OutputStrings_);
    // A track whose output path goes through a kept link is not ours to
    // write; one whose folder could not be created has been told of. The plan
    // and the transfers below take the same tracks, in the same order.
    const auto wanted = [&](std::size_t i) {
      const std::string& entry = InputStrings_[i];
      return !InputStrings_.IsFolder(i) && !present.HasCounterpart(entry) && !links.Covers(entry) &&
             !uncreated.HoldsParentOf(entry);
    };
    std::vector<PlannedConversion> plan;
    for (std::size_t i = 0; i < InputStrings_.Count(); ++i) {
      const std::string& entry = InputStrings_[i];
      if (const auto kind = ConvertedKind(ExtensionOf(entry)); kind && wanted(i)) {
        plan.push_back({*kind, in + entry, out + ConvertedEntry(entry)});
      }
    }
    s_.converter.Plan(plan);
    for (std::size_t i = 0; i < InputStrings_.Count(); ++i) {
      const std::string& entry = InputStrings_[i];
      if (!wanted(i)) continue;
      d.SetActivityCaption("Transfering: " + in + entry);
      d.SelectInputRow(i);
      d.PumpBeforeBlocking();  // the copy or the first tool comes next
      TransferTrack(in, out, entry);
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
    d.SetProgressPosition(AsInt(InputStrings_.Count()));
    d.Pump();
  }
}

void Synchronizer::Tell(const std::string& text) {
  s_.display.ShowMessage(text);
  if (LogFile_) LogFile_->WriteLine(text);
}

void Synchronizer::TransferTrack(const std::string& in, const std::string& out,
                                 const std::string& entry) {
  RunDisplay& d = s_.display;
  const std::string_view ext = ExtensionOf(entry);
  const auto transferred = [&](const std::string& target) {
    LogFile_->WriteLine(d.ActivityCaption() + " to " + target);
  };
  // A name that the output cannot hold is no fault of the source: that
  // text names the output path.
  if (IsOutputTrackExtension(ext)) {
    switch (s_.fs.CopyFile(in + entry, out + entry)) {
      case FileOutcome::kDone:
        transferred(out + entry);
        break;
      case FileOutcome::kNameRefused:
        Tell("Failed to create: " + out + entry);
        break;
      case FileOutcome::kFailed:
        Tell("Failed to copy: " + in + entry);
        break;
    }
    return;
  }
  const std::optional<TrackKind> kind = ConvertedKind(ext);
  if (!kind) return;  // not a track: nothing is done and nothing is logged
  const std::string target = out + ConvertedEntry(entry);
  switch (s_.converter.Convert(*kind, in + entry, target, *LogFile_, d)) {
    case ConversionOutcome::kConverted:
      transferred(target);
      break;
    case ConversionOutcome::kConvertedWithoutTags:
      // The track is there and is not converted again; only its tags are
      // missing, which the user is told about.
      transferred(target);
      Tell("Tags not copied: " + in + entry);
      break;
    case ConversionOutcome::kNameRefused:
      Tell("Failed to create: " + target);
      break;
    case ConversionOutcome::kFailed:
      Tell("Failed to convert: " + in + entry);
      break;
  }
}

ScanReport Synchronizer::ScanAndShow(Side side, const std::string& root, EntryList& list,
                                     int scanned, int shown) {
  FileSystem& fs = s_.fs;
  RunDisplay& d = s_.display;
  list.Clear();
  ScanReport report = GetAllFiles(fs, d, ScanRoot(root), list,
                                  side == Side::kInput ? FolderLinks::kEnter : FolderLinks::kKeep);
  d.ReplaceRows(side, DisplayRows());
  if (scanned >= 0) d.SetProgressPosition(scanned);
  d.Pump();
  const FolderCounts counts = MarkFolders(fs, list);
  ShowRows(d, side, list, root);
  if (shown >= 0) d.SetProgressPosition(shown);
  d.Pump();
  ShowCounts(d, side, list.Count(), counts);
  for (const std::string& folder : report.unreadable) {
    if (std::find(reported_unreadable_.begin(), reported_unreadable_.end(), folder) !=
        reported_unreadable_.end()) {
      continue;
    }
    reported_unreadable_.push_back(folder);
    // The final rescan comes after the log is closed: the box alone tells.
    Tell("Failed to read: " + folder);
  }
  d.Pump();
  return report;
}

void Synchronizer::Complete(const std::string& out) {
  RunDisplay& d = s_.display;
  CloseLog();
  d.SetActivityCaption(kCompleted);
  d.SetStageCaption(kAllAdded);
  ScanAndShow(Side::kOutput, out, OutputStrings_, -1, -1);
  if (d.Confirm("Finished. Open log?")) s_.shell.OpenDocument(s_.program_folder + kLogName);
}

}  // namespace korvane
