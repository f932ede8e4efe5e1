// The command line's run once its arguments are read: the options, the exit
// statuses, and the one call that wires the engine to the console, shared by
// korvane-sync's main and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "convert/track_check.h"
#include "convert/track_kinds.h"
#include "engine/entry_list.h"
#include "platform/program_places.h"

namespace korvane::cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kHardError = 3;
inline constexpr int kInterrupted = 130;

struct SyncOptions {
  std::string input;   // a folder root once the arguments are read
  std::string output;  // a folder root once the arguments are read
  std::string log;     // absolute once the arguments are read
  std::size_t jobs = 1;
  // LAME's level for every converted track (0 to 9); unset: each kind's own.
  std::optional<int> quality = std::nullopt;
  // --jobs as given, 0 without it: the scans read folders with no more
  // threads than that (else RunOptions::scan_threads' default).
  std::size_t jobs_given = 0;
  bool dry_run = false;
  bool yes = false;
  bool update = false;     // RunOptions::update
  bool wait = false;       // for another run that holds the output folder, else refused
  bool art = false;        // RunOptions::art
  bool playlists = false;  // RunOptions::playlists
  bool fat_names = false;  // RunOptions::fat_names
  // --verify: after the run, each output track is checked against its
  // source (VerifyMirror, app/mirror_verify.h) this deep.
  std::optional<CheckDepth> verify;
  // Every kind of the table of track kinds (RunOptions::kinds), not only
  // the window's.
  bool all_formats = false;
};

// One run with the program's tools and files where `places` says: log lines
// on `out`, messages and the progress line on `err` (redrawn when
// `err_is_terminal`). Returns the exit status the run's events give: kDone,
// kSomeFailed when an item failed, kUsage for a refused or cancelled run,
// kHardError when it ended on an error or another run holds the output
// folder (unless `o.wait`, which waits for that run to end), kInterrupted.
// A run without `o.fat_names` that met a name the output refused ("Failed
// to create: "), over an output on a FAT or exFAT file system, ends with the
// hint kFatNamesHint on `err`. Files of the input whose extension is a
// track's in capitals (".FLAC"), which are no tracks, are told of once on
// `err`: "Not tracks (extension in capitals): 3 files, such as <path>". A
// run without `o.all_formats` whose input holds files of the kinds it left
// out (TrackKinds::All beyond the window's) says so once on `err`, after
// the run (OtherFormatsNotice).
//
// With `o.verify`, a run that completed checks the mirror's tracks, `o.jobs`
// at a time, and logs "Damaged: <output> (<cause>)" or "Stale: <output>"
// for each track so found, and then the summary line (kVerifiedLine). With
// `o.update` (and no `o.dry_run`) those tracks are transferred again in a
// second run (RunOptions::transfer_again) and checked again, and each one
// that is still damaged or stale is logged again. The status is
// kSomeFailed while any is left damaged or stale. Never throws.
//
// "Not converted (other formats): <n> files, such as <path>; --formats all
// converts them", for the files of `input` (the run's relative input list,
// below the folder root `root`) whose extension is a row of the table of
// track kinds that `kinds` lacks, naming the first of them in the list's
// order ("1 file" for one). Empty when there is none.
std::string OtherFormatsNotice(const EntryList& input, const std::string& root, TrackKinds kinds);

int RunSync(const SyncOptions& o, const ProgramPlaces& places, std::FILE* out, std::FILE* err,
            bool err_is_terminal);

}  // namespace korvane::cli
