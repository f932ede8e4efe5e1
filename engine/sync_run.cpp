// The synchronisation run, from the set-up to the final question. Every
// caption, progress step, pump and log line comes in a fixed order: the log
// and the window must tell the same story on every run.
#include "engine/sync_run.h"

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

// The scan root of a folder root: the root without its last character.
std::string ScanRoot(const std::string& root) {
  return root.empty() ? root : root.substr(0, root.size() - 1);
}

int AsInt(std::size_t n) { return static_cast<int>(n); }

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
  d.SetStageCaption(kStage1);
  LogStage(false);
  InputStrings_.Clear();
  OutputStrings_.Clear();

  // Stage 1: both trees, their rows and counts, and their folder lists.
  GetAllFiles(fs, d, ScanRoot(in), InputStrings_);
  d.ReplaceRows(Side::kInput, DisplayRows());
  d.SetProgressPosition(1);
  d.Pump();
  const FolderCounts in_counts = MarkFolders(fs, InputStrings_);
  ShowRows(d, Side::kInput, InputStrings_, in);
  d.SetProgressPosition(2);
  d.Pump();
  ShowCounts(d, Side::kInput, InputStrings_.Count(), in_counts);

  GetAllFiles(fs, d, ScanRoot(out), OutputStrings_);
  d.ReplaceRows(Side::kOutput, DisplayRows());
  d.SetProgressPosition(3);
  d.Pump();
  FolderCounts out_counts = MarkFolders(fs, OutputStrings_);
  ShowRows(d, Side::kOutput, OutputStrings_, out);
  d.SetProgressPosition(4);
  d.Pump();
  ShowCounts(d, Side::kOutput, OutputStrings_.Count(), out_counts);

  const EntryList in_folders = FolderPaths(InputStrings_, in);
  EntryList out_folders = FolderPaths(OutputStrings_, out);
  d.SetProgressPosition(5);
  d.Pump();
  d.SetProgressPosition(0);

  // An empty input beside a full output is what an unplugged drive looks
  // like; emptying the output then needs the user's word.
  if (InputStrings_.Empty() && !OutputStrings_.Empty() && !d.Confirm(kEmptyInputQuestion)) {
    CloseLog();
    return RunOutcome::kCancelled;
  }

  // Stage 2: output folders that the input lacks.
  d.SetStageCaption(kStage2);
  d.Pump();
  LogStage(true);
  if (!out_folders.Empty()) {
    d.SetProgressMax(AsInt(out_folders.Count()));
    const NameIndex in_index(in_folders);
    for (std::size_t i = 0; i < out_folders.Count(); ++i) {
      if (in_index.IndexOf(out_folders[i]) < 0) {
        d.SetActivityCaption("Removing: " + out_folders[i]);
        LogFile_->WriteLine(d.ActivityCaption());
        MyRemoveDir(fs, d, *LogFile_, out + out_folders[i]);
      }
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
  }

  // Rescan of the output tree, as stage 2 left it.
  OutputStrings_.Clear();
  GetAllFiles(fs, d, ScanRoot(out), OutputStrings_);
  d.ReplaceRows(Side::kOutput, DisplayRows());
  out_counts = MarkFolders(fs, OutputStrings_);
  ShowRows(d, Side::kOutput, OutputStrings_, out);
  ShowCounts(d, Side::kOutput, OutputStrings_.Count(), out_counts);
  d.Pump();
  out_folders = FolderPaths(OutputStrings_, out);

  // Stage 3: input folders that the output lacks, parents first.
  d.SetProgressPosition(0);
  d.SetStageCaption(kStage3);
  d.Pump();
  LogStage(true);
  if (!in_folders.Empty()) {
    d.SetProgressMax(AsInt(in_folders.Count()));
    const NameIndex out_index(out_folders);
    for (std::size_t i = 0; i < in_folders.Count(); ++i) {
      if (out_index.IndexOf(in_folders[i]) < 0) {
        d.SetActivityCaption("Creating: " + in_folders[i]);
        fs.CreateFolder(out + in_folders[i]);
        LogFile_->WriteLine(d.ActivityCaption());
      }
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
    }
  }

  FileStages(in, out);
  Complete(out);
  return RunOutcome::kCompleted;
}

void Synchronizer::FileStages(const std::string& in, const std::string& out) {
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
  if (!OutputStrings_.Empty()) {
    d.SetProgressMax(AsInt(OutputStrings_.Count()));
    const StemIndex sources(InputStrings_);
    for (std::size_t i = 0; i < OutputStrings_.Count(); ++i) {
      if (OutputStrings_.IsFolder(i) || sources.KeepsOutput(OutputStrings_[i])) continue;
      const std::string path = out + OutputStrings_[i];
      d.SetActivityCaption("Deleting: " + path);
      d.Pump();
      LogFile_->WriteLine(d.ActivityCaption());
      if (!fs.DeleteFile(path)) {
        const std::string text = "Failed to delete: " + path;
        d.ShowMessage(text);
        LogFile_->WriteLine(text);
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
    for (std::size_t i = 0; i < InputStrings_.Count(); ++i) {
      const std::string& entry = InputStrings_[i];
      if (InputStrings_.IsFolder(i) || present.HasCounterpart(entry)) continue;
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

void Synchronizer::TransferTrack(const std::string& in, const std::string& out,
                                 const std::string& entry) {
  RunDisplay& d = s_.display;
  const std::string_view ext = ExtensionOf(entry);
  const auto fail = [&](const char* what) {
    const std::string text = what + in + entry;
    d.ShowMessage(text);
    LogFile_->WriteLine(text);
  };
  if (IsOutputTrackExtension(ext)) {
    if (s_.fs.CopyFile(in + entry, out + entry)) {
      LogFile_->WriteLine(d.ActivityCaption() + " to " + out + entry);
    } else {
      fail("Failed to copy: ");
    }
    return;
  }
  TrackKind kind{};
  if (ext == ".flac") {
    kind = TrackKind::kFlac;
  } else if (ext == ".ogg") {
    kind = TrackKind::kOgg;
  } else if (ext == ".ape") {
    kind = TrackKind::kApe;
  } else {
    return;  // not a track: nothing is done and nothing is logged
  }
  if (s_.converter.Convert(kind, in, out, entry, *LogFile_, d)) {
    LogFile_->WriteLine(d.ActivityCaption() + " to " + out + GetFileName(entry, true) + ".mp3");
  } else {
    fail("Failed to convert: ");
  }
}

void Synchronizer::Complete(const std::string& out) {
  RunDisplay& d = s_.display;
  CloseLog();
  d.SetActivityCaption(kCompleted);
  d.SetStageCaption(kAllAdded);
  OutputStrings_.Clear();
  GetAllFiles(s_.fs, d, ScanRoot(out), OutputStrings_);
  d.ReplaceRows(Side::kOutput, DisplayRows());
  d.Pump();
  const FolderCounts counts = MarkFolders(s_.fs, OutputStrings_);
  ShowRows(d, Side::kOutput, OutputStrings_, out);
  d.Pump();
  ShowCounts(d, Side::kOutput, OutputStrings_.Count(), counts);
  d.Pump();
  if (d.Confirm("Finished. Open log?")) s_.shell.OpenDocument(s_.program_folder + kLogName);
}

}  // namespace korvane
