// The command line's run: the engine, the parallel converter and the
// console wired together, and the exit status made from the run's events.
#include "cli/sync_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/mirror_verify.h"
#include "app/parallel_converter.h"
#include "cli/console_display.h"
#include "cli/run_files.h"
#include "engine/entries.h"
#include "engine/entry_list.h"
#include "engine/fat_names.h"
#include "engine/matching.h"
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

// "Not tracks (extension in capitals): 3 files, such as <path>" for the
// files of `input` (entries below the root `root`) whose extension is a
// track's of `kinds` in other letters, the first of them named; empty when
// none is.
std::string CapitalsNotice(const EntryList& input, const std::string& root, TrackKinds kinds) {
  std::size_t count = 0;
  std::string_view first;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i) || !IsTrackExtensionInOtherCase(ExtensionOf(input[i]), kinds)) continue;
    if (count++ == 0) first = input[i];
  }
  if (count == 0) return {};
  return "Not tracks (extension in capitals): " + std::to_string(count) +
         (count == 1 ? " file, such as " : " files, such as ") + root + std::string(first);
}

// The log line of a track that the verification found damaged or stale.
std::string FindingLine(const Finding& f) {
  if (f.verdict.state == TrackState::kStale) return "Stale: " + f.track.output;
  return "Damaged: " + f.track.output + " (" + f.verdict.cause + ")";
}

std::string SummaryLine(const VerifyResult& r) {
  std::size_t total = 0;
  for (const std::size_t n : r.counts) total += n;
  return "Verified " + std::to_string(total) +
         " tracks: " + std::to_string(r.Count(TrackState::kGood)) + " good, " +
         std::to_string(r.Count(TrackState::kDamaged)) + " damaged, " +
         std::to_string(r.Count(TrackState::kStale)) + " stale, " +
         std::to_string(r.Count(TrackState::kForeign)) + " foreign";
}

}  // namespace

std::string OtherFormatsNotice(const EntryList& input, const std::string& root, TrackKinds kinds) {
  std::size_t count = 0;
  std::string_view first;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown) continue;
    const std::string_view ext = ExtensionOf(input[i]);
    if (TrackKindOf(ext) == nullptr || kinds.Find(ext) != nullptr) continue;
    if (count++ == 0) first = input[i];
  }
  if (count == 0) return {};
  return "Not converted (other formats): " + std::to_string(count) +
         (count == 1 ? " file" : " files") + ", such as " + root + std::string(first) +
         "; --formats all converts them";
}

int RunSync(const SyncOptions& o, const ProgramPlaces& places, std::FILE* out, std::FILE* err,
            bool err_is_terminal) {
  Console console(out, err, err_is_terminal);
  std::atomic<bool> interrupted{false};

  const std::unique_ptr<StoppableProcessRunner> runner = CreateStoppableProcessRunner();
  const std::unique_ptr<FileSystem> disk = CreateNativeFileSystem();
  ParallelConverter parallel(*disk, *runner, places.tools, o.jobs);
  if (o.quality) parallel.SetQuality(*o.quality);
  parallel.OnProgress(
      [&console](std::size_t done, std::size_t planned) { console.SetTracks(done, planned); });

  // From here on an interrupt stops the tools and ends the run at its next
  // pump, or where it waits for a conversion.
  const std::unique_ptr<InterruptWatch> watch = WatchForInterrupt([&] {
    interrupted = true;
    parallel.Stop();
    runner->StopAll();
  });

  const std::unique_ptr<FileBytes> files = CreateNativeFileBytes();

  // A dry run writes no log: its lines go to the console alone.
  // A verification's findings and its repair run go into the same log.
  LogFileSystem fs(*disk, places.log + Synchronizer::kLogName, o.dry_run ? "" : o.log,
                   o.verify.has_value());
  ConsoleDisplay display(console, o.yes, interrupted);
  ConsoleReport report(console, o.output);
  NoShell shell;
  const TrackKinds kinds = o.all_formats ? TrackKinds::All() : TrackKinds::Window();
  const auto services = [&](std::set<std::string, std::less<>> again) {
    return RunServices{
        .fs = fs,
        .display = display,
        .converter = parallel,
        .shell = shell,
        .log_folder = places.log,
        .observer = &report,
        .options = RunOptions{.update = o.update,
                              .art = o.art,
                              .playlists = o.playlists,
                              .fat_names = o.fat_names,
                              .kinds = kinds,
                              .dry_run = o.dry_run,
                              .transfer_again = std::move(again),
                              .scan_threads = o.jobs_given == 0
                                                  ? kDefaultScanThreads
                                                  : std::min(kDefaultScanThreads, o.jobs_given)},
        .files = files.get(),
    };
  };
  Synchronizer sync(services({}));
  // The tracks of the mirror as `run` left it, checked and logged.
  const auto verify = [&](const Synchronizer& run, const std::set<std::string, std::less<>>* only) {
    std::vector<MirrorTrack> tracks =
        MirrorTracks(*disk, o.input, o.output, run.InputStrings(), o.fat_names,
                     ExtraFiles{o.art, o.playlists}, kinds);
    if (only != nullptr) {
      std::erase_if(tracks, [&](const MirrorTrack& t) { return !only->contains(t.entry); });
    }
    console.SetStage("Verifying");
    VerifyResult result = VerifyMirror(
        tracks, o.jobs, *o.verify, VerifyTools{},
        [&](std::size_t done, std::size_t total, std::uint64_t bytes) {
          // One worker at a time, while the main thread checks too.
          console.SetCount(done, total);
          console.SetBytes(bytes);
          console.Redraw();
        },
        interrupted);
    if (interrupted) throw RunInterrupted();
    for (const Finding& f : result.findings) {
      // Names as the log writes them: no name can end a line or forge one.
      const std::string line = PrintableText(FindingLine(f));
      console.Line(line);
      fs.WriteLine(line);
    }
    return result;
  };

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
    if (result.outcome == RunOutcome::kCancelled && !result.message.empty()) {
      // The question, less its last words: there is nobody to answer it.
      std::string text = result.message;
      if (text.ends_with(" Continue?")) text.resize(text.size() - 10);
      message = text + " Nothing was changed: to go on, run again with --yes.";
    } else if (result.outcome == RunOutcome::kCancelled) {
      message =
          "The input folder is empty and the output folder is not: nothing was removed. "
          "To empty the output folder, run again with --yes.";
    } else if (result.outcome == RunOutcome::kRootsRejected) {
      message = result.message;
    } else if (result.outcome == RunOutcome::kOutputLocked) {
      message = result.message + ". Run again once it has ended, or with --wait.";
    }
    std::size_t left = 0;  // tracks found damaged or stale and not repaired
    if (o.verify && report.outcome() == RunOutcome::kCompleted) {
      const VerifyResult found = verify(sync, nullptr);
      console.Line(SummaryLine(found));
      fs.WriteLine(SummaryLine(found));
      left = found.findings.size();
      if (o.update && !o.dry_run && left > 0) {
        std::set<std::string, std::less<>> again;
        for (const Finding& f : found.findings) again.insert(f.track.entry);
        Synchronizer repair(services(again));
        repair.Run(o.input, o.output);
        left = verify(repair, &again).findings.size();
        const std::string repaired = "Repaired " + std::to_string(found.findings.size() - left) +
                                     " of " + std::to_string(found.findings.size()) + " tracks";
        console.Line(repaired);
        fs.WriteLine(repaired);
      }
    }
    fs.Finish();
    // The status is what the run told, never what a line of it says.
    if (report.outcome() == RunOutcome::kCompleted) {
      status = report.failures() > 0 || left > 0 ? kSomeFailed : kDone;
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
  // Named as the window names them, such files are no tracks: said once,
  // so that nothing is passed over without a word.
  if (const std::string capitals = CapitalsNotice(sync.InputStrings(), o.input, kinds);
      !capitals.empty()) {
    console.Message(capitals);
  }
  // Told only of a run that scanned its input.
  if (report.outcome() == RunOutcome::kCompleted) {
    const std::string left = OtherFormatsNotice(sync.InputStrings(), o.input, kinds);
    if (!left.empty()) console.Message(left);
  }
  // Asked only after a refusal: most runs never look at the file system.
  if (!o.fat_names && report.names_refused() > 0 && IsOnFatFileSystem(o.output)) {
    console.Message(std::string(kFatNamesHint));
  }
  return status;
}

}  // namespace korvane::cli
