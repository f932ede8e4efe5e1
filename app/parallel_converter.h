// The command line's track converter: up to N conversions at once on worker
// threads, started from the run's plan ahead of the run's calls; each result
// reaches its final name in the run's own order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/tags.h"
#include "engine/track_converter.h"
#include "platform/file_system.h"
#include "platform/stoppable_process.h"

namespace korvane {

// Thrown where a stopped converter is waited for: the run ends there.
class RunInterrupted : public std::runtime_error {
 public:
  RunInterrupted() : std::runtime_error("Interrupted") {}
};

class ParallelConverter : public TrackConverter {
 public:
  using TagCopierFactory = std::function<std::unique_ptr<TagCopier>()>;

  // `jobs` (at least 1) conversions run at once, with the tools below
  // `tools_folder`. Each conversion's decoder feeds its encoder through a
  // pipe (RunPipedAndWait) where the tools allow it (ToolTable), and no WAV
  // file is written; where they do not, it decodes into a file of its own
  // beside its output (ConversionContext::own_wav). Temp.wav, which the
  // window's runs share, is never used, so a run may go on beside a
  // window's. `fs` and `runner` are used from the worker threads and must
  // allow that. Each worker, and the
  // calls that convert in the calling thread, copy tags with a copier of
  // their own from `make_tags`, called on the calling thread only: no tag
  // copier is ever used by two threads. The references must outlive the
  // converter.
  ParallelConverter(FileSystem& fs, StoppableProcessRunner& runner, std::string tools_folder,
                    std::size_t jobs, TagCopierFactory make_tags = CreateTagCopier);

  // LAME's level for every track from now on (ConversionContext::quality);
  // unset until called, each kind's own.
  void SetQuality(int level) { quality_ = level; }
  // Stops, waits for the workers and removes what no Convert call took.
  ~ParallelConverter() override;
  ParallelConverter(const ParallelConverter&) = delete;
  ParallelConverter& operator=(const ParallelConverter&) = delete;

  // Starts the workers on `conversions`, in their order, updates among them.
  // Each runs its pipeline (or an update's rewrite of the tags alone, which
  // takes no tool) up to its last step, the tags included: its finished file
  // stays under its TemporarySibling name until the run takes the
  // conversion.
  void Plan(const std::vector<PlannedConversion>& conversions) override;

  // Waits for the planned conversion `c` (pumping `display` while it waits)
  // and puts its file in place of `c.output_file`: the MP3 converted, or,
  // for an update whose tags alone changed, the tagged copy of the old MP3
  // (RunConversion, app/pipeline_converter.h; made on a worker too, without
  // a tool). A planned conversion that the calls pass over (the run did not
  // transfer that track after all) is never started, or its files are
  // deleted once it ends: nothing of it reaches a final name. A call that was not planned,
  // or whose conversion no worker will start (a tool could not start before
  // it), converts the track here and now. Returns what the pipelines
  // return; kNameRefused, kDiskFull or kFailed also when the held-back file
  // cannot be put in place (the output's file system refuses the name, has
  // no room, or another failure), its file then deleted. Throws the ToolStartError of a tool
  // that could not be started; no conversion is started after one. Throws
  // RunInterrupted once Stop has been called.
  ConversionOutcome Convert(const PlannedConversion& c, RunDisplay& display) override;

  // ForeseeConversion (app/pipeline_converter.h), read on the calling
  // thread.
  ConversionOutcome Foresee(const PlannedConversion& c) override;

  // Deletes nothing: no conversion of ours leaves a file outside the output
  // tree, and the program folder's Temp.wav may be a running window's.
  void DiscardLeftovers() override;

  // Starts no further conversion and ends the waits of Convert; the tools
  // that run are the runner's to stop. Safe from any thread.
  void Stop();

  // Stops, waits for the workers to end, and deletes every file that a
  // conversion made and no Convert call took (each result; each pipeline
  // deletes its decoded file itself). Called again, it does nothing more.
  void Shutdown();

  // Called from a worker thread after each conversion: conversions ended
  // so far and planned in this run.
  void OnProgress(std::function<void(std::size_t done, std::size_t planned)> on_progress) {
    on_progress_ = std::move(on_progress);
  }

 private:
  // kTaken: a call took it, or passed over it; its files are no longer the
  // queue's.
  enum class State { kWaiting, kRunning, kDone, kTaken };
  struct Job {
    PlannedConversion planned;
    std::string result;  // the finished file, put in place when taken; empty for none
    State state = State::kWaiting;
    bool passed = false;  // passed over while running: its worker deletes its files
    ConversionOutcome outcome = ConversionOutcome::kFailed;
    std::string start_error;  // the command of the tool that could not start, if any
  };

  void Work(TagCopier& tags);
  // Runs one pipeline with `fs` and `tags`. Throws as the pipelines do.
  ConversionOutcome RunPipeline(const PlannedConversion& conversion, FileSystem& fs,
                                TagCopier& tags, const std::function<void()>& pump);
  void Remove(const Job& job);

  FileSystem& fs_;
  StoppableProcessRunner& runner_;
  std::string tools_folder_;
  std::size_t jobs_;
  TagCopierFactory make_tags_;
  std::unique_ptr<TagCopier> call_tags_;  // the calling thread's
  std::function<void(std::size_t, std::size_t)> on_progress_;
  std::optional<int> quality_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> queue_;
  std::size_t next_ = 0;   // the first job no worker has taken
  std::size_t taken_ = 0;  // where Convert looks for its job first
  std::size_t done_ = 0;
  bool stopped_ = false;
  bool start_failed_ = false;
  std::vector<std::unique_ptr<TagCopier>> worker_tags_;  // one per worker
  std::vector<std::thread> workers_;
};

}  // namespace korvane
