// The synchronisation run, from the set-up to the final question: each
// stage is planned over what is known (engine/planner.h), then carried out
// (engine/executor.h), and the output list is brought up to date from what
// it did (engine/output_tree.h). Every caption, progress step, pump and
// event comes in a fixed order: the log and the window must tell the same
// story on every run.
#include "engine/sync_run.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/entries.h"
#include "engine/executor.h"
#include "engine/matching.h"
#include "engine/output_times.h"
#include "engine/output_tree.h"
#include "engine/paths.h"
#include "engine/planner.h"
#include "engine/roots.h"
#include "engine/system_folders.h"
#include "engine/tree_scan.h"
#include "platform/io_error.h"
#include "platform/name_compare.h"
#include "platform/path.h"
#include "platform/volume.h"

namespace korvane {
namespace {

constexpr const char* kAllAdded = "5/5: All files added";
constexpr const char* kCompleted = "Completed";
constexpr const char* kEmptyInputQuestion =
    "The input folder is empty. Remove everything in the output folder?";
constexpr const char* kOutputLocked = "Another run is using the output folder: ";
constexpr const char* kNestedRoots =
    "Input and output folders must be different and must not contain each other.";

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

// `list` (a scan of the tree whose scan root is `scan_root`) and `report`
// without the folder `name` at the tree's root and all below it.
void WithoutRootFolder(EntryList& list, ScanReport& report, const std::string& scan_root,
                       std::string_view name) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (!list.IsFolder(i) || list.Path(i) != name) continue;
    list = WithoutSubtrees(list, {i});
    const std::string folder = scan_root + PathSeparator() + std::string(name);
    const auto inside = [&](const std::string& path) {
      return path == folder || path.starts_with(folder + PathSeparator());
    };
    std::erase_if(report.unreadable, inside);
    std::erase_if(report.notices, [&](const auto& notice) { return inside(notice.second); });
    return;
  }
}

// The playlists' view of the input: each input track's output path, by its
// relative input path under the platform's name rule, as a playlist's
// reader would find it; none for a track that gets no output (its name
// refused, its folder not in the output, or behind a link).
TrackLookup PlaylistTracks(const EntryList& input, const EntryList& named,
                           const std::vector<bool>& refused, const SubtreeSet& links,
                           const FolderIndex& folders, TrackKinds kinds) {
  auto by_path = std::make_shared<std::unordered_multimap<std::string, std::size_t>>();
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown ||
        !IsTrackExtension(ExtensionOf(input[i]), kinds)) {
      continue;
    }
    by_path->emplace(FileNameKey(input[i]), i);
  }
  auto left_out = std::make_shared<std::vector<bool>>(BelowRefused(input, refused));
  return [by_path, left_out, &input, &named, &refused, &links,
          &folders](const std::string& relative) -> std::optional<std::string> {
    const auto [from, to] = by_path->equal_range(FileNameKey(relative));
    for (auto it = from; it != to; ++it) {
      const std::size_t i = it->second;
      if (!SameFileName(input[i], relative)) continue;
      const std::string_view entry = named.Path(i);
      const std::string_view folder = ParentFolder(entry);
      if ((!refused.empty() && refused[i]) || (!left_out->empty() && (*left_out)[i]) ||
          links.Covers(entry) || (!folder.empty() && folders.IndexOf(folder) < 0)) {
        return std::nullopt;
      }
      return IsOutputTrackExtension(ExtensionOf(entry)) ? std::string(entry)
                                                        : ConvertedEntry(entry);
    }
    return std::nullopt;
  };
}

}  // namespace

// What stage 1 learnt of the two trees, for the stages after it.
struct Synchronizer::Trees {
  explicit Trees(const NameRule& rule) : links(rule) { facts.unread_out = SubtreeSet(rule); }
  TreeFacts facts;
  // The output's folder links, relative, as stage 2 left them.
  SubtreeSet links;
};

Synchronizer::Synchronizer(RunServices services)
    : s_(std::move(services)),
      InputStrings_(std::make_shared<EntryList>()),
      OutputStrings_(std::make_shared<EntryList>()) {}

Synchronizer::~Synchronizer() = default;

RunResult Synchronizer::Run(const std::string& input_root, const std::string& output_root) {
  RunResult result;
  // Held to the end of the run; taken before anything is read.
  LockAttempt lock;
  if (!running_ && !output_root.empty()) lock = s_.fs.LockFolder(output_root);
  if (running_) {
    result.outcome = RunOutcome::kRefused;
  } else if (lock.state == LockState::kTaken) {
    // The other run's own folder: this one, or one above or below it.
    result = RunResult{RunOutcome::kOutputLocked,
                       kOutputLocked + (lock.holder.empty() ? output_root : lock.holder)};
  } else if (std::string why = Refusal(input_root, output_root); !why.empty()) {
    result = RunResult{RunOutcome::kRootsRejected, std::move(why)};
  } else {
    const RunScope scope(running_, LogFile_);
    refused_question_.clear();
    unlocked_ = lock.state == LockState::kUnlockable;
    result.outcome = DoRun(input_root, output_root);
    if (result.outcome == RunOutcome::kRootsRejected) result.message = kNestedRoots;
    if (result.outcome == RunOutcome::kCancelled) result.message = refused_question_;
  }
  Report(RunEvent::Ended(result.outcome));
  return result;
}

std::string Synchronizer::Refusal(const std::string& in, const std::string& out) {
  FolderScan probe;
  if (!in.empty()) s_.fs.ScanFolder(ScanRoot(in), probe);
  if (!in.empty() && probe.result == ListResult::kUnreadable) {
    return "Input folder cannot be read: " + in;
  }
  if (in.empty() || probe.result != ListResult::kListed) {
    if (!in.empty() && s_.fs.FileExists(ScanRoot(in))) {
      return "Input folder is not a folder: " + ScanRoot(in);
    }
    return "Input folder not found: " + in;
  }
  // An empty output root would make the scan root the empty text, the root
  // of the whole file system; the window never passes one, and no run may.
  if (out.empty()) return kNestedRoots;
  // A missing output root is never made: an unplugged drive's mount point
  // would take the whole mirror onto the system disk.
  if (!s_.fs.FolderIdentity(out)) {
    if (s_.fs.FileExists(ScanRoot(out))) return "Output folder is not a folder: " + ScanRoot(out);
    return "Output folder not found: " + out;
  }
  // Compared by what they are: the same folder bind-mounted twice, or named
  // through a link or in other letters, is still the same folder.
  std::optional<std::vector<FileIdentity>> in_lineage = FolderLineage(s_.fs, in);
  if (!in_lineage) return "Input folder cannot be identified: " + in;
  std::optional<std::vector<FileIdentity>> out_lineage = FolderLineage(s_.fs, out);
  if (!out_lineage) return "Output folder cannot be identified: " + out;
  if (WithinFolder(*in_lineage, *out_lineage) || WithinFolder(*out_lineage, *in_lineage)) {
    return kNestedRoots;
  }
  in_lineage_ = std::move(*in_lineage);
  out_lineage_ = std::move(*out_lineage);
  return {};
}

void Synchronizer::Report(const RunEvent& event) {
  if (LogFile_) {
    for (const std::string& line : LogLines(event)) LogFile_->WriteLine(line);
  }
  if (s_.observer != nullptr) s_.observer->OnRunEvent(event);
}

void Synchronizer::Tell(Notice notice, const std::string& path) {
  s_.display.ShowMessage(NoticeText(notice, path));
  Report(RunEvent::Told(notice, path));
}

void Synchronizer::CloseLog() {
  LogFile_->Close();
  LogFile_.reset();
}

// What the stages after stage 1 share: the roots, the executor, the output
// names, and the indexes that stages 4 and 5 ask.
struct Synchronizer::Stages {
  Stages(const Roots& r, ExecutorServices services, const EntryList& input,
         const RunOptions& options, const NameRule& rule)
      : roots(r),
        executor(std::move(services), r),
        extras{options.art, options.playlists},
        names(input, options.fat_names, extras, rule, options.kinds) {}
  Roots roots;
  Executor executor;
  // Made once, from the input scan; without the mapping they are the
  // input's own texts.
  ExtraFiles extras;
  OutputNames names;
  // Where a folder kept its old name in stage 3, what lies below it is
  // matched under that name.
  std::optional<EntryList> respelled;
  const EntryList& Named() const { return respelled ? *respelled : names.List(); }
  // Stages 4 and 5 ask the same indexes: stage 5 matches against the output
  // as it stood before stage 4's deletions, whose every counterpart stage 4
  // kept.
  std::optional<TrackIndex> tracks;
  // The output's folders, for stage 5 and its playlists.
  std::optional<FolderIndex> output_folders;
  std::optional<ExtraIndex> extra_index;
  const ExtraIndex* Extras() const { return extra_index ? &*extra_index : nullptr; }
  std::vector<bool> deleted;
  std::vector<AddedEntry> added;
};

RunOutcome Synchronizer::DoRun(const std::string& in, const std::string& out) {
  SetUp();
  if (unlocked_) Tell(Notice::kNotLocked, {});
  out_rule_ = s_.fs.FolderNameRule(out);
  Trees trees(out_rule_);
  if (!AnalyzeTrees(in, out, trees)) {
    CloseLog();
    return RunOutcome::kRootsRejected;
  }
  if (!ConfirmEmptyInput(trees) || !ConfirmForeignFiles(out, trees)) {
    CloseLog();
    return RunOutcome::kCancelled;
  }
  Stages stages(Roots{in, out},
                ExecutorServices{
                    .fs = s_.fs,
                    .display = s_.display,
                    .converter = s_.converter,
                    .files = s_.files,
                    .report = [this](const RunEvent& event) { Report(event); },
                    .dry_run = s_.options.dry_run,
                    .check_times = s_.options.update,
                },
                *InputStrings_, s_.options, out_rule_);
  RemoveFolders(trees, stages);
  CreateFolders(trees, stages);
  DeleteFiles(trees, stages);
  AddFiles(trees, stages);
  Complete(stages);
  return RunOutcome::kCompleted;
}

void Synchronizer::RemoveFolders(Trees& trees, Stages& stages) {
  RunDisplay& d = s_.display;
  d.SetStageCaption(StageCaption(2));
  d.Pump();
  Report(RunEvent::StageBegun(2));
  const Executor::Removal removal = stages.executor.RemoveFolders(
      PlanRemoveFolders(*OutputStrings_, stages.names.List(), trees.facts, out_rule_));
  ShowOutputAfterRemoval(stages.roots.out, trees, removal);
}

void Synchronizer::CreateFolders(const Trees& trees, Stages& stages) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(3));
  d.Pump();
  Report(RunEvent::StageBegun(3));
  const Executor::Creation creation = stages.executor.CreateFolders(
      PlanCreateFolders(*InputStrings_, stages.names.List(), stages.names.refused(),
                        *OutputStrings_, trees.links, stages.roots, out_rule_));
  if (!creation.renamed.Empty()) {
    // Below a renamed folder the output's entries go by the new names.
    OutputStrings_ = std::make_shared<EntryList>(Renamed(*OutputStrings_, creation.renamed));
  }
  if (!creation.created.empty()) {
    OutputStrings_ =
        std::make_shared<EntryList>(Merged(*OutputStrings_, {}, creation.created, out_rule_));
  }
  if (creation.rename_failed)
    stages.respelled = RespelledNames(stages.names.List(), *OutputStrings_, out_rule_);
  stages.tracks.emplace(stages.Named(), *OutputStrings_, s_.options.kinds);
  stages.output_folders.emplace(*OutputStrings_, out_rule_);
  if (stages.extras.Any()) {
    stages.extra_index.emplace(*InputStrings_, stages.Named(), stages.names.refused(),
                               *OutputStrings_, stages.extras, out_rule_);
  }
}

void Synchronizer::DeleteFiles(const Trees& trees, Stages& stages) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(4));
  d.SetActivityCaption("");
  d.Pump();
  Report(RunEvent::StageBegun(4));
  const EntryList& output = *OutputStrings_;
  stages.deleted = stages.executor.DeleteFiles(
      PlanDeleteFiles(output, *stages.tracks, stages.Extras(), trees.facts), output.Count());
}

void Synchronizer::AddFiles(const Trees& trees, Stages& stages) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(5));
  Report(RunEvent::StageBegun(5));
  d.SetActivityCaption("");
  d.Pump();
  const EntryList& input = *InputStrings_;
  const EntryList& output = *OutputStrings_;
  const EntryList& named = stages.Named();
  // An output that stamps its own times leaves an update the content alone.
  // A mirror's mark is asked, which nobody reads the time of; only a folder
  // without it gets a file made and deleted for the question (a dry run's
  // none: it changes nothing, and takes the times for kept).
  bool by_content = false;
  if (s_.options.update && !s_.options.dry_run) {
    by_content = marked_ ? !FileKeepsTimes(s_.fs, JoinPath(stages.roots.out, kMirrorMarker))
                         : !OutputKeepsTimes(s_.fs, stages.roots.out);
  }
  if (by_content) stages.executor.Tell(Notice::kTimesNotKept, "");
  // Only FAT and exFAT keep local times, which summer time moves by an hour.
  const OutputTimes times = ScansLearnTimes() && IsOnFatFileSystem(stages.roots.out)
                                ? OutputTimes::kLocal
                                : OutputTimes::kUtc;
  const StagePlan plan = PlanAddFiles(input, named, stages.names.refused(), output, trees.links,
                                      *stages.tracks, stages.Extras(),
                                      AddOptions{.update = s_.options.update,
                                                 .playlists = s_.options.playlists,
                                                 .by_content = by_content,
                                                 .times = times,
                                                 .transfer_again = &s_.options.transfer_again,
                                                 .kinds = s_.options.kinds},
                                      stages.roots, *stages.output_folders);
  std::optional<TrackLookup> lookup;
  if (s_.options.playlists) {
    lookup = PlaylistTracks(input, named, stages.names.refused(), trees.links,
                            *stages.output_folders, s_.options.kinds);
  }
  stages.added = stages.executor.AddFiles(plan, input, named, lookup ? &*lookup : nullptr);
}

void Synchronizer::Complete(const Stages& stages) {
  RunDisplay& d = s_.display;
  CloseLog();
  if (!s_.options.dry_run) MarkMirror(stages.roots.out);
  d.SetActivityCaption(kCompleted);
  d.SetStageCaption(kAllAdded);
  if (!stages.added.empty() ||
      std::find(stages.deleted.begin(), stages.deleted.end(), true) != stages.deleted.end()) {
    OutputStrings_ = std::make_shared<EntryList>(
        Merged(*OutputStrings_, stages.deleted, stages.added, out_rule_));
  }
  ShowTree(Side::kOutput, OutputStrings_);
  if (d.Confirm("Finished. Open log?")) s_.shell.OpenDocument(s_.log_folder + kLogName);
}

void Synchronizer::SetUp() {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetProgressMax(5);
  LogFile_ = s_.fs.CreateTextFile(s_.log_folder + kLogName);
  // What a crash left of a conversion goes first, without a word; its
  // temporary files in the output tree go in stage 4, as files that no
  // track stands for.
  if (!s_.options.dry_run) s_.converter.DiscardLeftovers();
  d.SetStageCaption(StageCaption(1));
  Report(RunEvent::StageBegun(1));
  InputStrings_ = std::make_shared<EntryList>();
  OutputStrings_ = std::make_shared<EntryList>();
  told_.clear();
  marked_ = false;
}

bool Synchronizer::AnalyzeTrees(const std::string& in, const std::string& out, Trees& trees) {
  RunDisplay& d = s_.display;
  const bool stats = ScansLearnTimes();
  const ScanOptions in_options{FolderLinks::kEnter, &out_lineage_, stats, RootNames::kNotSystems};
  const ScanOptions out_options{FolderLinks::kKeep, &in_lineage_, stats, RootNames::kNotSystems};
  constexpr ScanProgress kInputProgress{1, 2};
  constexpr ScanProgress kOutputProgress{3, 4};
  // Both trees are read at once; each is shown as if read alone.
  const TreeToScan scans[] = {{ScanRoot(in), InputStrings_.get(), in_options},
                              {ScanRoot(out), OutputStrings_.get(), out_options}};
  std::vector<ScanReport> reports = ScanTrees(s_.fs, d, scans, s_.options.scan_threads);
  const ScanReport& in_report = reports[0];
  ShowScan(Side::kInput, InputStrings_, in_report, kInputProgress);
  if (in_report.met_other_root) return false;
  ScanReport& out_report = reports[1];
  // A phone's own folder at the output's root is the phone's, unless the
  // input has one to mirror; the scan, which read both trees at once, could
  // not know that yet.
  out_root_names_ = OutputRootNames(*InputStrings_, out_rule_);
  // The mark of a mirror, which the scan leaves out.
  marked_ = s_.fs.FileExists(JoinPath(out, kMirrorMarker));
  if (out_root_names_ == RootNames::kNotSystemsNorAndroid) {
    WithoutRootFolder(*OutputStrings_, out_report, ScanRoot(out), kAndroidFolder);
  }
  ShowScan(Side::kOutput, OutputStrings_, out_report, kOutputProgress);
  if (out_report.met_other_root) return false;
  // Rule of a tree read in part: what the run cannot see, it must not take
  // for gone. With any input folder unread, nothing of the output is
  // removed; an output folder unread stays with the folders that hold it.
  trees.facts.input_complete = in_report.unreadable.empty();
  AddUnread(out, out_report, trees);
  d.SetProgressPosition(5);
  d.Pump();
  d.SetProgressPosition(0);
  return true;
}

bool Synchronizer::ScansLearnTimes() const {
  // An update compares the times of both trees, and so do the extras.
  return s_.options.update || s_.options.art || s_.options.playlists ||
         !s_.options.transfer_again.empty();
}

bool Synchronizer::ConfirmEmptyInput(const Trees& trees) {
  // An empty input beside a full output is what an unplugged drive looks
  // like; emptying the output then needs the user's word.
  return !trees.facts.input_complete || !InputStrings_->Empty() || OutputStrings_->Empty() ||
         s_.display.Confirm(kEmptyInputQuestion);
}

bool Synchronizer::ConfirmForeignFiles(const std::string& out, const Trees& trees) {
  // A folder that is no mirror yet may be the wrong folder: the user's
  // documents are not deleted on a first run without the user's word.
  if (marked_) return true;
  const ForeignFiles foreign = ForeignFilesOf(*OutputStrings_, trees.facts);
  if (foreign.count == 0) return true;
  std::string question = "The output folder holds " + std::to_string(foreign.count) +
                         (foreign.count == 1 ? " file that is" : " files that are") +
                         " not music, such as " + JoinPath(out, foreign.first) +
                         ". They will be deleted. Continue?";
  if (s_.display.Confirm(question)) return true;
  refused_question_ = std::move(question);
  return false;
}

void Synchronizer::MarkMirror(const std::string& out) {
  if (marked_) return;
  // Empty, so never half-written; a folder that refuses it only means that
  // the next run may ask again.
  const std::string marker = JoinPath(out, kMirrorMarker);
  try {
    s_.fs.CreateTextFile(marker)->Close();
  } catch (const IoError&) {
    return;
  }
  s_.fs.SetAttributes(marker, attr::kArchive | attr::kHidden);
}

void Synchronizer::ShowOutputAfterRemoval(const std::string& out, Trees& trees,
                                          const Executor::Removal& removal) {
  if (removal.rescan) {
    // Only a look tells what a removal that failed in part left behind.
    auto rescanned = std::make_shared<EntryList>();
    const ScanOptions options{FolderLinks::kKeep, &in_lineage_, ScansLearnTimes(), out_root_names_};
    const ScanReport report = ScanAndShow(Side::kOutput, out, rescanned, options, std::nullopt);
    OutputStrings_ = std::move(rescanned);
    AddUnread(out, report, trees);
  } else {
    if (!removal.removed.empty()) {
      OutputStrings_ =
          std::make_shared<EntryList>(WithoutSubtrees(*OutputStrings_, removal.removed));
    }
    ShowTree(Side::kOutput, OutputStrings_);
  }
  const EntryList& output = *OutputStrings_;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (output.IsFolder(i) && IsLink(output.Kind(i))) trees.links.Add(std::string(output.Path(i)));
  }
}

void Synchronizer::AddUnread(const std::string& out, const ScanReport& report, Trees& trees) {
  const std::string out_scan = ScanRoot(out);
  for (const std::string& folder : report.unreadable) {
    trees.facts.unread_out.Add(
        folder.size() <= out_scan.size() ? std::string() : folder.substr(out_scan.size() + 1));
  }
}

ScanReport Synchronizer::ScanAndShow(Side side, const std::string& root,
                                     const std::shared_ptr<EntryList>& list,
                                     const ScanOptions& options,
                                     std::optional<ScanProgress> progress) {
  ScanReport report =
      GetAllFiles(s_.fs, s_.display, ScanRoot(root), *list, options, s_.options.scan_threads);
  ShowScan(side, list, report, progress);
  return report;
}

void Synchronizer::ShowScan(Side side, const std::shared_ptr<EntryList>& list,
                            const ScanReport& report, std::optional<ScanProgress> progress) {
  RunDisplay& d = s_.display;
  d.ReplaceRows(side, DisplayRows());
  if (progress) d.SetProgressPosition(progress->scanned);
  d.Pump();
  d.ReplaceRows(side, DisplayRows(list));
  if (progress) d.SetProgressPosition(progress->shown);
  d.Pump();
  ShowCounts(d, side, list->Count(), CountFolders(*list));
  for (const auto& notice : report.notices) {
    if (std::find(told_.begin(), told_.end(), notice) != told_.end()) continue;
    told_.push_back(notice);
    Tell(notice.first, notice.second);
  }
  d.Pump();
}

void Synchronizer::ShowTree(Side side, const std::shared_ptr<EntryList>& list) {
  RunDisplay& d = s_.display;
  d.ReplaceRows(side, DisplayRows());
  d.Pump();
  d.ReplaceRows(side, DisplayRows(list));
  d.Pump();
  ShowCounts(d, side, list->Count(), CountFolders(*list));
  d.Pump();
}

}  // namespace korvane
