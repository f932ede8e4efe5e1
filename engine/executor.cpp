// One stage's plan carried out, in the order and with the captions,
// progress steps, pumps and boxes that the window has always shown: the
// log and the window tell the same story on every run (see the header).
#include "engine/executor.h"

#include <optional>
#include <utility>

#include "convert/conversion_outcome.h"
#include "engine/paths.h"
#include "engine/remove_dir.h"
#include "platform/io_error.h"
#include "platform/path.h"

namespace korvane {
namespace {

int AsInt(std::size_t n) { return static_cast<int>(n); }

// What a folder that was not made is told with.
std::string CauseOf(Reason reason) {
  switch (reason) {
    case Reason::kItemInTheWay:
      return "a file of that name is in the way";
    case Reason::kLinkInTheWay:
      return "a link of that name is in the way";
    default:
      return {};
  }
}

// The paths below which nothing more is attempted: each member stands for
// itself only, and the entries of a stage come parents first.
class Failed {
 public:
  void Add(std::string path) { paths_.emplace_back(std::move(path)); }
  bool HoldsParentOf(std::string_view path) const {
    if (paths_.empty()) return false;
    const std::string_view parent = ParentFolder(path);
    for (const std::string& p : paths_) {
      if (p == parent) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

Executor::Executor(ExecutorServices services, Roots roots)
    : s_(std::move(services)), roots_(std::move(roots)) {}

void Executor::Tell(Notice notice, const std::string& path, const std::string& detail) {
  s_.display.ShowMessage(NoticeText(notice, path, detail));
  s_.report(RunEvent::Told(notice, path, detail));
}

Executor::Removal Executor::RemoveFolders(const StagePlan& plan) {
  RunDisplay& d = s_.display;
  Removal removal;
  if (plan.nothing_removed) {
    s_.report(RunEvent::Of(RunEvent::Kind::kNothingRemoved));
    return removal;
  }
  if (plan.walked == 0) return removal;
  d.SetProgressMax(AsInt(plan.walked));
  const NotDeleted not_deleted = [this](const std::string& path, DeleteOutcome why) {
    Tell(why == DeleteOutcome::kSkippedLink ? Notice::kSkippedLink : Notice::kCouldNotDelete, path);
  };
  auto next = plan.actions.begin();
  for (std::size_t step = 1; step <= plan.walked; ++step) {
    for (; next != plan.actions.end() && next->step == step; ++next) {
      d.SetActivityCaption("Removing: " + next->path);
      s_.report(RunEvent::Of(RunEvent::Kind::kRemoving, next->path));
      const std::string path = JoinPath(roots_.out, next->path);
      if (!s_.dry_run) MyRemoveDir(s_.fs, path, next->link, not_deleted);
      // A folder below one removed already finds nothing: it is gone too.
      if (!s_.dry_run && s_.fs.Attributes(path)) {
        removal.rescan = true;
      } else {
        removal.removed.push_back(next->entry);
      }
    }
    d.SetProgressPosition(AsInt(step));
    d.Pump();
  }
  return removal;
}

Executor::Creation Executor::CreateFolders(const StagePlan& plan) {
  RunDisplay& d = s_.display;
  Creation creation;
  if (plan.walked == 0) return creation;
  d.SetProgressMax(AsInt(plan.walked));
  Failed failed;          // output names of folders not made, each told of
  FolderRenames kept_as;  // input names of folders that kept the output's name
  auto next = plan.actions.begin();
  for (std::size_t step = 1; step <= plan.walked; ++step) {
    for (; next != plan.actions.end() && next->step == step; ++next) {
      const Action& a = *next;
      switch (a.kind) {
        case ActionKind::kRefuse:
          Tell(a.notice, a.told, CauseOf(a.reason));
          if (!a.path.empty()) failed.Add(a.path);
          break;
        case ActionKind::kRename: {
          // Where a folder above kept its old name, this one is in it.
          const std::string from = creation.renamed.Now(a.path);
          const std::string_view parent = ParentFolder(a.path);
          const std::string to = parent.empty() ? a.target
                                                : creation.renamed.Now(parent) + PathSeparator() +
                                                      std::string(FileNamePart(a.target));
          if (from == to) break;
          if (s_.dry_run ||
              s_.fs.RenameFolder(JoinPath(roots_.out, from), JoinPath(roots_.out, to))) {
            s_.report(RunEvent::Of(RunEvent::Kind::kRenamed, from, to));
            creation.renamed.Add(a.path, to);
          } else {
            // Its tracks stay, matched under the name it keeps.
            Tell(Notice::kFailedToRename, JoinPath(roots_.out, from), JoinPath(roots_.out, to));
            kept_as.Add(a.target, from);
            creation.rename_failed = true;
          }
          break;
        }
        case ActionKind::kCreate: {
          if (failed.HoldsParentOf(a.path)) {
            failed.Add(a.path);
            break;
          }
          const std::string folder = kept_as.Now(a.path);
          d.SetActivityCaption("Creating: " + a.path);
          const std::string path = JoinPath(roots_.out, folder);
          FileOutcome made = FileOutcome::kDone;
          std::string cause;
          if (!s_.dry_run) {
            try {
              made = s_.fs.CreateFolder(path);
            } catch (const IoError& e) {
              // With its parent gone the output itself is: nothing more
              // can be written, and the run ends here.
              if (e.code() == win_error::kPathNotFound) throw;
              made = FileOutcome::kFailed;
              cause = e.code() == win_error::kAlreadyExists ? CauseOf(Reason::kItemInTheWay)
                                                            : std::string(e.what());
            }
          }
          if (made == FileOutcome::kDone) {
            s_.report(RunEvent::Of(RunEvent::Kind::kCreated, a.path));
            creation.created.push_back(AddedEntry{folder, true, std::nullopt});
          } else {
            Tell(Notice::kFailedToCreate, path, cause);
            failed.Add(a.path);
          }
          break;
        }
        default:
          break;
      }
    }
    d.SetProgressPosition(AsInt(step));
    d.Pump();
  }
  return creation;
}

std::vector<bool> Executor::DeleteFiles(const StagePlan& plan, std::size_t output_count) {
  RunDisplay& d = s_.display;
  std::vector<bool> deleted(output_count, false);
  if (plan.nothing_removed) {
    s_.report(RunEvent::Of(RunEvent::Kind::kNothingRemoved));
    return deleted;
  }
  if (plan.walked == 0) return deleted;
  d.SetProgressMax(AsInt(plan.walked));
  for (const Action& a : plan.actions) {
    const std::string path = JoinPath(roots_.out, a.path);
    d.SetActivityCaption("Deleting: " + path);
    d.Pump();
    s_.report(RunEvent::Of(RunEvent::Kind::kDeleting, path));
    switch (s_.dry_run ? DeleteOutcome::kDeleted : s_.fs.DeleteFile(path)) {
      case DeleteOutcome::kDeleted:
        deleted[a.entry] = true;
        break;
      case DeleteOutcome::kFailed:
        Tell(Notice::kFailedToDelete, path);
        break;
      case DeleteOutcome::kSkippedLink:
        Tell(Notice::kSkippedLink, path);
        break;
    }
    d.SetProgressPosition(AsInt(a.step));
    d.Pump();
  }
  d.SetProgressPosition(AsInt(plan.walked));
  d.Pump();
  return deleted;
}

std::vector<AddedEntry> Executor::AddFiles(const StagePlan& plan, const EntryList& input,
                                           const EntryList& named, const TrackLookup* lookup) {
  RunDisplay& d = s_.display;
  std::vector<AddedEntry> added;
  if (plan.walked == 0) return added;
  d.SetProgressMax(AsInt(plan.walked));
  if (!s_.dry_run) s_.converter.Plan(Conversions(plan, input, roots_));
  for (const Action& a : plan.actions) {
    const std::string source = JoinPath(roots_.in, input.Path(a.entry));
    const std::string target = JoinPath(roots_.out, a.path);
    if (a.kind == ActionKind::kRefuse) {
      Tell(a.notice, a.told);
      d.SetProgressPosition(AsInt(a.step));
      d.Pump();
      continue;
    }
    std::optional<std::string> playlist;
    if (a.kind == ActionKind::kWritePlaylist && lookup != nullptr &&
        input.Kind(a.entry) != EntryKind::kSpecial) {
      playlist = PlaylistBytes(a, input, source, *lookup);
      // A copy that holds what it would get stays as it is, without a word.
      if (playlist && a.update && s_.files->Read(target) == playlist) continue;
    }
    d.SetActivityCaption("Transfering: " + source);
    d.SelectInputRow(a.entry);
    d.PumpBeforeBlocking();  // the copy or the first tool comes next
    Transfer done = Transfer::kNotDone;
    if (a.kind == ActionKind::kWritePlaylist) {
      const FileOutcome outcome =
          input.Kind(a.entry) == EntryKind::kSpecial || !playlist ? FileOutcome::kFailed
          : s_.dry_run                                            ? FileOutcome::kDone
                       : PlacePlaylist(s_.fs, *s_.files, source, target, *playlist);
      done = Copied(outcome, source, target, a.update);
    } else {
      done = Run(a, input, source, target);
    }
    if (done == Transfer::kOutputFull) {
      // Every track after it would fail alike: a full stick would ask for
      // one OK per track.
      Tell(Notice::kOutputFull, roots_.out);
      break;
    }
    // An updated track stands in the output list already.
    if (done == Transfer::kDone) {
      added.push_back(AddedEntry{OutputEntryOf(a, named), false, std::nullopt});
    }
    d.SetProgressPosition(AsInt(a.step));
    d.Pump();
  }
  d.SetProgressPosition(AsInt(plan.walked));
  d.Pump();
  return added;
}

std::optional<std::string> Executor::PlaylistBytes(const Action& a, const EntryList& input,
                                                   const std::string& source,
                                                   const TrackLookup& lookup) const {
  const std::string_view folder = ParentFolder(input.Path(a.entry));
  const PlaylistPlace place{std::string(folder), roots_.in, roots_.out};
  return RewrittenPlaylist(*s_.files, source, place, lookup);
}

Executor::Transfer Executor::Run(const Action& a, const EntryList& input, const std::string& source,
                                 const std::string& target) {
  // A FIFO, a socket or a device named like a track is never opened: it
  // could keep the copy or a decoder waiting for ever.
  const bool special = input.Kind(a.entry) == EntryKind::kSpecial;
  switch (a.kind) {
    case ActionKind::kCopy:
    case ActionKind::kCopyArt: {
      // An update's copy replaces the old one only once it is whole.
      const FileOutcome outcome = special      ? FileOutcome::kFailed
                                  : s_.dry_run ? FileOutcome::kDone
                                               : s_.fs.CopyFile(source, target);
      return Copied(outcome, source, target, a.update);
    }
    case ActionKind::kConvert:
      return Converted(a, input, source, target);
    default:
      return Transfer::kNotDone;  // not a track: nothing is done and nothing is logged
  }
}

Executor::Transfer Executor::Copied(FileOutcome outcome, const std::string& source,
                                    const std::string& target, bool update) {
  // A name that the output cannot hold is no fault of the source: that
  // text names the output path.
  switch (outcome) {
    case FileOutcome::kDone:
      s_.report(RunEvent::Of(RunEvent::Kind::kTransferred, source, target));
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

Executor::Transfer Executor::Converted(const Action& a, const EntryList& input,
                                       const std::string& source, const std::string& target) {
  const PlannedConversion c{*a.track, source, target,
                            a.update ? input.Stat(a.entry) : std::nullopt};
  ConversionOutcome outcome = ConversionOutcome::kFailed;
  if (input.Kind(a.entry) != EntryKind::kSpecial) {
    if (s_.dry_run) {
      outcome = s_.converter.Foresee(c);
    } else {
      try {
        outcome = s_.converter.Convert(c, s_.display);
      } catch (const ToolStartError& e) {
        s_.report(RunEvent::Of(RunEvent::Kind::kToolNotStarted, e.command()));
        throw;
      }
    }
  }
  const auto transferred = [&] {
    s_.report(RunEvent::Of(RunEvent::Kind::kTransferred, source, target));
  };
  // An update's MP3 stood in the output already, under the same name.
  switch (outcome) {
    case ConversionOutcome::kConverted:
      transferred();
      return a.update ? Transfer::kUpdated : Transfer::kDone;
    case ConversionOutcome::kConvertedWithoutTags:
      // The track is there and is not converted again; only its tags are
      // missing, which the user is told about.
      transferred();
      Tell(Notice::kTagsNotCopied, source);
      return a.update ? Transfer::kUpdated : Transfer::kDone;
    case ConversionOutcome::kTagsUpdated:
      s_.report(RunEvent::Of(RunEvent::Kind::kTagsUpdated, source, target));
      return Transfer::kUpdated;
    case ConversionOutcome::kTagsNotUpdated:
      // The old MP3 stays, and its source's time still tells the next
      // update to try again.
      Tell(Notice::kTagsNotCopied, source);
      return Transfer::kNotDone;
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

}  // namespace korvane
