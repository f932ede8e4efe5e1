// The synchronisation run: makes the output tree follow the input tree in
// five stages, shows its progress through RunDisplay and writes the run log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/entries.h"
#include "engine/entry_list.h"
#include "engine/run_display.h"
#include "engine/track_converter.h"
#include "platform/file_system.h"
#include "platform/shell.h"
#include "platform/text_file.h"

namespace korvane {

enum class RunOutcome {
  kCompleted,     // every stage ran and the final question was asked
  kCancelled,     // the user declined to empty the output for an empty input
  kRefused,       // a run is going already; nothing was done
  kRootsRejected  // the roots cannot be synchronised; see RunResult::message
};

struct RunResult {
  RunOutcome outcome = RunOutcome::kCompleted;
  // For kRootsRejected: the error message for the user.
  std::string message;
};

class UncreatedFolders;

// Services a run uses. The references must outlive the Synchronizer.
struct RunServices {
  FileSystem& fs;
  RunDisplay& display;
  TrackConverter& converter;
  Shell& shell;
  std::string program_folder;  // ends in the path separator
};

class Synchronizer {
 public:
  explicit Synchronizer(RunServices services);

  // One whole run over two folder roots (absolute, ending in the separator),
  // read once here. Refuses, changing nothing, when a run is going already,
  // when the input root is not a readable folder, when the output root is not
  // an existing folder (it is never created), or when the roots are the same
  // folder or one holds the other. Throws IoError when the run log or a
  // folder cannot be created or written, and the tool-start error when a
  // tool cannot be started; the run ends where it stands, keeping what it
  // did, and the run log is closed on every way out.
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
  // - Each folder of either tree that exists but cannot be listed gets the
  //   message "Failed to read: <folder>" and then the same log line, once
  //   per folder and run (after the log is closed, the message alone).
  // - With any input folder unread, stages 2 and 4 remove and delete
  //   nothing: each logs its caption and "Nothing removed: the input folder
  //   could not be read completely."; stages 3 and 5 go on, and the run
  //   completes. The question about an empty input is then not asked.
  // - An output folder that cannot be listed is not removed by stage 2, and
  //   neither is any folder that holds it; stage 4 deletes nothing below it,
  //   as none of its entries is known. Stages 3 and 5 treat it as any other
  //   folder: a folder that cannot be created in it ends the run, a track
  //   that cannot be written there gets its failure line.
  // - A link in the output tree is never followed. A link standing for a
  //   folder (to a folder, or dangling) that has no input counterpart is
  //   removed by stage 2 as a link, its target untouched. One that has a
  //   counterpart stays with everything behind it: stage 3 shows the
  //   message "Skipped link: <output path>", logs the same line and creates
  //   nothing below it, stage 4 sees nothing below it, and stage 5 transfers
  //   no track whose output path goes through it.
  // - A link that the system can only delete together with what it points
  //   to (a Unix link under Wine, DeleteOutcome::kSkippedLink) is left as it
  //   is: where stage 4 would delete it, its "Deleting: " line is followed
  //   by the message "Skipped link: <output path>" and the same log line;
  //   where stage 2 would, the folder removal tells of it the same way.
  RunResult Run(const std::string& input_root, const std::string& output_root);

  bool running() const { return running_; }

  // The run's entry lists as the last run left them.
  const EntryList& InputStrings() const { return InputStrings_; }
  const EntryList& OutputStrings() const { return OutputStrings_; }

  static constexpr const char* kLogName = "logfile.txt";

 private:
  // The text of the error message when the roots cannot be synchronised;
  // empty when they can.
  std::string Refusal(const std::string& in, const std::string& out);
  RunOutcome DoRun(const std::string& in, const std::string& out);
  // An empty line first unless it is the log's first line, then the stage
  // caption as the window shows it.
  void LogStage(bool blank_before);
  void CloseLog();
  // A message with OK, and the same text as a log line while the log is
  // open (after it is closed, the box alone tells).
  void Tell(const std::string& text);
  // Scans one side afresh into `list` (the output without entering links)
  // and shows it: rows, counts, then a "Failed to read: " message and log
  // line for each folder that could not be listed and has not been reported
  // in this run yet. `scanned` and `shown` are the progress positions set
  // after the scan and after the rows, -1 for none. Pumps between the steps.
  ScanReport ScanAndShow(Side side, const std::string& root, EntryList& list, int scanned,
                         int shown);
  // `input_complete`: every input folder was read. `links`: the output's
  // kept folder links, relative. `uncreated`: the folders stage 3 could not
  // make, by their names.
  void FileStages(const std::string& in, const std::string& out, bool input_complete,
                  const SubtreeSet& links, const UncreatedFolders& uncreated);
  void TransferTrack(const std::string& in, const std::string& out, const std::string& entry);
  void Complete(const std::string& out);

  RunServices s_;
  bool running_ = false;
  EntryList InputStrings_;               // NOLINT(readability-identifier-naming)
  EntryList OutputStrings_;              // NOLINT(readability-identifier-naming)
  std::unique_ptr<TextWriter> LogFile_;  // NOLINT(readability-identifier-naming)

  // The folders reported unreadable in this run, each told of once.
  std::vector<std::string> reported_unreadable_;
};

}  // namespace korvane
