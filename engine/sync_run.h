// The synchronisation run: makes the output tree follow the input tree in
// five stages, shows its progress through RunDisplay and tells what it does
// as events, from which the run log is written.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/entries.h"
#include "engine/entry_list.h"
#include "engine/executor.h"
#include "engine/extra_files.h"
#include "engine/matching.h"
#include "engine/output_names.h"
#include "engine/playlist.h"
#include "engine/run_display.h"
#include "engine/run_events.h"
#include "engine/track_converter.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"
#include "platform/name_rule.h"
#include "platform/shell.h"
#include "platform/text_file.h"

namespace korvane {

struct RunResult {
  RunOutcome outcome = RunOutcome::kCompleted;
  // For kRootsRejected and kOutputLocked: the error message for the user;
  // for kCancelled, the question declined, or empty for the question about
  // an empty input.
  std::string message;
};

// What a run does beyond the window's rules, which the window never asks.
struct RunOptions {
  // Stage 5 also brings up to date each input track whose source is newer
  // (SourceIsNewer, platform/file_time.h) than its natural counterpart
  // (TrackIndex::Counterpart), by the times the scans learnt: a copied track
  // is copied again; a converted one is converted again, or has only its
  // tags rewritten when its audio is the MP3's (TrackConverter::Convert).
  // A track whose counterpart is another one (Song.wma for Song.mp3), or
  // whose times could not be learnt, is left alone.
  //
  // An output that does not keep the times given to its files
  // (OutputKeepsTimes, engine/output_times.h, asked at stage 5's start) is
  // told once, "Times cannot be kept on this output: --update compares by
  // content" and its log line, and its converted tracks are then compared
  // by content alone for that run: each one's identity against its MP3's
  // (PlannedConversion::by_content), whatever the times. A converted MP3
  // that has not taken its source's time is told of the same way, once per
  // run.
  bool update = false;
  // Stage 5 also copies each file of the input that is folder art
  // (IsFolderArt, engine/folder_art.h) to the same relative path, keeping
  // its time (FileSystem::CopyFile), and copies it again when the source is
  // newer than its copy (SourceIsNewer, by the scans' times). Stage 4 keeps
  // an output file while the input holds the art it is the copy of.
  bool art = false;
  // Likewise each ".m3u" and ".m3u8" file of the input, written with its
  // entries rewritten for the mirror (TransferPlaylist, engine/playlist.h):
  // an entry that names an input track names that track's output file.
  // Needs RunServices::files.
  bool playlists = false;
  // Every output name is the input name mapped by FatName
  // (engine/fat_names.h), for folders and files alike, in every stage: the
  // folders kept and created, the files kept, the files written and the
  // log's output paths. Of the entries of one folder that would get one
  // output name (OutputNames, engine/output_names.h) the first by bytes
  // keeps it on every run; each other one gets the message "Failed to
  // create: <input path>" and its log line, once per run, and nothing
  // below a folder so refused is attempted.
  bool fat_names = false;
  // The kinds of track the run takes (convert/track_kinds.h); the others
  // are files like any other. The window's kinds unless told otherwise.
  TrackKinds kinds = TrackKinds::Window();
  // Nothing is changed on the disk and no tool is started: each stage's
  // plan is told as the events a real run would most likely tell
  // (Executor), the run log included. What only an attempt can show (a
  // full disk, a file the system refuses to delete) is not foreseen; what
  // the scans show (a file where a folder goes) is.
  bool dry_run = false;
  // Stage 5 also transfers again each input track named here (its path
  // relative to the input root, as the input list holds it) whose natural
  // counterpart stands, by the rules of an update but in full, whatever the
  // times: copied again, or converted again and never only re-tagged (its
  // output was found damaged, or made from other audio). The old output
  // stays until its replacement is whole.
  std::set<std::string, std::less<>> transfer_again = {};
  // The threads that read the folders of the scans (ScanTrees,
  // engine/tree_scan.h); 1 reads them on the run's own thread.
  std::size_t scan_threads = kDefaultScanThreads;
};

// Services a run uses. The references must outlive the Synchronizer.
struct RunServices {
  FileSystem& fs;
  RunDisplay& display;
  TrackConverter& converter;
  Shell& shell;
  std::string log_folder;  // where logfile.txt goes; ends in the path separator
  // Told every event of a run after the run log has been, from the run's
  // first line to its end (kEnded, for every way a run returns); may be
  // null. An exception it throws ends the run as a failed log line would.
  RunObserver* observer = nullptr;
  RunOptions options = {};
  // The whole-file services that playlists are read and written with; must
  // be set for a run with RunOptions::playlists, is not used otherwise.
  FileBytes* files = nullptr;
};

class Synchronizer {
 public:
  explicit Synchronizer(RunServices services);
  ~Synchronizer();
  Synchronizer(const Synchronizer&) = delete;
  Synchronizer& operator=(const Synchronizer&) = delete;

  // One whole run over two folder roots (absolute, ending in the separator),
  // read once here. Refuses, changing nothing, when a run is going already,
  // when the input root is not a readable folder, when the output root is not
  // an existing folder (it is never created), when either root cannot be
  // identified, or when the roots are the same folder or one holds the other,
  // however they are written (compared by identity, so a bind mount or a link
  // of the same folder is the same folder). Throws IoError when the run log
  // cannot be created or written, or when a folder cannot be created because
  // the output itself is gone (its root vanished: code 3), and
  // ToolStartError when a tool cannot be started (after its "Impossible: "
  // line); the run ends where it stands, keeping what it did, and the run
  // log is closed on every way out.
  //
  // A folder that cannot be created for any other reason (access denied, a
  // full disk, a file of that name in its way) gets the message "Failed to
  // create: <output path> (<cause>)" and its log line; nothing below it is
  // attempted, and the run goes on. A file standing where a folder goes is
  // then deleted by stage 4, as a file without a source, and the next run
  // creates the folder. An output folder that is an input folder in other
  // letters (Windows) takes the input's name ("Renaming: <old> to <new>");
  // when it cannot, "Failed to rename: <old> to <new>" (output paths) is
  // told, and what lies in it is matched under the name it keeps.
  //
  // The run holds the lock of the output tree (FileSystem::LockFolder: the
  // output root, and the folders above it shared) from its start to its
  // end, so that no other run, in this program or another, over the same
  // folder, one below it or one above it, deletes its temporary files as
  // files without a source, removes its output or writes into the same
  // names. When another run holds it, the result is kOutputLocked with the
  // message "Another run is using the output folder: <folder of the other
  // run>", before anything else is read or written. A file system that
  // keeps no such locks lets the run go on without one, once the message
  // "The output folder cannot be locked: another run there would not be
  // noticed" and its log line (no failure) have come first.
  //
  // When the output has no room left for a track (a full stick), that
  // track's failure line comes, then the message "Output folder full:
  // <output root>" and its log line, once; stage 5 transfers nothing more,
  // and the run completes with its final question.
  //
  // A folder or file whose name the output's file system cannot hold (a
  // FAT drive and "Live: 1999") is no such failure: it gets the message
  // "Failed to create: <output path>" and then the same log line, and the
  // run goes on. Nothing below a folder so refused is attempted: neither
  // its sub-folders nor its tracks get a box or a line of their own, so a
  // refused album with CD1 and CD2 inside gives one message. For a track
  // whose MP3 name is refused that is the only message, tags or not.
  //
  // A track converted whose tags could not be copied keeps its MP3: its
  // transfer line is logged, then the message "Tags not copied: <input
  // path>" and the same log line; it is not converted again next run.
  //
  // What the run cannot see it never takes for gone:
  // - Each folder of either tree that exists but cannot be listed, or holds
  //   an entry whose kind cannot be learnt, gets the message "Failed to
  //   read: <folder>" and then the same log line, once per folder and run.
  //   An entry of unknown kind is never a folder to create, a track to
  //   transfer or a file to delete.
  // - With any input folder unread, stages 2 and 4 remove and delete
  //   nothing: each logs its caption and "Nothing removed: the input folder
  //   could not be read completely."; stages 3 and 5 go on, and the run
  //   completes. The question about an empty input is then not asked.
  // - An output folder that cannot be read is not removed by stage 2, and
  //   neither is any folder that holds it; stage 4 deletes nothing below it,
  //   as none of its entries is known. Stages 3 and 5 treat it as any other
  //   folder: a folder that cannot be created in it ends the run, a track
  //   that cannot be written there gets its failure line.
  // - A link in the output tree is never followed. A link standing for a
  //   folder (to a folder, or dangling) that has no input counterpart is
  //   removed by stage 2 as a link, its target untouched. One that has a
  //   counterpart stays with everything behind it, and is a failure on
  //   every run until the user removes it: stage 3 shows the message
  //   "Failed to create: <output path> (a link of that name is in the
  //   way)", logs the same line and creates nothing below it, stage 4 sees
  //   nothing below it, and stage 5 transfers no track whose output path
  //   goes through it.
  // - A link in the input tree that leads to the output root, into the
  //   output tree or to a folder that holds it is not followed: the message
  //   "Skipped link: <input path>" and its log line, and nothing below it is
  //   transferred. A folder of one tree that is the other root itself (the
  //   same folder mounted twice) refuses the run there, before stage 2.
  // - A link that the system can only delete together with what it points
  //   to (a Unix link under Wine, DeleteOutcome::kSkippedLink) is left as it
  //   is: where stage 4 would delete it, its "Deleting: " line is followed
  //   by the message "Skipped link: <output path>" and the same log line;
  //   where stage 2 would, the folder removal tells of it the same way.
  //
  // The output tree is read once, in stage 1. What the stages remove,
  // create, delete and transfer is brought into the output list as they go,
  // so its rows and counts are those a new scan would show; only when a
  // removal left part of a folder behind is the output scanned again.
  RunResult Run(const std::string& input_root, const std::string& output_root);

  bool running() const { return running_; }

  // The run's entry lists as the last run left them: the input tree as
  // stage 1 found it, the output tree as the run left it, both relative.
  const EntryList& InputStrings() const { return *InputStrings_; }
  const EntryList& OutputStrings() const { return *OutputStrings_; }

  static constexpr const char* kLogName = "logfile.txt";

 private:
  struct Trees;
  struct Stages;

  // The text of the error message when the roots cannot be synchronised;
  // empty when they can. Fills the roots' lineages for the scans.
  std::string Refusal(const std::string& in, const std::string& out);
  // The stages, in the order a run takes them.
  RunOutcome DoRun(const std::string& in, const std::string& out);
  void SetUp();
  // Stage 1: both trees with their rows, counts and messages; false when a
  // folder of one tree is the other root.
  bool AnalyzeTrees(const std::string& in, const std::string& out, Trees& trees);
  bool ConfirmEmptyInput(const Trees& trees);
  // Where the output root holds no mirror marker (kMirrorMarker) and a run
  // would delete files that a mirror never holds (ForeignFilesOf), asks
  // whether to go on; false when the user declined.
  bool ConfirmForeignFiles(const std::string& out, const Trees& trees);
  // Leaves the marker in the output root of a completed run.
  void MarkMirror(const std::string& out);
  // Stages 2 to 5, each planned (engine/planner.h), then carried out
  // (engine/executor.h), the output list brought up to date from what it
  // did; and the completion.
  void RemoveFolders(Trees& trees, Stages& stages);
  void CreateFolders(const Trees& trees, Stages& stages);
  void DeleteFiles(const Trees& trees, Stages& stages);
  void AddFiles(const Trees& trees, Stages& stages);
  void Complete(const Stages& stages);
  // The output list and its rows after stage 2: without what was removed,
  // or scanned again where a removal left part of a folder behind.
  void ShowOutputAfterRemoval(const std::string& out, Trees& trees,
                              const Executor::Removal& removal);
  // The output folders that `report` could not read, into `trees`.
  static void AddUnread(const std::string& out, const ScanReport& report, Trees& trees);

  // The scans learn every file's size and time: an update and the extras
  // compare them.
  bool ScansLearnTimes() const;

  // The progress positions a stage shows after a scan and after its rows.
  struct ScanProgress {
    int scanned;
    int shown;
  };
  // Scans one tree and shows it: rows, counts, then the scan's messages not
  // yet told in this run. Pumps between the steps; `progress` moves the bar
  // where the stage has positions for it.
  ScanReport ScanAndShow(Side side, const std::string& root, const std::shared_ptr<EntryList>& list,
                         const ScanOptions& options, std::optional<ScanProgress> progress);
  // Shows a tree scanned already, as ScanAndShow does.
  void ShowScan(Side side, const std::shared_ptr<EntryList>& list, const ScanReport& report,
                std::optional<ScanProgress> progress);
  void ShowTree(Side side, const std::shared_ptr<EntryList>& list);

  // A message with OK, and the event for the log and the observer.
  void Tell(Notice notice, const std::string& path);
  void Report(const RunEvent& event);
  void CloseLog();

  RunServices s_;
  bool running_ = false;
  bool unlocked_ = false;                     // this run goes on without the lock of its output
  std::shared_ptr<EntryList> InputStrings_;   // NOLINT(readability-identifier-naming)
  std::shared_ptr<EntryList> OutputStrings_;  // NOLINT(readability-identifier-naming)
  std::unique_ptr<TextWriter> LogFile_;       // NOLINT(readability-identifier-naming)

  // How the output's file system compares names, learnt once per run.
  NameRule out_rule_;
  // The names at the output's root that are no part of its tree.
  RootNames out_root_names_ = RootNames::kNotSystems;
  // The roots' identities and those of the folders above them.
  std::vector<FileIdentity> in_lineage_;
  std::vector<FileIdentity> out_lineage_;
  // The output root holds the mirror marker.
  bool marked_ = false;
  // The question that the user declined in this run, for RunResult.
  std::string refused_question_;
  // The folders and links told of in this run, each told of once.
  std::vector<std::pair<Notice, std::string>> told_;
};

}  // namespace korvane
