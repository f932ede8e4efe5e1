// What a run tells as it goes, as typed events. The run log, the console of
// the command line and its exit status are each made from these events in
// one place; nothing reads a caption or the text of a line back to learn
// what happened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class RunOutcome {
  kCompleted,      // every stage ran and the final question was asked
  kCancelled,      // the user declined to empty the output for an empty input, or
                   // to delete the files of a folder that is no mirror yet
  kRefused,        // a run is going already; nothing was done
  kRootsRejected,  // the roots cannot be synchronised; see RunResult::message
  // Another run, in this program or another, holds the output folder;
  // nothing was read or written. See RunResult::message.
  kOutputLocked,
};

// What the run shows in a message box with OK and then writes as a log
// line: each kind has its text, the path follows it.
enum class Notice {
  kFailedToRead,     // a folder of either tree that could not be read
  kCouldNotDelete,   // an entry that the folder removal could not delete
  kFailedToDelete,   // an output file that stage 4 could not delete
  kFailedToCreate,   // a folder or file whose name the output refused
  kFailedToCopy,     // a track that could not be copied
  kFailedToConvert,  // a track that could not be converted
  kTagsNotCopied,    // a track converted without its tags
  kSkippedLink,      // a link left as it is, nothing behind it touched
  kOutputFull,       // the output has no room left: stage 5 transfers nothing more
  kFailedToRename,   // an output folder that could not take its input folder's name
  kTimesNotKept,     // the output stamps its own times: an update compares by content
  kNotLocked,        // the output folder could not be locked: no path, the run goes on
};

// Every notice but a skipped link, kTimesNotKept and an unlocked output
// tells of an item that failed.
bool IsFailure(Notice notice);

// "Failed to read: " + path, and so on. `detail` follows the path: for
// kFailedToRename the new name ("Failed to rename: <old> to <new>"), for
// kFailedToCreate the cause where one is known ("Failed to create: <path>
// (<cause>)"); empty for none.
std::string NoticeText(Notice notice, std::string_view path, std::string_view detail = {});

struct RunEvent {
  enum class Kind {
    kStageBegun,      // `stage`, 1 to 5
    kRemoving,        // stage 2: `path` is the relative folder path removed
    kCreated,         // stage 3: `path` is the relative folder path made
    kRenamed,         // stage 3: the output folder `path` took the input's name `target`
    kDeleting,        // stage 4: `path` is the output file about to go
    kTransferred,     // stage 5: `path` (input) became `target` (output)
    kTagsUpdated,     // stage 5: `target`'s tags were rewritten from `path`, its audio kept
    kNotice,          // `notice` about `path`, with `target` as its detail (NoticeText)
    kNothingRemoved,  // stages 2 and 4 when the input was read only in part
    kToolNotStarted,  // `path` is the command line of the tool that could not start
    kEnded,           // the run returns `outcome`
  };
  Kind kind{};
  int stage = 0;
  Notice notice{};
  RunOutcome outcome{};
  std::string_view path;
  std::string_view target;

  static RunEvent Of(Kind kind, std::string_view path = {}, std::string_view target = {}) {
    RunEvent event;
    event.kind = kind;
    event.path = path;
    event.target = target;
    return event;
  }
  static RunEvent StageBegun(int stage) {
    RunEvent event = Of(Kind::kStageBegun);
    event.stage = stage;
    return event;
  }
  static RunEvent Told(Notice notice, std::string_view path, std::string_view detail = {}) {
    RunEvent event = Of(Kind::kNotice, path, detail);
    event.notice = notice;
    return event;
  }
  static RunEvent Ended(RunOutcome outcome) {
    RunEvent event = Of(Kind::kEnded);
    event.outcome = outcome;
    return event;
  }
};

// Receives a run's events in the order they happen.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  RunObserver() = default;
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;
  virtual void OnRunEvent(const RunEvent& event) = 0;
};

// The caption of stage 1 to 5, "1/5: Analyzing folders structure..." and on.
std::string StageCaption(int stage);

// The lines the run log gets for `event`, in order: none for kEnded, an
// empty line and the caption for a stage after the first. Each name in them
// is written safely (PrintableText): the one place log lines are made, for
// the log file and for the console alike.
std::vector<std::string> LogLines(const RunEvent& event);

// `text` with each C0 control character but TAB, and DEL, replaced by
// U+FFFD, as a byte that is not UTF-8 is: no name can end a line, forge
// one, or reach a terminal as a control sequence.
std::string PrintableText(std::string_view text);

}  // namespace korvane
