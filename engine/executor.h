// The run's hands: carries out one stage's plan in its order, with every
// caption, progress step, pump and box the stage shows, tells each outcome
// as the run's events, and hands back what the stage changed in the output
// tree (engine/output_tree.h brings the output list up to date from it). A
// dry run's executor touches nothing: it tells each action as the outcome a
// real run would most likely have, so the dry run's log is the plan.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/entry_list.h"
#include "engine/output_tree.h"
#include "engine/plan.h"
#include "engine/planner.h"
#include "engine/playlist.h"
#include "engine/run_display.h"
#include "engine/run_events.h"
#include "engine/track_converter.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"

namespace korvane {

struct ExecutorServices {
  FileSystem& fs;
  RunDisplay& display;
  TrackConverter& converter;
  // Playlists are read and written with these; needed for a plan that
  // writes playlists.
  FileBytes* files = nullptr;
  // Every event, in order (the run log first, then the observer).
  std::function<void(const RunEvent&)> report;
  bool dry_run = false;
};

class Executor {
 public:
  Executor(ExecutorServices services, Roots roots);

  // A message with OK, then its event.
  void Tell(Notice notice, const std::string& path, const std::string& detail = {});

  struct Removal {
    std::vector<std::size_t> removed;  // output entries gone with all below them
    bool rescan = false;  // a removal left part of its folder: only a new scan knows what
  };
  // Stage 2. Each removal is MyRemoveDir's, whose boxes tell what stays.
  Removal RemoveFolders(const StagePlan& plan);

  struct Creation {
    FolderRenames renamed;            // the output folders renamed, by their listed names
    std::vector<AddedEntry> created;  // in input order
    bool rename_failed = false;       // some folder kept a name other than its input's
  };
  // Stage 3. A folder that cannot be created (its name refused, a file in
  // its way, access denied) gets "Failed to create: <output path>" with the
  // cause, and nothing below it is attempted; the run goes on. Throws the
  // IoError of a creation whose parent is gone (the output root vanished:
  // nothing more can be written).
  Creation CreateFolders(const StagePlan& plan);

  // Stage 4: the output entries deleted (by index, `output_count` of them).
  std::vector<bool> DeleteFiles(const StagePlan& plan, std::size_t output_count);

  // Stage 5 over `input` with the output names `named`; `lookup` names the
  // tracks for playlists (null without them). The files it put into the
  // output, in input order. Throws ToolStartError after its "Impossible: "
  // event when a tool cannot start.
  std::vector<AddedEntry> AddFiles(const StagePlan& plan, const EntryList& input,
                                   const EntryList& named, const TrackLookup* lookup);

 private:
  enum class Transfer { kDone, kUpdated, kNotDone, kOutputFull };
  Transfer Run(const Action& a, const EntryList& input, const std::string& source,
               const std::string& target);
  Transfer Copied(FileOutcome outcome, const std::string& source, const std::string& target,
                  bool update);
  Transfer Converted(const Action& a, const EntryList& input, const std::string& source,
                     const std::string& target);
  // The playlist's bytes for the mirror; nullopt when it cannot be read.
  std::optional<std::string> PlaylistBytes(const Action& a, const EntryList& input,
                                           const std::string& source,
                                           const TrackLookup& lookup) const;

  ExecutorServices s_;
  Roots roots_;
};

}  // namespace korvane
