// The parallel converter: a queue in the run's order, worker threads that
// take from its front, and a run that takes each result in that same order.
#include "app/parallel_converter.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/forwarding_file_system.h"
#include "app/pipeline_converter.h"
#include "convert/pipelines.h"
#include "convert/tool_runner.h"

namespace korvane {
namespace {

// The file services of one conversion on a worker: the pipeline's last step,
// putting its finished file in place of the output, is only noted; the run
// puts the file in place when it takes the conversion, with the same checks.
class DeferredPlacement final : public ForwardingFileSystem {
 public:
  DeferredPlacement(FileSystem& inner, std::string output)
      : ForwardingFileSystem(inner), output_(std::move(output)) {}
  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override {
    if (to != output_) return ForwardingFileSystem::ReplaceFile(from, to);
    finished_ = from;
    return FileOutcome::kDone;
  }
  const std::string& finished() const { return finished_; }

 private:
  std::string output_;
  std::string finished_;
};

constexpr auto kPumpInterval = std::chrono::milliseconds(200);

}  // namespace

ParallelConverter::ParallelConverter(FileSystem& fs, StoppableProcessRunner& runner,
                                     std::string tools_folder, std::size_t jobs,
                                     TagCopierFactory make_tags)
    : fs_(fs),
      runner_(runner),
      tools_folder_(std::move(tools_folder)),
      jobs_(jobs < 1 ? 1 : jobs),
      make_tags_(std::move(make_tags)),
      call_tags_(make_tags_()) {}

ParallelConverter::~ParallelConverter() { Shutdown(); }

ConversionOutcome ParallelConverter::RunPipeline(const PlannedConversion& conversion,
                                                 FileSystem& fs, TagCopier& tags,
                                                 const std::function<void()>& pump) {
  // Temp.wav is the window's: a run of ours may go on beside one.
  const ConversionContext context{
      .tools_folder = tools_folder_,
      .temp_wav_folder = {},
      .pump = pump,
      .fs = fs,
      .runner = runner_,
      .tags = tags,
      .own_wav = true,
      .pipe_runner = &runner_,
      .quality = quality_,
  };
  return RunConversion(conversion, context);
}

void ParallelConverter::Plan(const std::vector<PlannedConversion>& conversions) {
  Shutdown();  // what an earlier run left
  std::unique_lock lock(mutex_);
  queue_.clear();
  next_ = taken_ = done_ = 0;
  stopped_ = start_failed_ = false;
  for (const PlannedConversion& conversion : conversions) {
    Job job;
    job.planned = conversion;
    queue_.push_back(std::move(job));
  }
  const std::size_t workers = std::min(jobs_, queue_.size());
  lock.unlock();
  // A tag library's objects are not to be shared between threads: each
  // worker copies with its own copier, made here, on the calling thread.
  for (std::size_t k = 0; k < workers; ++k) worker_tags_.push_back(make_tags_());
  for (std::size_t k = 0; k < workers; ++k) {
    workers_.emplace_back([this, &tags = *worker_tags_[k]] { Work(tags); });
  }
}

void ParallelConverter::Work(TagCopier& tags) {
  std::unique_lock lock(mutex_);
  while (!stopped_ && !start_failed_ && next_ < queue_.size()) {
    Job& job = queue_[next_++];
    if (job.state == State::kTaken) {  // passed over before it started
      ++done_;
      if (on_progress_) on_progress_(done_, queue_.size());
      continue;
    }
    job.state = State::kRunning;
    const PlannedConversion conversion = job.planned;
    lock.unlock();

    DeferredPlacement placement(fs_, conversion.output_file);
    ConversionOutcome outcome = ConversionOutcome::kFailed;
    std::string start_error;
    try {
      outcome = RunPipeline(conversion, placement, tags, [] {});
    } catch (const ToolStartError& e) {
      start_error = e.command();
    }

    lock.lock();
    job.outcome = outcome;
    job.result = placement.finished();
    job.start_error = std::move(start_error);
    job.state = State::kDone;
    // As in a run one track at a time, nothing is started after a tool
    // that cannot be: the run ends at that track.
    if (!job.start_error.empty()) start_failed_ = true;
    if (job.passed) {
      // The run went past it while it ran: no call will take its files.
      job.state = State::kTaken;
      const Job passed = job;
      lock.unlock();
      Remove(passed);
      lock.lock();
    }
    ++done_;
    if (on_progress_) on_progress_(done_, queue_.size());
    changed_.notify_all();
  }
}

ConversionOutcome ParallelConverter::Convert(const PlannedConversion& c, RunDisplay& display) {
  const std::string& output_file = c.output_file;
  const auto here = [&] {
    // As the window does: in the calling thread, pumping after each tool.
    return RunPipeline(c, fs_, *call_tags_, [&display] { display.PumpBeforeBlocking(); });
  };
  std::unique_lock lock(mutex_);
  if (stopped_) throw RunInterrupted();
  std::size_t k = taken_;
  while (k < queue_.size() && !(queue_[k].planned == c && queue_[k].state != State::kTaken)) {
    ++k;
  }
  if (k == queue_.size()) {
    lock.unlock();
    return here();  // not planned
  }
  // The conversions planned before this one are passed over: the run will
  // not ask for them, and none of them may reach its final name.
  std::vector<Job> passed;
  for (std::size_t j = taken_; j < k; ++j) {
    Job& job = queue_[j];
    if (job.state == State::kRunning) {
      job.passed = true;  // its worker deletes its files
    } else if (job.state == State::kDone) {
      passed.push_back(job);
    }
    if (job.state != State::kRunning) job.state = State::kTaken;
  }
  taken_ = k + 1;
  if (!passed.empty()) {
    lock.unlock();
    for (const Job& job : passed) Remove(job);
    lock.lock();
  }
  while (queue_[k].state != State::kDone) {
    if (stopped_) throw RunInterrupted();
    if (start_failed_ && queue_[k].state == State::kWaiting) {
      // No worker starts anything after a tool that could not start.
      queue_[k].state = State::kTaken;
      lock.unlock();
      return here();
    }
    if (changed_.wait_for(lock, kPumpInterval) == std::cv_status::timeout) {
      lock.unlock();
      display.Pump();  // may throw: the run ends, Shutdown cleans up
      lock.lock();
    }
  }
  if (stopped_) throw RunInterrupted();
  Job& job = queue_[k];
  job.state = State::kTaken;
  const Job taken = job;
  lock.unlock();

  if (!taken.start_error.empty()) {
    Remove(taken);
    throw ToolStartError(taken.start_error);
  }
  switch (taken.outcome) {
    case ConversionOutcome::kConverted:
    case ConversionOutcome::kConvertedWithoutTags:
      // The held-back last step of the pipeline.
      return PlaceConverted(fs_, taken.result, output_file,
                            taken.outcome == ConversionOutcome::kConverted);
    case ConversionOutcome::kTagsUpdated:
      // The held-back last step of the tags' rewrite: the MP3 stands there
      // already, so its name is no one's to refuse.
      if (fs_.ReplaceFile(taken.result, output_file) == FileOutcome::kDone) return taken.outcome;
      Remove(taken);
      return ConversionOutcome::kFailed;
    case ConversionOutcome::kFailed:
    case ConversionOutcome::kNameRefused:
    case ConversionOutcome::kDiskFull:
    case ConversionOutcome::kTagsNotUpdated:
    case ConversionOutcome::kUnchanged:
      break;
  }
  Remove(taken);
  return taken.outcome;
}

void ParallelConverter::Remove(const Job& job) {
  // May be missing: nothing to report.
  if (!job.result.empty()) fs_.DeleteFile(job.result);
}

ConversionOutcome ParallelConverter::Foresee(const PlannedConversion& c) {
  return ForeseeConversion(fs_, *call_tags_, c);
}

void ParallelConverter::DiscardLeftovers() {
  // Nothing of ours lies outside the output tree: the pipelines' files sit
  // beside their outputs, and stage 4 deletes what a crash left of them. The
  // program folder's Temp.wav may be a running window's.
}

void ParallelConverter::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void ParallelConverter::Shutdown() {
  Stop();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  worker_tags_.clear();
  const std::lock_guard lock(mutex_);
  for (Job& job : queue_) {
    if (job.state == State::kTaken || job.state == State::kWaiting) continue;
    Remove(job);
    job.state = State::kTaken;
  }
}

}  // namespace korvane
