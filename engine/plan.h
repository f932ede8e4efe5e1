// What a run is going to do, stage by stage, before it does any of it: the
// typed actions that the planner decides from what the scans learnt and the
// executor then carries out, each with the reason it was decided for. A dry
// run tells the plan as a real run would tell its outcomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"
#include "engine/track_converter.h"

namespace korvane {

enum class ActionKind : std::uint8_t {
  kRemove,         // stage 2: an output folder with everything it holds
  kRename,         // stage 3: an output folder takes its input folder's name
  kCreate,         // stage 3: a folder the output lacks
  kDelete,         // stage 4: an output file that nothing stands for
  kCopy,           // stage 5: a track copied as it is (MP3, WMA)
  kConvert,        // stage 5: a track converted to MP3
  kCopyArt,        // stage 5: a folder's art copied, its time kept
  kWritePlaylist,  // stage 5: a playlist written for the mirror
  kRefuse,         // a folder or file that gets no output: its notice is told
  kSkip,           // stage 5: an input file that is no track (shown, nothing done)
};

enum class Reason : std::uint8_t {
  kNoInputFolder,   // remove: no input folder has its output name
  kNameDiffers,     // rename: the output's folder is the input's in other letters
  kMissing,         // create, copy, convert, art, playlist: not in the output yet
  kNoSource,        // delete: no input track or extra stands for it
  kSourceChanged,   // copy, convert, art: the source changed since its output was made
  kMayHaveChanged,  // playlist: written again when its bytes would differ
  kNameTaken,       // refuse: another input entry of its folder has the output name
  kItemInTheWay,    // refuse: a file of the output stands where the folder goes
  kLinkInTheWay,    // refuse: a link of the output stands where the folder goes
  kNotATrack,       // skip
};

struct Action {
  ActionKind kind{};
  Reason reason{};
  // The entry of the list the stage walks: the output list in stages 2 and
  // 4, the input list in stages 3 and 5.
  std::size_t entry = 0;
  // The progress position that the action's step leaves (1 for the first
  // entry the stage walks).
  std::size_t step = 0;
  // The output path it acts on, relative: the folder removed, created or
  // renamed (its name as the output has it now), the file deleted or
  // written. Empty for kSkip, and for kRefuse of an input entry.
  std::string path;
  // kRename: the folder's new name, relative.
  std::string target;
  // kRemove: the folder is a link (or a dangling one), removed as a link.
  bool link = false;
  // kCopy, kConvert, kCopyArt, kWritePlaylist: an output stands there
  // already and is replaced only by a whole new one.
  bool update = false;
  // kConvert: which kind of track.
  std::optional<TrackKind> track;
  // kRefuse: what is told, and the absolute path it names.
  Notice notice{};
  std::string told;
};

// One stage's plan: its actions in the order the stage takes its entries.
struct StagePlan {
  int stage = 0;
  // The entries the stage walks: the progress maximum, set only when not 0.
  std::size_t walked = 0;
  // Stages 2 and 4 when the input was read only in part: nothing is removed
  // or deleted, and the stage says so.
  bool nothing_removed = false;
  std::vector<Action> actions;
};

}  // namespace korvane
