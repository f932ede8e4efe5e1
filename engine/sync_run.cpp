// The synchronisation run, from the set-up to the final question, one
// function per stage. Every caption, progress step, pump and event comes in
// a fixed order: the log and the window must tell the same story on every
// run.
#include "engine/sync_run.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/conversion_outcome.h"
#include "engine/entries.h"
#include "engine/matching.h"
#include "engine/remove_dir.h"
#include "engine/roots.h"
#include "platform/file_time.h"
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

bool IsLink(EntryKind kind) {
  return kind == EntryKind::kFolderLink || kind == EntryKind::kFileLink ||
         kind == EntryKind::kDanglingLink;
}

std::size_t FolderEntries(const EntryList& list) {
  std::size_t folders = 0;
  for (std::size_t i = 0; i < list.Count(); ++i) folders += list.IsFolder(i) ? 1 : 0;
  return folders;
}

// The index after the last entry below the folder entry `i` (pre-order
// keeps them right behind it, each beginning with its exact text).
std::size_t SubtreeEnd(const EntryList& list, std::size_t i) {
  const std::string_view folder = list.Path(i);
  std::size_t j = i + 1;
  while (j < list.Count()) {
    const std::string_view entry = list[j];
    if (entry.size() <= folder.size() || entry.substr(0, folder.size()) != folder ||
        entry[folder.size()] != PathSeparator()) {
      break;
    }
    ++j;
  }
  return j;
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

// The relative paths of the input folders that stage 3 did not create,
// because the output refused the name of the folder or of one above it.
// Folders and entries come from the one input scan, so the folder part of a
// path below a member is the member's text exactly.
class UncreatedFolders {
 public:
  void Add(std::string_view folder) { folders_.emplace(folder); }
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

// Output folders that took another name, each known by the name the scan
// found it under; what lies below them moved with them.
class FolderRenames {
 public:
  bool Empty() const { return renamed_.empty(); }
  void Add(std::string_view scanned, std::string now) { renamed_.emplace(scanned, std::move(now)); }
  // `path` (as the scan found it) as it is named now: its nearest renamed
  // folder, itself included, in its new name.
  std::string Now(std::string_view path) const {
    if (renamed_.empty()) return std::string(path);
    for (std::size_t cut = path.size();;) {
      const auto it = renamed_.find(std::string(path.substr(0, cut)));
      if (it != renamed_.end()) return it->second + std::string(path.substr(cut));
      cut = path.rfind(PathSeparator(), cut == 0 ? 0 : cut - 1);
      if (cut == std::string_view::npos || cut == 0) return std::string(path);
    }
  }

 private:
  std::unordered_map<std::string, std::string> renamed_;
};

// An entry that a stage put into the output tree.
struct Added {
  std::size_t order = 0;  // its input entry: the stages add in input order
  std::string path;       // relative, no marker
  bool folder = false;
};

// `list` without the subtrees of the folder entries `removed` (ascending).
EntryList WithoutSubtrees(const EntryList& list, const std::vector<std::size_t>& removed) {
  EntryList kept;
  std::size_t next = 0;
  for (std::size_t i = 0; i < list.Count();) {
    while (next < removed.size() && removed[next] < i) ++next;
    if (next < removed.size() && removed[next] == i) {
      i = SubtreeEnd(list, i);
      continue;
    }
    kept.Add({}, list.Path(i), list.Kind(i), list.IsFolder(i), list.Stat(i));
    ++i;
  }
  return kept;
}

// The output list as a scan would find it after the file stages: `list`
// without the entries `deleted`, with `added` in pre-order, each after what
// its folder held already (where a scan would list it cannot be known).
EntryList Merged(const EntryList& list, const std::vector<bool>& deleted,
                 const std::vector<Added>& added) {
  std::unordered_map<std::string, std::vector<std::size_t>> by_folder;
  for (std::size_t k = 0; k < added.size(); ++k) {
    const std::string_view path = added[k].path;
    const std::size_t cut = path.rfind(PathSeparator());
    by_folder[FileNameKey(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut))]
        .push_back(k);
  }
  EntryList merged;
  std::vector<bool> placed(added.size(), false);
  const auto place_below = [&](const auto& self, std::string_view folder) -> void {
    const auto it = by_folder.find(FileNameKey(folder));
    if (it == by_folder.end()) return;
    const std::vector<std::size_t> members = std::move(it->second);
    by_folder.erase(it);
    for (const std::size_t k : members) {
      merged.Add(added[k].path, added[k].folder ? EntryKind::kFolder : EntryKind::kFile,
                 added[k].folder);
      placed[k] = true;
      if (added[k].folder) self(self, added[k].path);
    }
  };
  std::vector<std::string_view> open;  // the folders the walk is in, outermost first
  const auto inside = [](std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == PathSeparator();
  };
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (deleted[i]) continue;
    const std::string_view path = list.Path(i);
    while (!open.empty() && !inside(path, open.back())) {
      place_below(place_below, open.back());
      open.pop_back();
    }
    merged.Add(path, list.Kind(i), list.IsFolder(i));
    if (list.Kind(i) == EntryKind::kFolder) open.push_back(path);
  }
  while (!open.empty()) {
    place_below(place_below, open.back());
    open.pop_back();
  }
  place_below(place_below, std::string_view());
  // Whatever found no folder of its own (there is none such) still counts.
  for (std::size_t k = 0; k < added.size(); ++k) {
    if (!placed[k]) {
      merged.Add(added[k].path, added[k].folder ? EntryKind::kFolder : EntryKind::kFile,
                 added[k].folder);
    }
  }
  return merged;
}

}  // namespace

// What stage 1 learnt of the two trees, for the stages after it.
struct Synchronizer::Trees {
  // Every input folder was read: only then may anything be removed.
  bool input_complete = true;
  // The output folders that could not be read, relative.
  SubtreeSet unread_out;
  // The output's folder links, relative, as stage 2 left them.
  SubtreeSet links;
};

// What stage 2 did to the output list.
struct Synchronizer::Removal {
  // The output folder entries that are gone with everything below them.
  std::vector<std::size_t> removed;
  // A removal left part of its folder behind: only a new scan knows what.
  bool rescan = false;
};

// What stage 3 made, and what it could not.
struct Synchronizer::Creation {
  UncreatedFolders uncreated;
  std::vector<Added> created;
  // Output folders that took the name of their input folder, by their
  // names as the output scan found them.
  FolderRenames renamed;
};

// What stages 4 and 5 changed in the output list.
struct Synchronizer::Changes {
  std::vector<bool> deleted;  // by output entry
  std::vector<Added> added;   // in input order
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
    unlocked_ = lock.state == LockState::kUnlockable;
    result.outcome = DoRun(input_root, output_root);
    if (result.outcome == RunOutcome::kRootsRejected) result.message = kNestedRoots;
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

RunOutcome Synchronizer::DoRun(const std::string& in, const std::string& out) {
  SetUp();
  if (unlocked_) Tell(Notice::kNotLocked, {});
  Trees trees;
  if (!AnalyzeTrees(in, out, trees)) {
    CloseLog();
    return RunOutcome::kRootsRejected;
  }
  if (!ConfirmEmptyInput(trees)) {
    CloseLog();
    return RunOutcome::kCancelled;
  }
  // Made once, from the input scan; without the mapping they are the
  // input's own texts.
  const ExtraFiles extras{s_.options.art, s_.options.playlists};
  const OutputNames names(*InputStrings_, s_.options.fat_names, extras);
  const Removal removal = RemoveFolders(out, trees, names.List());
  ShowOutputAfterRemoval(out, trees, removal);
  Creation creation = CreateFolders(in, out, trees, names);
  if (!creation.renamed.Empty()) {
    // Below a renamed folder the output's entries go by the new names.
    auto renamed = std::make_shared<EntryList>();
    const EntryList& output = *OutputStrings_;
    for (std::size_t i = 0; i < output.Count(); ++i) {
      renamed->Add(creation.renamed.Now(output.Path(i)), output.Kind(i), output.IsFolder(i));
    }
    OutputStrings_ = std::move(renamed);
  }
  Changes changes;
  changes.added = std::move(creation.created);
  const TrackIndex tracks(names.List(), *OutputStrings_);
  std::optional<ExtraIndex> extra_index;
  if (extras.Any()) {
    extra_index.emplace(*InputStrings_, names.List(), names.refused(), *OutputStrings_, extras);
  }
  const ExtraIndex* extra = extra_index ? &*extra_index : nullptr;
  DeleteFiles(out, trees, tracks, extra, changes);
  AddFiles(in, out, trees, creation, names, tracks, extra, changes);
  Complete(changes);
  return RunOutcome::kCompleted;
}

void Synchronizer::SetUp() {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetProgressMax(5);
  LogFile_ = s_.fs.CreateTextFile(s_.log_folder + kLogName);
  // What a crash left of a conversion goes first, without a word; its
  // temporary files in the output tree go in stage 4, as files that no
  // track stands for.
  s_.converter.DiscardLeftovers();
  d.SetStageCaption(StageCaption(1));
  Report(RunEvent::StageBegun(1));
  InputStrings_ = std::make_shared<EntryList>();
  OutputStrings_ = std::make_shared<EntryList>();
  told_.clear();
}

bool Synchronizer::AnalyzeTrees(const std::string& in, const std::string& out, Trees& trees) {
  RunDisplay& d = s_.display;
  const bool stats = ScansLearnTimes();
  const ScanOptions in_options{FolderLinks::kEnter, &out_lineage_, stats};
  const ScanOptions out_options{FolderLinks::kKeep, &in_lineage_, stats};
  constexpr ScanProgress kInputProgress{1, 2};
  constexpr ScanProgress kOutputProgress{3, 4};
  const ScanReport in_report =
      ScanAndShow(Side::kInput, in, InputStrings_, in_options, kInputProgress);
  if (in_report.met_other_root) return false;
  const ScanReport out_report =
      ScanAndShow(Side::kOutput, out, OutputStrings_, out_options, kOutputProgress);
  if (out_report.met_other_root) return false;
  // Rule of a tree read in part: what the run cannot see, it must not take
  // for gone. With any input folder unread, nothing of the output is
  // removed; an output folder unread stays with the folders that hold it.
  trees.input_complete = in_report.unreadable.empty();
  const std::string out_scan = ScanRoot(out);
  for (const std::string& folder : out_report.unreadable) {
    trees.unread_out.Add(folder.size() <= out_scan.size() ? std::string()
                                                          : folder.substr(out_scan.size() + 1));
  }
  d.SetProgressPosition(5);
  d.Pump();
  d.SetProgressPosition(0);
  return true;
}

bool Synchronizer::ScansLearnTimes() const {
  // An update compares the times of both trees, and so do the extras.
  return s_.options.update || s_.options.art || s_.options.playlists;
}

bool Synchronizer::ConfirmEmptyInput(const Trees& trees) {
  // An empty input beside a full output is what an unplugged drive looks
  // like; emptying the output then needs the user's word.
  return !trees.input_complete || !InputStrings_->Empty() || OutputStrings_->Empty() ||
         s_.display.Confirm(kEmptyInputQuestion);
}

Synchronizer::Removal Synchronizer::RemoveFolders(const std::string& out, const Trees& trees,
                                                  const EntryList& named) {
  RunDisplay& d = s_.display;
  d.SetStageCaption(StageCaption(2));
  d.Pump();
  Report(RunEvent::StageBegun(2));
  Removal removal;
  if (!trees.input_complete) {
    Report(RunEvent::Of(RunEvent::Kind::kNothingRemoved));
    return removal;
  }
  const EntryList& output = *OutputStrings_;
  const std::size_t folders = FolderEntries(output);
  if (folders == 0) return removal;
  d.SetProgressMax(AsInt(folders));
  // An output folder stays while an input folder's output name names it.
  const FolderIndex in_index(named);
  const NotDeleted not_deleted = [this](const std::string& path, DeleteOutcome why) {
    Tell(why == DeleteOutcome::kSkippedLink ? Notice::kSkippedLink : Notice::kCouldNotDelete, path);
  };
  std::size_t done = 0;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (!output.IsFolder(i)) continue;
    const std::string_view folder = output.Path(i);
    if (in_index.IndexOf(folder) < 0 && !trees.unread_out.Reaches(folder)) {
      d.SetActivityCaption("Removing: " + std::string(folder));
      Report(RunEvent::Of(RunEvent::Kind::kRemoving, folder));
      const std::string path = out + std::string(folder);
      MyRemoveDir(s_.fs, path, IsLink(output.Kind(i)), not_deleted);
      // A folder below one removed already finds nothing: it is gone too.
      if (s_.fs.Attributes(path)) {
        removal.rescan = true;
      } else {
        removal.removed.push_back(i);
      }
    }
    d.SetProgressPosition(AsInt(++done));
    d.Pump();
  }
  return removal;
}

void Synchronizer::ShowOutputAfterRemoval(const std::string& out, Trees& trees,
                                          const Removal& removal) {
  if (removal.rescan) {
    // Only a look tells what a removal that failed in part left behind.
    auto rescanned = std::make_shared<EntryList>();
    const ScanOptions options{FolderLinks::kKeep, &in_lineage_, ScansLearnTimes()};
    const ScanReport report = ScanAndShow(Side::kOutput, out, rescanned, options, std::nullopt);
    OutputStrings_ = std::move(rescanned);
    const std::string out_scan = ScanRoot(out);
    for (const std::string& folder : report.unreadable) {
      trees.unread_out.Add(folder.size() <= out_scan.size() ? std::string()
                                                            : folder.substr(out_scan.size() + 1));
    }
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

Synchronizer::Creation Synchronizer::CreateFolders(const std::string& in, const std::string& out,
                                                   const Trees& trees, const OutputNames& names) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(3));
  d.Pump();
  Report(RunEvent::StageBegun(3));
  // Parents first. A folder whose name the output's file system cannot hold
  // is told of once; what lies below it is not attempted, in this stage or
  // the next.
  Creation creation;
  const EntryList& input = *InputStrings_;
  const std::size_t folders = FolderEntries(input);
  if (folders == 0) return creation;
  d.SetProgressMax(AsInt(folders));
  const EntryList& named = names.List();
  const EntryList& output = *OutputStrings_;
  const FolderIndex out_index(output);
  std::size_t done = 0;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (!input.IsFolder(i)) continue;
    // The input's folder, and the folder in the output that stands for it.
    const std::string_view source = input.Path(i);
    const std::string_view folder = named.Path(i);
    const long found = out_index.IndexOf(folder);
    if (const std::string* link = trees.links.Find(folder)) {
      Tell(Notice::kSkippedLink, out + *link);
    } else if (creation.uncreated.HoldsParentOf(source)) {
      creation.uncreated.Add(source);
    } else if (names.Refused(i)) {
      // Another folder has its output name: the input's own is told.
      Tell(Notice::kFailedToCreate, in + std::string(source));
      creation.uncreated.Add(source);
    } else if (found >= 0) {
      // The same folder to the file system, in other letters (Windows: a
      // folder renamed in case in the collection): it takes the input's
      // name, so that the stems below it, compared exactly, match from now
      // on and the mirror settles.
      const std::string_view scanned = output.Path(static_cast<std::size_t>(found));
      const std::string now = creation.renamed.Now(scanned);
      if (now != folder && s_.fs.RenameFolder(out + now, out + std::string(folder))) {
        Report(RunEvent::Of(RunEvent::Kind::kRenamed, now, folder));
        creation.renamed.Add(scanned, std::string(folder));
      }
    } else if (!trees.links.Covers(folder)) {
      d.SetActivityCaption("Creating: " + std::string(folder));
      const std::string path = out + std::string(folder);
      if (s_.fs.CreateFolder(path) == FileOutcome::kNameRefused) {
        Tell(Notice::kFailedToCreate, path);
        creation.uncreated.Add(source);
      } else {
        Report(RunEvent::Of(RunEvent::Kind::kCreated, folder));
        creation.created.push_back(Added{i, std::string(folder), true});
      }
    }
    d.SetProgressPosition(AsInt(++done));
    d.Pump();
  }
  return creation;
}

void Synchronizer::DeleteFiles(const std::string& out, const Trees& trees, const TrackIndex& tracks,
                               const ExtraIndex* extras, Changes& changes) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(4));
  d.SetActivityCaption("");
  d.Pump();
  Report(RunEvent::StageBegun(4));
  const EntryList& output = *OutputStrings_;
  changes.deleted.assign(output.Count(), false);
  if (!trees.input_complete) {
    Report(RunEvent::Of(RunEvent::Kind::kNothingRemoved));
    return;
  }
  if (output.Empty()) return;
  d.SetProgressMax(AsInt(output.Count()));
  for (std::size_t i = 0; i < output.Count(); ++i) {
    // What the scan could not tell is never taken for a file to delete.
    if (output.IsFolder(i) || output.Kind(i) == EntryKind::kUnknown || tracks.KeepsOutput(i) ||
        (extras != nullptr && extras->KeepsOutput(i))) {
      continue;
    }
    const std::string path = out + std::string(output[i]);
    d.SetActivityCaption("Deleting: " + path);
    d.Pump();
    Report(RunEvent::Of(RunEvent::Kind::kDeleting, path));
    switch (s_.fs.DeleteFile(path)) {
      case DeleteOutcome::kDeleted:
        changes.deleted[i] = true;
        break;
      case DeleteOutcome::kFailed:
        Tell(Notice::kFailedToDelete, path);
        break;
      case DeleteOutcome::kSkippedLink:
        Tell(Notice::kSkippedLink, path);
        break;
    }
    d.SetProgressPosition(AsInt(i + 1));
    d.Pump();
  }
  d.SetProgressPosition(AsInt(output.Count()));
  d.Pump();
}

void Synchronizer::AddFiles(const std::string& in, const std::string& out, const Trees& trees,
                            const Creation& creation, const OutputNames& names,
                            const TrackIndex& tracks, const ExtraIndex* extras, Changes& changes) {
  RunDisplay& d = s_.display;
  d.SetProgressPosition(0);
  d.SetStageCaption(StageCaption(5));
  Report(RunEvent::StageBegun(5));
  d.SetActivityCaption("");
  d.Pump();
  const EntryList& input = *InputStrings_;
  if (input.Empty()) return;
  d.SetProgressMax(AsInt(input.Count()));
  // Matched against the output as it stood before stage 4 (the index's);
  // every counterpart found here was kept there.
  // A track whose output path goes through a kept link is not ours to
  // write; one whose folder could not be created has been told of; one of
  // unknown kind is not known to be a track. The plan and the transfers
  // below take the same tracks, in the same order.
  const EntryList& named = names.List();
  const EntryList& output = *OutputStrings_;
  const bool update = s_.options.update;
  // Only FAT and exFAT keep local times, which summer time moves by an hour.
  const OutputTimes times =
      ScansLearnTimes() && IsOnFatFileSystem(out) ? OutputTimes::kLocal : OutputTimes::kUtc;
  // By the times the scans learnt; a time that could not be learnt tells
  // of no change. A converted track's MP3 was stamped with its source's
  // time: a time that differs either way is a candidate, which the
  // converter decides by the MP3's identity (an older source of an MP3
  // that keeps none is left alone). A copy counts as changed when its
  // source is newer.
  const auto changed = [&](std::size_t i, std::optional<std::size_t> made, bool converted) {
    if (!made) return false;
    const std::optional<FileStat> source = input.Stat(i);
    const std::optional<FileStat> copy = output.Stat(*made);
    if (!source || !copy) return false;
    return converted ? TimesDiffer(source->modified, copy->modified, times)
                     : SourceIsNewer(source->modified, copy->modified, times);
  };
  enum class Work { kNone, kTransfer, kUpdate, kRefused };
  const auto work = [&](std::size_t i) {
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown || trees.links.Covers(named[i]) ||
        creation.uncreated.HoldsParentOf(input[i])) {
      return Work::kNone;
    }
    if (names.Refused(i)) return Work::kRefused;
    if (extras != nullptr && extras->KindOf(i) != ExtraKind::kNone) {
      // An extra is copied again whenever its source is newer.
      const std::optional<std::size_t> copy = extras->Counterpart(i);
      if (!copy) return Work::kTransfer;
      return changed(i, copy, false) ? Work::kUpdate : Work::kNone;
    }
    if (!tracks.HasCounterpart(i)) return Work::kTransfer;
    if (!update) return Work::kNone;
    const bool converted =
        ConvertedKind(ExtensionOf(input[i])).has_value() && input.Kind(i) != EntryKind::kSpecial;
    return changed(i, tracks.Counterpart(i), converted) ? Work::kUpdate : Work::kNone;
  };
  std::vector<PlannedConversion> plan;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    const Work w = work(i);
    if (w != Work::kTransfer && w != Work::kUpdate) continue;
    const std::string_view entry = input[i];
    if (const auto kind = ConvertedKind(ExtensionOf(entry));
        kind && input.Kind(i) != EntryKind::kSpecial) {
      plan.push_back({*kind, in + std::string(entry), out + ConvertedEntry(named[i]),
                      w == Work::kUpdate ? input.Stat(i) : std::nullopt});
    }
  }
  s_.converter.Plan(plan);
  const TrackLookup lookup = s_.options.playlists ? PlaylistTracks(creation, names) : TrackLookup();
  const Targets targets{named, extras, s_.options.playlists ? &lookup : nullptr};
  for (std::size_t i = 0; i < input.Count(); ++i) {
    const Work w = work(i);
    if (w == Work::kNone) continue;
    if (w == Work::kRefused) {
      // Another entry of its folder has its output name.
      Tell(Notice::kFailedToCreate, in + std::string(input[i]));
      d.SetProgressPosition(AsInt(i + 1));
      d.Pump();
      continue;
    }
    d.SetActivityCaption("Transfering: " + in + std::string(input[i]));
    d.SelectInputRow(i);
    d.PumpBeforeBlocking();  // the copy or the first tool comes next
    const Transfer done =
        TransferEntry(in, out, i, targets, w == Work::kUpdate ? input.Stat(i) : std::nullopt);
    if (done == Transfer::kOutputFull) {
      // Every track after it would fail alike: a full stick would ask for
      // one OK per track.
      Tell(Notice::kOutputFull, out);
      break;
    }
    // An updated track stands in the output list already.
    if (done == Transfer::kDone) {
      const std::string_view entry = named[i];
      changes.added.push_back(
          Added{i,
                IsOutputTrackExtension(ExtensionOf(entry)) ||
                        (extras != nullptr && extras->KindOf(i) != ExtraKind::kNone)
                    ? std::string(entry)
                    : ConvertedEntry(entry),
                false});
    }
    d.SetProgressPosition(AsInt(i + 1));
    d.Pump();
  }
  d.SetProgressPosition(AsInt(input.Count()));
  d.Pump();
}

TrackLookup Synchronizer::PlaylistTracks(const Creation& creation, const OutputNames& names) const {
  // The input's tracks by their relative paths, under the platform's name
  // rule, as a playlist's reader would find them.
  const EntryList& input = *InputStrings_;
  auto by_path = std::make_shared<std::unordered_multimap<std::string, std::size_t>>();
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown ||
        !IsTrackExtension(ExtensionOf(input[i]))) {
      continue;
    }
    by_path->emplace(FileNameKey(input[i]), i);
  }
  return [by_path, &input, &creation,
          &names](const std::string& relative) -> std::optional<std::string> {
    const auto [from, to] = by_path->equal_range(FileNameKey(relative));
    for (auto it = from; it != to; ++it) {
      const std::size_t i = it->second;
      if (!SameFileName(input[i], relative)) continue;
      // A track that gets no output has none to point at.
      if (names.Refused(i) || creation.uncreated.HoldsParentOf(input[i])) return std::nullopt;
      const std::string_view entry = names.List()[i];
      return IsOutputTrackExtension(ExtensionOf(entry)) ? std::string(entry)
                                                        : ConvertedEntry(entry);
    }
    return std::nullopt;
  };
}

Synchronizer::Transfer Synchronizer::Copied(FileOutcome outcome, const std::string& source,
                                            const std::string& target, bool update) {
  // A name that the output cannot hold is no fault of the source: that
  // text names the output path.
  switch (outcome) {
    case FileOutcome::kDone:
      Report(RunEvent::Of(RunEvent::Kind::kTransferred, source, target));
      return update ? Transfer::kUpdated : Transfer::kDone;
    case FileOutcome::kNameRefused:
      Tell(Notice::kFailedToCreate, target);
      return Transfer::kNotDone;
    case FileOutcome::kFailed:
      Tell(Notice::kFailedToCopy, source);
      return Transfer::kNotDone;
    case FileOutcome::kDiskFull:
      Tell(Notice::kFailedToCopy, source);
      return Transfer::kOutputFull;
  }
  return Transfer::kNotDone;
}

Synchronizer::Transfer Synchronizer::TransferEntry(const std::string& in, const std::string& out,
                                                   std::size_t i, const Targets& targets,
                                                   const std::optional<FileStat>& update) {
  const EntryList& input = *InputStrings_;
  const std::string entry(input[i]);
  const std::string_view ext = ExtensionOf(entry);
  const std::string source = in + entry;
  // A FIFO, a socket or a device named like a track is never opened: it
  // could keep the copy or a decoder waiting for ever.
  const bool special = input.Kind(i) == EntryKind::kSpecial;
  const ExtraKind extra = targets.extras != nullptr ? targets.extras->KindOf(i) : ExtraKind::kNone;
  if (extra == ExtraKind::kArt || IsOutputTrackExtension(ext)) {
    const std::string target = out + std::string(targets.names[i]);
    // An update's copy replaces the old one only once it is whole.
    return Copied(special ? FileOutcome::kFailed : s_.fs.CopyFile(source, target), source, target,
                  update.has_value());
  }
  if (extra == ExtraKind::kPlaylist) {
    const std::string target = out + std::string(targets.names[i]);
    const std::string_view folder = FolderPart(entry);
    const PlaylistPlace place{std::string(folder.substr(0, folder.empty() ? 0 : folder.size() - 1)),
                              in, out};
    return Copied(special
                      ? FileOutcome::kFailed
                      : TransferPlaylist(s_.fs, *s_.files, source, target, place, *targets.lookup),
                  source, target, update.has_value());
  }
  const std::optional<TrackKind> kind = ConvertedKind(ext);
  if (!kind) return Transfer::kNotDone;  // not a track: nothing is done and nothing is logged
  const std::string target = out + ConvertedEntry(targets.names[i]);
  const auto transferred = [&](const std::string& to) {
    Report(RunEvent::Of(RunEvent::Kind::kTransferred, source, to));
  };
  ConversionOutcome outcome = ConversionOutcome::kFailed;
  if (!special) {
    try {
      outcome = s_.converter.Convert({*kind, source, target, update}, s_.display);
    } catch (const ToolStartError& e) {
      Report(RunEvent::Of(RunEvent::Kind::kToolNotStarted, e.command()));
      throw;
    }
  }
  // An update's MP3 stood in the output already, under the same name.
  switch (outcome) {
    case ConversionOutcome::kConverted:
      transferred(target);
      return update ? Transfer::kUpdated : Transfer::kDone;
    case ConversionOutcome::kConvertedWithoutTags:
      // The track is there and is not converted again; only its tags are
      // missing, which the user is told about.
      transferred(target);
      Tell(Notice::kTagsNotCopied, source);
      return update ? Transfer::kUpdated : Transfer::kDone;
    case ConversionOutcome::kTagsUpdated:
      Report(RunEvent::Of(RunEvent::Kind::kTagsUpdated, source, target));
      return Transfer::kUpdated;
    case ConversionOutcome::kTagsNotUpdated:
      // The old MP3 stays, and its source's time still tells the next
      // update to try again.
      Tell(Notice::kTagsNotCopied, source);
      return Transfer::kNotDone;
    case ConversionOutcome::kUnchanged:
      return Transfer::kNotDone;  // an older source of an MP3 it never stamped
    case ConversionOutcome::kNameRefused:
      Tell(Notice::kFailedToCreate, target);
      return Transfer::kNotDone;
    case ConversionOutcome::kFailed:
      Tell(Notice::kFailedToConvert, source);
      return Transfer::kNotDone;
    case ConversionOutcome::kDiskFull:
      Tell(Notice::kFailedToConvert, source);
      return Transfer::kOutputFull;
  }
  return Transfer::kNotDone;
}

void Synchronizer::Complete(const Changes& changes) {
  RunDisplay& d = s_.display;
  CloseLog();
  d.SetActivityCaption(kCompleted);
  d.SetStageCaption(kAllAdded);
  if (!changes.added.empty() ||
      std::find(changes.deleted.begin(), changes.deleted.end(), true) != changes.deleted.end()) {
    OutputStrings_ =
        std::make_shared<EntryList>(Merged(*OutputStrings_, changes.deleted, changes.added));
  }
  ShowTree(Side::kOutput, OutputStrings_);
  if (d.Confirm("Finished. Open log?")) s_.shell.OpenDocument(s_.log_folder + kLogName);
}

ScanReport Synchronizer::ScanAndShow(Side side, const std::string& root,
                                     const std::shared_ptr<EntryList>& list,
                                     const ScanOptions& options,
                                     std::optional<ScanProgress> progress) {
  RunDisplay& d = s_.display;
  ScanReport report = GetAllFiles(s_.fs, d, ScanRoot(root), *list, options);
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
  return report;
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
