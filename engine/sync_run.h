// The synchronisation run: makes the output tree follow the input tree in
// five stages, shows its progress through RunDisplay and writes the run log.
#pragma once

#include <memory>
#include <string>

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
  void FileStages(const std::string& in, const std::string& out);
  void TransferTrack(const std::string& in, const std::string& out, const std::string& entry);
  void Complete(const std::string& out);

  RunServices s_;
  bool running_ = false;
  EntryList InputStrings_;               // NOLINT(readability-identifier-naming)
  EntryList OutputStrings_;              // NOLINT(readability-identifier-naming)
  std::unique_ptr<TextWriter> LogFile_;  // NOLINT(readability-identifier-naming)
};

}  // namespace korvane
