// The stages' decisions over plain lists (see the header).
#include "engine/planner.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "engine/entries.h"
#include "engine/folder_art.h"
#include "engine/output_tree.h"
#include "engine/paths.h"
#include "engine/playlist.h"
#include "platform/file_time.h"
#include "platform/name_compare.h"
#include "platform/path.h"

namespace korvane {
namespace {

// Folder paths of one list, each standing for itself only; the parents of
// the ones that a stage leaves out are found among them.
class FolderSet {
 public:
  void Add(std::string_view folder) { folders_.emplace(folder); }
  bool Empty() const { return folders_.empty(); }
  // True when the folder that holds `path` is a member.
  bool HoldsParentOf(std::string_view path) const {
    return !folders_.empty() && folders_.count(std::string(ParentFolder(path))) != 0 &&
           !ParentFolder(path).empty();
  }

 private:
  std::unordered_set<std::string> folders_;
};

Action MakeAction(ActionKind kind, Reason reason, std::size_t entry, std::size_t step) {
  Action a;
  a.kind = kind;
  a.reason = reason;
  a.entry = entry;
  a.step = step;
  return a;
}

Action Refusal(Reason reason, std::size_t entry, std::size_t step, Notice notice,
               std::string told) {
  Action a = MakeAction(ActionKind::kRefuse, reason, entry, step);
  a.notice = notice;
  a.told = std::move(told);
  return a;
}

}  // namespace

std::vector<bool> BelowRefused(const EntryList& input, const std::vector<bool>& refused) {
  if (refused.empty()) return {};
  std::vector<bool> below(input.Count(), false);
  FolderSet left_out;  // input folders refused, or below one
  for (std::size_t i = 0; i < input.Count(); ++i) {
    const std::string_view path = input.Path(i);
    below[i] = left_out.HoldsParentOf(path);
    if (input.IsFolder(i) && (refused[i] || below[i])) left_out.Add(path);
  }
  return below;
}

ForeignFiles ForeignFilesOf(const EntryList& output, const TreeFacts& facts) {
  ForeignFiles foreign;
  if (!facts.input_complete) return foreign;
  const auto music = [](std::string_view name) {
    const std::string_view ext = ExtensionOf(name);
    return IsTrackExtension(ext) || IsTrackExtensionInOtherCase(ext) || IsFolderArt(name) ||
           PlaylistEncodingOf(name).has_value() ||
           (name.starts_with(".korvane-") && name.ends_with(".tmp"));
  };
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (output.IsFolder(i) || output.Kind(i) == EntryKind::kUnknown) continue;
    if (music(FileNamePart(output.Path(i)))) continue;
    if (foreign.count++ == 0) foreign.first = std::string(output.Path(i));
  }
  return foreign;
}

StagePlan PlanRemoveFolders(const EntryList& output, const EntryList& named, const TreeFacts& facts,
                            const NameRule& rule) {
  StagePlan plan;
  plan.stage = 2;
  if (!facts.input_complete) {
    plan.nothing_removed = true;
    return plan;
  }
  std::size_t folders = 0;
  for (std::size_t i = 0; i < output.Count(); ++i) folders += output.IsFolder(i) ? 1 : 0;
  plan.walked = folders;
  if (folders == 0) return plan;
  // An output folder stays while an input folder's output name names it.
  const FolderIndex in_index(named, rule);
  std::size_t step = 0;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (!output.IsFolder(i)) continue;
    ++step;
    const std::string_view folder = output.Path(i);
    if (in_index.IndexOf(folder) >= 0 || facts.unread_out.Reaches(folder)) continue;
    Action a = MakeAction(ActionKind::kRemove, Reason::kNoInputFolder, i, step);
    a.path = std::string(folder);
    a.link = IsLink(output.Kind(i));
    plan.actions.push_back(std::move(a));
  }
  return plan;
}

StagePlan PlanCreateFolders(const EntryList& input, const EntryList& named,
                            const std::vector<bool>& refused, const EntryList& output,
                            const SubtreeSet& links, const Roots& roots, const NameRule& rule) {
  StagePlan plan;
  plan.stage = 3;
  std::size_t folders = 0;
  for (std::size_t i = 0; i < input.Count(); ++i) folders += input.IsFolder(i) ? 1 : 0;
  plan.walked = folders;
  if (folders == 0) return plan;
  const FolderIndex out_index(output, rule);
  // The output's files by name, made only once a folder is to be created:
  // a file standing at its name keeps it from being made.
  std::optional<std::unordered_set<std::string>> files;
  const auto file_in_the_way = [&](std::string_view folder) {
    if (!files) {
      files.emplace();
      for (std::size_t j = 0; j < output.Count(); ++j) {
        if (!output.IsFolder(j)) files->insert(rule.Key(output.Path(j)));
      }
    }
    if (files->count(rule.Key(folder)) == 0) return false;
    for (std::size_t j = 0; j < output.Count(); ++j) {
      if (!output.IsFolder(j) && rule.Same(output.Path(j), folder)) return true;
    }
    return false;
  };
  FolderSet left_out;     // input folders (their input paths) that get no output
  FolderRenames renamed;  // what the renames planned so far make of the output's names
  std::size_t step = 0;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (!input.IsFolder(i)) continue;
    ++step;
    const std::string_view source = input.Path(i);
    const std::string_view folder = named.Path(i);
    if (const std::string* link = links.Find(folder)) {
      // Never followed: whatever it leads to is not the mirror's.
      plan.actions.push_back(Refusal(Reason::kLinkInTheWay, i, step, Notice::kFailedToCreate,
                                     JoinPath(roots.out, *link)));
      left_out.Add(source);
    } else if (left_out.HoldsParentOf(source)) {
      left_out.Add(source);
    } else if (!refused.empty() && refused[i]) {
      // Another folder has its output name: the input's own is told.
      plan.actions.push_back(Refusal(Reason::kNameTaken, i, step, Notice::kFailedToCreate,
                                     JoinPath(roots.in, source)));
      left_out.Add(source);
    } else if (const long found = out_index.IndexOf(folder); found >= 0) {
      // The same folder to the file system, in other letters (Windows: a
      // folder renamed in case in the collection): it takes the input's
      // name, so that the stems below it, compared exactly, match from now
      // on and the mirror settles.
      const std::string_view listed = output.Path(static_cast<std::size_t>(found));
      const std::string now = renamed.Now(listed);
      if (now != folder) {
        Action a = MakeAction(ActionKind::kRename, Reason::kNameDiffers, i, step);
        a.path = std::string(listed);
        a.target = std::string(folder);
        plan.actions.push_back(std::move(a));
        renamed.Add(listed, std::string(folder));
      }
    } else if (links.Covers(folder)) {
      // Below a link that stays: told of at the link.
    } else if (file_in_the_way(folder)) {
      Action a = Refusal(Reason::kItemInTheWay, i, step, Notice::kFailedToCreate,
                         JoinPath(roots.out, folder));
      a.path = std::string(folder);
      plan.actions.push_back(std::move(a));
      left_out.Add(source);
    } else {
      Action a = MakeAction(ActionKind::kCreate, Reason::kMissing, i, step);
      a.path = std::string(folder);
      plan.actions.push_back(std::move(a));
    }
  }
  return plan;
}

StagePlan PlanDeleteFiles(const EntryList& output, const TrackIndex& tracks,
                          const ExtraIndex* extras, const TreeFacts& facts) {
  StagePlan plan;
  plan.stage = 4;
  if (!facts.input_complete) {
    plan.nothing_removed = true;
    return plan;
  }
  plan.walked = output.Count();
  for (std::size_t i = 0; i < output.Count(); ++i) {
    // What the scan could not tell is never taken for a file to delete.
    if (output.IsFolder(i) || output.Kind(i) == EntryKind::kUnknown || tracks.KeepsOutput(i) ||
        (extras != nullptr && extras->KeepsOutput(i))) {
      continue;
    }
    Action a = MakeAction(ActionKind::kDelete, Reason::kNoSource, i, i + 1);
    a.path = std::string(output[i]);
    plan.actions.push_back(std::move(a));
  }
  return plan;
}

StagePlan PlanAddFiles(const EntryList& input, const EntryList& named,
                       const std::vector<bool>& refused, const EntryList& output,
                       const SubtreeSet& links, const TrackIndex& tracks, const ExtraIndex* extras,
                       const AddOptions& options, const Roots& roots,
                       const FolderIndex& out_folders) {
  StagePlan plan;
  plan.stage = 5;
  plan.walked = input.Count();
  const std::vector<bool> left_out = BelowRefused(input, refused);
  // By the times the scans learnt; a time that could not be learnt tells
  // of no change.
  // A converted track's MP3 was stamped with its source's time: a time that
  // differs either way is a change, which the converter decides by the
  // MP3's identity. A copy counts as changed when its source is newer.
  const auto changed = [&](std::size_t i, std::optional<std::size_t> made, bool converted) {
    if (!made) return false;
    const std::optional<FileStat> source = input.Stat(i);
    const std::optional<FileStat> copy = output.Stat(*made);
    if (!source || !copy) return false;
    return converted ? TimesDiffer(source->modified, copy->modified, options.times)
                     : SourceIsNewer(source->modified, copy->modified, options.times);
  };
  // A track whose output path goes through a kept link is not ours to
  // write; one whose folder the output lacks (refused, or not made) has
  // been told of; one of unknown kind is not known to be a track.
  const auto has_folder = [&](std::string_view path) {
    const std::string_view folder = ParentFolder(path);
    return folder.empty() || out_folders.IndexOf(folder) >= 0;
  };
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown) continue;
    const std::string_view entry = named.Path(i);
    if ((!left_out.empty() && left_out[i]) || links.Covers(entry) || !has_folder(entry)) continue;
    const std::size_t step = i + 1;
    if (!refused.empty() && refused[i]) {
      // Another entry of its folder has its output name.
      plan.actions.push_back(Refusal(Reason::kNameTaken, i, step, Notice::kFailedToCreate,
                                     JoinPath(roots.in, input.Path(i))));
      continue;
    }
    const ExtraKind extra = extras != nullptr ? extras->KindOf(i) : ExtraKind::kNone;
    if (extra != ExtraKind::kNone) {
      const std::optional<std::size_t> copy = extras->Counterpart(i);
      const ActionKind kind =
          extra == ExtraKind::kArt ? ActionKind::kCopyArt : ActionKind::kWritePlaylist;
      Action a = MakeAction(kind, Reason::kMissing, i, step);
      a.path = std::string(entry);
      if (copy) {
        a.update = true;
        if (changed(i, copy, false)) {
          a.reason = Reason::kSourceChanged;
        } else if (extra == ExtraKind::kPlaylist && options.playlists) {
          // What it names may have changed even where it did not.
          a.reason = Reason::kMayHaveChanged;
        } else {
          continue;
        }
      }
      plan.actions.push_back(std::move(a));
      continue;
    }
    const std::string_view ext = ExtensionOf(entry);
    const std::optional<TrackKind> converted = ConvertedKind(ext, options.kinds);
    const bool copied = IsOutputTrackExtension(ext);
    // Where the output keeps no times, a converted track's content tells.
    const bool by_content = options.update && options.by_content && converted.has_value() &&
                            tracks.Counterpart(i).has_value();
    const bool again = options.transfer_again != nullptr && (copied || converted) &&
                       tracks.Counterpart(i) && options.transfer_again->contains(input.Path(i));
    if (tracks.HasCounterpart(i)) {
      const bool stamped = converted.has_value() && input.Kind(i) != EntryKind::kSpecial;
      const bool due = options.update && (copied || converted) &&
                       (by_content || changed(i, tracks.Counterpart(i), stamped));
      if (!again && !due) continue;
    } else if (!copied && !converted) {
      plan.actions.push_back(MakeAction(ActionKind::kSkip, Reason::kNotATrack, i, step));
      continue;
    }
    Action a =
        MakeAction(copied ? ActionKind::kCopy : ActionKind::kConvert, Reason::kMissing, i, step);
    if (tracks.HasCounterpart(i)) {
      a.reason = again ? Reason::kFoundBad : Reason::kSourceChanged;
      a.update = true;
      a.by_content = by_content && !again;
      a.in_full = again;
    }
    a.track = converted;
    a.path = copied ? std::string(entry) : ConvertedEntry(entry);
    plan.actions.push_back(std::move(a));
  }
  return plan;
}

std::vector<PlannedConversion> Conversions(const StagePlan& plan, const EntryList& input,
                                           const Roots& roots) {
  std::vector<PlannedConversion> conversions;
  for (const Action& a : plan.actions) {
    if (a.kind != ActionKind::kConvert || input.Kind(a.entry) == EntryKind::kSpecial) continue;
    conversions.push_back({*a.track, JoinPath(roots.in, input.Path(a.entry)),
                           JoinPath(roots.out, a.path),
                           a.update ? input.Stat(a.entry) : std::nullopt, a.by_content, a.in_full});
  }
  return conversions;
}

std::string OutputEntryOf(const Action& action, const EntryList& named) {
  if (action.kind == ActionKind::kConvert) return ConvertedEntry(named.Path(action.entry));
  return std::string(named.Path(action.entry));
}

}  // namespace korvane
