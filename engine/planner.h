// The decisions of a run: for each stage, a pure function from what the
// scans learnt (the two entry lists with their kinds and stats), the output
// names, the options and what earlier stages did to the output list, to the
// stage's plan. Nothing here touches a file system or the window, so every
// decision can be tested on plain lists.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_list.h"
#include "engine/extra_files.h"
#include "engine/matching.h"
#include "engine/plan.h"
#include "engine/system_folders.h"
#include "platform/file_time.h"
#include "platform/name_rule.h"

namespace korvane {

// What stage 1 learnt of the two trees besides their lists.
struct TreeFacts {
  // Every input folder was read: only then may anything be removed.
  bool input_complete = true;
  // The output folders that could not be read, relative.
  SubtreeSet unread_out;
};

// The two roots a plan's notices name (absolute, ending in the separator).
struct Roots {
  std::string in;
  std::string out;
};

// The files of `output` that a mirror never holds and a run would delete:
// neither tracks (a track extension in any case), nor folder art, nor
// playlists, nor the run's own (the marker, its temporary files), and whose
// kind the scan learnt; in list order, the first one's path kept. None
// where the input was read in part (nothing is removed then). The run asks
// only where the marker does not stand (a mirror's files are the run's).
struct ForeignFiles {
  std::size_t count = 0;
  std::string first;  // relative
};
ForeignFiles ForeignFilesOf(const EntryList& output, const TreeFacts& facts);

// Folder lookups in the output follow `rule`, the output's way of comparing
// names (NameRuleOf); the default is the platform's.
//
// Stage 2: each output folder, in list order, that no input folder's output
// name (`named`, index for index with the input list) names, and that holds
// no folder the scan could not read: kRemove. Walks every output folder
// entry; a folder below one removed already is planned again, as its
// removal then finds nothing left.
StagePlan PlanRemoveFolders(const EntryList& output, const EntryList& named, const TreeFacts& facts,
                            const NameRule& rule = {});

// Stage 3, for each input folder in list order, against `output` (the list
// after stage 2; `links` its folder links):
// - an output link standing where the folder goes: kRefuse ("Failed to
//   create: " with the output path), nothing below it attempted;
// - below a folder refused: nothing;
// - `refused` (another entry of its folder has its output name): kRefuse
//   with the input path;
// - an output folder that is the same folder by the platform's file-name
//   rule, named otherwise: kRename to the input's name (the parents'
//   renames planned before it taken into account);
// - an output file standing where it goes: kRefuse with the output path;
//   stage 4 then deletes the file, as one without a source, and the next
//   run creates the folder;
// - no such folder: kCreate.
StagePlan PlanCreateFolders(const EntryList& input, const EntryList& named,
                            const std::vector<bool>& refused, const EntryList& output,
                            const SubtreeSet& links, const Roots& roots, const NameRule& rule = {});

// Stage 4: each output file entry, in list order, that neither a track
// (`tracks`) nor an extra (`extras`, null for none) stands for, and whose
// kind the scan learnt, but the marker at the output root: kDelete.
StagePlan PlanDeleteFiles(const EntryList& output, const TrackIndex& tracks,
                          const ExtraIndex* extras, const TreeFacts& facts);

// What stage 5 needs besides the lists.
struct AddOptions {
  // Tracks and extras whose source changed (SourceIsNewer, by the scans'
  // stats) are transferred again over their output.
  bool update = false;
  // A playlist whose copy stands is written again when the bytes it would
  // get differ from the copy's (the executor compares).
  bool playlists = false;
  // With `update`, on an output that keeps no times: every converted track
  // with its counterpart is planned as an update compared by content
  // (PlannedConversion::by_content), whatever the times.
  bool by_content = false;
  // How the output keeps times: local ones (FAT, exFAT) move by an hour
  // with summer time, which is then no change.
  OutputTimes times = OutputTimes::kUtc;
  // Tracks (input entries, relative) transferred again over their natural
  // counterpart whatever the times, in full (RunOptions::transfer_again);
  // null for none.
  const std::set<std::string, std::less<>>* transfer_again = nullptr;
  // The kinds of track the run takes (RunOptions::kinds).
  TrackKinds kinds = TrackKinds::Window();
};

// Stage 5: for each input file entry in list order whose output folder
// stands in `output` (the list after stage 3) and is no link, and whose kind
// the scan learnt:
// - `refused`: kRefuse with the input path;
// - an extra without its copy, or whose source is newer than its copy:
//   kCopyArt or kWritePlaylist; a playlist with its copy: kWritePlaylist
//   for the executor to compare;
// - a track without a counterpart: kCopy (".mp3", ".wma") or kConvert;
//   with `update`, one whose source changed (a copied track's source newer
//   than its copy; a converted track's time other than its MP3's either
//   way, since the MP3 was stamped with its source's time, for the
//   converter to decide by the MP3's identity): the same, with `update`
//   set; one named in `transfer_again` whose natural counterpart
//   stands: the same, with `update` and `in_full` set;
// - any other file without a counterpart: kSkip (shown, nothing done).
// `named` holds the output names, index for index with `input`;
// `output_folders` is the folder index over `output` (under the output's
// rule), which a run builds once for stage 5 and its playlists.
StagePlan PlanAddFiles(const EntryList& input, const EntryList& named,
                       const std::vector<bool>& refused, const EntryList& output,
                       const SubtreeSet& links, const TrackIndex& tracks, const ExtraIndex* extras,
                       const AddOptions& options, const Roots& roots,
                       const FolderIndex& output_folders);

// By input entry, true for each entry that lies below a folder `refused`
// (OutputNames::refused): what is in such a folder gets no output, whatever
// its own output name. Empty when `refused` is.
std::vector<bool> BelowRefused(const EntryList& input, const std::vector<bool>& refused);

// The conversions of a stage 5 plan, in its order, as the converter is told
// them ahead of the calls (TrackConverter::Plan): every kConvert of a
// regular file. `stats` gives each input entry's stat as the scan learnt it.
std::vector<PlannedConversion> Conversions(const StagePlan& plan, const EntryList& input,
                                           const Roots& roots);

// The relative output entry a stage 5 action writes: the output name of
// its input entry, with ".mp3" for a converted track.
std::string OutputEntryOf(const Action& action, const EntryList& named);

}  // namespace korvane
