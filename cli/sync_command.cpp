// The command line's run: the engine, the parallel converter and the
// console wired together, and the exit status made from the run's events.
#include "cli/sync_command.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/parallel_converter.h"
#include "cli/console_display.h"
#include "cli/run_files.h"
#include "engine/fat_names.h"
#include "engine/sync_run.h"
#include "platform/console.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/shell.h"
#include "platform/stoppable_process.h"
#include "platform/volume.h"

namespace korvane::cli {
namespace {

// The command line opens no document: "Finished. Open log?" has nobody to
// show the log to.
class NoShell final : public Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

}  // namespace

int RunSync(const SyncOptions& o, const ProgramPlaces& places, std::FILE* out, std::FILE* err,
            bool err_is_terminal) {
  Console console(out, err, err_is_terminal);
  std::atomic<bool> interrupted{false};

  const std::unique_ptr<StoppableProcessRunner> runner = CreateStoppableProcessRunner();
  const std::unique_ptr<FileSystem> native = CreateNativeFileSystem();
  DryRunFileSystem dry(*native);
  FileSystem& disk = o.dry_run ? static_cast<FileSystem&>(dry) : *native;
  ParallelConverter parallel(disk, *runner, places.tools, o.jobs);
  DryRunConverter dry_converter(dry, CreateTagCopier());
  TrackConverter& converter = o.dry_run ? static_cast<TrackConverter&>(dry_converter) : parallel;
  parallel.OnProgress(
      [&console](std::size_t done, std::size_t planned) { console.SetTracks(done, planned); });

  // From here on an interrupt stops the tools and ends the run at its next
  // pump, or where it waits for a conversion.
  const std::unique_ptr<InterruptWatch> watch = WatchForInterrupt([&] {
    interrupted = true;
    parallel.Stop();
    runner->StopAll();
  });

  const std::unique_ptr<FileBytes> native_files = CreateNativeFileBytes();
  DryRunFileBytes dry_files(*native_files);
  FileBytes& files = o.dry_run ? static_cast<FileBytes&>(dry_files) : *native_files;

  LogFileSystem fs(disk, places.log + Synchronizer::kLogName, o.dry_run ? "" : o.log);
  ConsoleDisplay display(console, o.yes, interrupted);
  ConsoleReport report(console);
  NoShell shell;
  Synchronizer sync(RunServices{
      .fs = fs,
      .display = display,
      .converter = converter,
      .shell = shell,
      .log_folder = places.log,
      .observer = &report,
      .options =
          RunOptions{
              .update = o.update, .art = o.art, .playlists = o.playlists, .fat_names = o.fat_names},
      .files = &files,
  });

  int status = kDone;
  std::string message;  // for the console once the tools are stopped
  try {
    RunResult result = sync.Run(o.input, o.output);
    if (result.outcome == RunOutcome::kOutputLocked && o.wait) {
      console.Message(result.message + ". Waiting for it to end.");
      while (result.outcome == RunOutcome::kOutputLocked) {
        // Half a second between attempts, an interrupt seen within 50 ms.
        for (int k = 0; k < 10 && !interrupted; ++k) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (interrupted) throw RunInterrupted();
        result = sync.Run(o.input, o.output);
      }
    }
    if (result.outcome == RunOutcome::kCancelled) {
      message =
          "The input folder is empty and the output folder is not: nothing was removed. "
          "To empty the output folder, run again with --yes.";
    } else if (result.outcome == RunOutcome::kRootsRejected) {
      message = result.message;
    } else if (result.outcome == RunOutcome::kOutputLocked) {
      message = result.message + ". Run again once it has ended, or with --wait.";
    }
    // The status is what the run told, never what a line of it says.
    if (report.outcome() == RunOutcome::kCompleted) {
      status = report.failures() > 0 ? kSomeFailed : kDone;
    } else if (report.outcome() == RunOutcome::kOutputLocked) {
      status = kHardError;
    } else {
      status = kUsage;
    }
  } catch (const RunInterrupted&) {
    message = "Interrupted: the running tools were stopped; the log tells what was done.";
    status = kInterrupted;
  } catch (const LogFileError& e) {
    message = std::string(e.what()) + ". Name another log file with --log FILE.";
    status = kHardError;
  } catch (const IoError& e) {
    message = "Error: " + CauseOf(e);
    status = kHardError;
  } catch (const std::exception& e) {
    message = std::string("Error: ") + e.what();
    status = kHardError;
  }
  parallel.Shutdown();
  console.EndProgress();
  if (!message.empty()) console.Message(message);
  // Asked only after a refusal: most runs never look at the file system.
  if (!o.fat_names && report.names_refused() > 0 && IsOnFatFileSystem(o.output)) {
    console.Message(std::string(kFatNamesHint));
  }
  return status;
}

}  // namespace korvane::cli
