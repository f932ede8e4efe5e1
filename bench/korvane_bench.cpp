// Benchmarks of a synchronisation run over large trees. The figures are
// ratios of two costs measured in this process, so that they mean the same
// on a fast and a slow machine (the decision time is also given in seconds,
// as its limit is absolute):
//   NoOpRun/sync/N, NoOpRun/sync-update/N, NoOpRun/window/N
//                a whole run of korvane-sync (its console, log and parallel
//                converter), of korvane-sync --update (which also learns and
//                compares the times of both trees) and of the window (the
//                main window over a windowing layer with no screen) over two
//                identical trees of about N entries each (nothing to
//                transfer), against a readdir-only walk of both trees that
//                tells folders by the entry type, against a readdir +
//                lstat walk, and against the readdir-only walk of both trees
//                at once by a pool of 8 threads (PoolReaddirEnumerate); and
//                the run's peak heap growth per entry. The summary also gives
//                the --update run against the run without it.
//   .../cold     the same with the page cache dropped before each walk and
//                each run (as root; the benchmark says when it cannot).
//   ScanThreads/K/N[/cold]
//                with --threads-curve: the scan of both trees (ScanTrees)
//                by K threads against the serial readdir-only walk, to see
//                where more threads stop paying.
//   Decisions    the stage 4 and 5 decisions over 100k x 100k entries in
//                memory, against the linear reference tests on 2k x 2k,
//                scaled up to 100k x 100k.
// Trees are made below TMPDIR on first use, kept for every repetition and
// removed at the end. Sizes: --sizes=10000,100000 or KORVANE_BENCH_SIZES.
// For counting system calls with strace, --make-trees=FOLDER makes the pair
// of the first size there and keeps it, and --walk=IN,OUT runs the
// readdir-only walk over two trees and nothing else.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/pipeline_converter.h"
#include "bench/headless_windowing.h"
#include "bench/heap_counter.h"
#include "bench/trees.h"
#include "cli/sync_command.h"
#include "engine/matching.h"
#include "engine/planner.h"
#include "engine/sync_run.h"
#include "engine/tree_scan.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "ui/main_form.h"

namespace korvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Limits the figures are held to.
constexpr double kMaxRunPerReaddirWalk = 0.4;
constexpr double kMaxRunPerPoolWalk = 1.5;
constexpr double kMaxRunPerStatWalk = 1.0;
constexpr double kMaxUpdateRunPerStatWalk = 0.5;
constexpr std::size_t kPoolWalkThreads = 8;
constexpr double kMaxHeapBytesPerEntry = 100.0;
constexpr double kMaxDecisionSeconds = 1.0;

class IdleShell final : public Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

// The scratch folder and the tree pairs made in it, one pair per size, kept
// until the end of the process.
struct TreePair {
  std::string input_root;  // folder roots, ending in the separator
  std::string output_root;
  std::size_t entries = 0;  // of each tree, the output's mark left aside
};

class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { Remove(); }

  void Remove() {
    if (root_.empty()) return;
    std::fprintf(stderr, "Removing %s ...\n", root_.c_str());
    RemoveTree(root_);
    root_.clear();
    pairs_.clear();
  }

  // Where a run writes its log.
  const std::string& ProgramFolder() {
    if (program_folder_.empty()) {
      program_folder_ = Root() + "program/";
      MakeFolder(program_folder_);
    }
    return program_folder_;
  }

  const TreePair& Trees(std::size_t requested) {
    const auto found = pairs_.find(requested);
    if (found != pairs_.end()) return found->second;
    const TreeShape shape = TreeShape::ForEntries(requested);
    TreePair pair;
    const std::string base = Root() + std::to_string(requested);
    pair.input_root = base + "-in/";
    pair.output_root = base + "-out/";
    pair.entries = shape.Entries();
    std::fprintf(stderr, "Making two trees of %zu entries each below %s ...\n", pair.entries,
                 Root().c_str());
    const auto start = Clock::now();
    MakeFolder(pair.input_root);
    MakeFolder(pair.output_root);
    BuildTree(pair.input_root, shape);
    BuildTree(pair.output_root, shape);
    // A complete mirror holds the mark that every completed run leaves.
    std::ofstream(pair.output_root + ".korvane-mirror").close();
    std::fprintf(stderr, "  made in %.1f s\n", Seconds(start, Clock::now()));
    return pairs_.emplace(requested, pair).first->second;
  }

 private:
  const std::string& Root() {
    if (root_.empty()) {
      root_ = MakeScratchFolder();
      RemoveOnSignal(root_);
    }
    return root_;
  }

  std::string root_;
  std::string program_folder_;
  std::map<std::size_t, TreePair> pairs_;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// The middle value (the mean of the two middle ones for an even count): a
// run disturbed by another process on the machine does not move it.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The five stage captions, with an empty line before each of the last four.
constexpr std::size_t kNoOpLogLines = 9;

std::size_t LogLines(const std::string& path) {
  std::ifstream log(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

std::string WithoutLast(const std::string& root) { return root.substr(0, root.size() - 1); }

// Which program's run is timed.
enum class Front { kSync, kSyncUpdate, kWindow };

const char* FrontName(Front front) {
  switch (front) {
    case Front::kSync:
      return "sync";
    case Front::kSyncUpdate:
      return "sync-update";
    case Front::kWindow:
      break;
  }
  return "window";
}

// What the benchmarks measured, over every iteration of every call, for the
// summary at the end.
struct RunFigures {
  std::size_t entries = 0;              // both trees together
  std::vector<double> run_per_readdir;  // one per iteration
  std::vector<double> run_per_stat;     // one per iteration
  std::vector<double> run_per_pool;     // one per iteration
  std::vector<double> run_seconds;      // one per iteration
  std::int64_t peak_heap_growth = 0;    // the highest of any run
};
// By front, size and whether the cache was cold.
std::map<std::tuple<Front, std::size_t, bool>, RunFigures> run_figures;

struct DecisionFigures {
  std::size_t large_entries = 0;
  std::size_t small_entries = 0;
  double indexed_seconds = 0;  // mean, large lists
  double linear_seconds = 0;   // mean, small lists
  double linear_estimate = 0;  // scaled up to the large lists
};
std::vector<DecisionFigures> decision_figures;

// The window as a user has it: the main window, its converter and shell,
// over a windowing layer with no screen. Made once, outside the timing.
class Window {
 public:
  explicit Window(const std::string& program_folder)
      : program_file_(program_folder + "korvane"),
        runner_(CreateNativeProcessRunner()),
        converter_(*fs_, *runner_, program_folder, program_folder),
        form_(windowing_, *fs_, converter_, shell_, program_file_,
              ProgramPlaces::AllIn(program_folder)) {}

  // One click on Start; true when it ran as a run with nothing to do runs.
  bool Run(const TreePair& trees) {
    form_.Edit1->SetText(trees.input_root);
    form_.Edit2->SetText(trees.output_root);
    const long boxes = windowing_.boxes;
    form_.StartBtnClick();
    // The final question, and no box before it.
    return windowing_.boxes == boxes + 1 && form_.LabelTask->Text() == "5/5: All files added";
  }

 private:
  std::string program_file_;
  HeadlessWindowing windowing_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_;
  PipelineConverter converter_;
  IdleShell shell_;
  TMainForm form_;
};

// A whole run over two identical trees, timed against both walks of the two
// trees made just before it, and its peak heap growth.
void NoOpRun(benchmark::State& state, std::size_t requested, Front front, bool cold) {
  const TreePair* trees = nullptr;
  try {
    trees = &TheScratch().Trees(requested);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::string program_folder = TheScratch().ProgramFolder();
  const std::string in_scan = WithoutLast(trees->input_root);
  const std::string out_scan = WithoutLast(trees->output_root);
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  std::unique_ptr<Window> window;
  if (front == Front::kWindow) window = std::make_unique<Window>(program_folder);
  cli::SyncOptions options;
  options.input = trees->input_root;
  options.output = trees->output_root;
  options.log = program_folder + Synchronizer::kLogName;
  options.jobs = std::max(1U, std::thread::hardware_concurrency());
  options.update = front == Front::kSyncUpdate;

  std::vector<double> run_per_readdir;
  std::vector<double> run_per_stat;
  std::vector<double> run_per_pool;
  std::vector<double> run_seconds;
  std::int64_t peak_growth = 0;
  // Each walk, and the run, from a cold cache when asked.
  const auto timed = [cold](const auto& walk, std::size_t& seen) {
    if (cold) DropPageCache();
    const auto start = Clock::now();
    seen = walk();
    return Seconds(start, Clock::now());
  };
  for (auto _ : state) {
    std::size_t seen = 0;
    std::size_t stat_seen = 0;
    std::size_t pool_seen = 0;
    const double readdir_walk =
        timed([&] { return ReaddirEnumerate(in_scan) + ReaddirEnumerate(out_scan); }, seen);
    const double stat_walk =
        timed([&] { return RawEnumerate(in_scan) + RawEnumerate(out_scan); }, stat_seen);
    const double pool_walk = timed(
        [&] {
          return PoolReaddirEnumerate({in_scan, out_scan}, kPoolWalkThreads);
        },
        pool_seen);

    if (cold) DropPageCache();
    const std::int64_t heap_before = LiveHeapBytes();
    ResetHeapPeak();
    const auto run_start = Clock::now();
    const bool ran = front != Front::kWindow
                         ? cli::RunSync(options, ProgramPlaces::AllIn(program_folder), null, null,
                                        false) == cli::kDone
                         : window->Run(*trees);
    const auto run_end = Clock::now();
    peak_growth = std::max(peak_growth, PeakHeapBytes() - heap_before);

    // The walks see the output's mark as well.
    if (seen != 2 * trees->entries + 1 || stat_seen != seen || pool_seen != seen) {
      state.SkipWithError("a walk did not see every entry");
      break;
    }
    if (!ran) {
      state.SkipWithError("the run did not complete as a run with nothing to do");
      break;
    }
    if (LogLines(program_folder + Synchronizer::kLogName) != kNoOpLogLines) {
      state.SkipWithError("the run log tells of work done");
      break;
    }
    const double run = Seconds(run_start, run_end);
    state.SetIterationTime(run);
    run_seconds.push_back(run);
    run_per_readdir.push_back(run / readdir_walk);
    run_per_stat.push_back(run / stat_walk);
    run_per_pool.push_back(run / pool_walk);
  }
  std::fclose(null);
  if (run_per_readdir.empty()) return;

  const std::size_t entries = 2 * trees->entries;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["run/readdir"] = Median(run_per_readdir);
  state.counters["run/readdir+lstat"] = Median(run_per_stat);
  state.counters["run/pool8"] = Median(run_per_pool);
  state.counters["heap_B/entry"] = static_cast<double>(peak_growth) / static_cast<double>(entries);

  RunFigures& figures = run_figures[{front, requested, cold}];
  figures.entries = entries;
  figures.run_per_readdir.insert(figures.run_per_readdir.end(), run_per_readdir.begin(),
                                 run_per_readdir.end());
  figures.run_per_stat.insert(figures.run_per_stat.end(), run_per_stat.begin(), run_per_stat.end());
  figures.run_per_pool.insert(figures.run_per_pool.end(), run_per_pool.begin(), run_per_pool.end());
  figures.run_seconds.insert(figures.run_seconds.end(), run_seconds.begin(), run_seconds.end());
  figures.peak_heap_growth = std::max(figures.peak_heap_growth, peak_growth);
}

// A display nobody looks at, for the scans timed alone.
class IdleDisplay final : public RunDisplay {
 public:
  void SetStageCaption(const std::string& /*text*/) override {}
  void SetActivityCaption(const std::string& /*text*/) override {}
  void SetProgressMax(int /*maximum*/) override {}
  void SetProgressPosition(int /*position*/) override {}
  void ReplaceRows(Side /*side*/, const DisplayRows& /*rows*/) override {}
  void SetCountCaptions(Side /*side*/, const std::string& /*total*/, const std::string& /*files*/,
                        const std::string& /*folders*/) override {}
  void SelectInputRow(std::size_t /*index*/) override {}
  void Pump() override {}
  void ShowMessage(const std::string& /*text*/) override {}
  bool Confirm(const std::string& /*text*/) override { return true; }
};

// The scan against the serial readdir-only walk and against the pool-of-8
// walk, by size and coldness, then by threads: one ratio per iteration.
struct CurveFigures {
  std::vector<double> per_readdir;
  std::vector<double> per_pool;
};
std::map<std::pair<std::size_t, bool>, std::map<std::size_t, CurveFigures>> curve_figures;

// The scan of both trees by `threads` threads, timed against the serial
// readdir-only walk and the pool-of-8 walk of both trees made just before it.
void ScanThreads(benchmark::State& state, std::size_t requested, std::size_t threads, bool cold) {
  const TreePair* trees = nullptr;
  try {
    trees = &TheScratch().Trees(requested);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::string in_scan = WithoutLast(trees->input_root);
  const std::string out_scan = WithoutLast(trees->output_root);
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  IdleDisplay display;
  std::vector<double> ratios;
  std::vector<double> pool_ratios;
  for (auto _ : state) {
    if (cold) DropPageCache();
    const auto walk_start = Clock::now();
    const std::size_t seen = ReaddirEnumerate(in_scan) + ReaddirEnumerate(out_scan);
    const double walk = Seconds(walk_start, Clock::now());
    if (cold) DropPageCache();
    const auto pool_start = Clock::now();
    const std::size_t pool_seen = PoolReaddirEnumerate({in_scan, out_scan}, kPoolWalkThreads);
    const double pool = Seconds(pool_start, Clock::now());
    if (cold) DropPageCache();
    EntryList in_list;
    EntryList out_list;
    const TreeToScan scans[] = {{in_scan, &in_list, ScanOptions{FolderLinks::kEnter}},
                                {out_scan, &out_list, ScanOptions{FolderLinks::kKeep}}};
    const auto scan_start = Clock::now();
    ScanTrees(*fs, display, scans, threads);
    const double scan = Seconds(scan_start, Clock::now());
    if (in_list.Count() + out_list.Count() != seen || pool_seen != seen) {
      state.SkipWithError("the scan did not see every entry");
      return;
    }
    state.SetIterationTime(scan);
    ratios.push_back(scan / walk);
    pool_ratios.push_back(scan / pool);
  }
  if (ratios.empty()) return;
  state.counters["scan/readdir"] = Median(ratios);
  state.counters["scan/pool8"] = Median(pool_ratios);
  CurveFigures& figures = curve_figures[{requested, cold}][threads];
  figures.per_readdir.insert(figures.per_readdir.end(), ratios.begin(), ratios.end());
  figures.per_pool.insert(figures.per_pool.end(), pool_ratios.begin(), pool_ratios.end());
}

std::size_t FileEntries(const EntryList& list) {
  std::size_t files = 0;
  for (std::size_t i = 0; i < list.Count(); ++i) files += list.IsFolder(i) ? 0 : 1;
  return files;
}

// Stage 4 and stage 5 as the run plans them: one index over both lists,
// and the two plans made from it. Returns the number of file entries that
// need no work (kept output files plus present input tracks).
std::size_t IndexedDecisions(const EntryList& input, const EntryList& output) {
  const TrackIndex tracks(input, output);
  const Roots roots{"/in/", "/out/"};
  const StagePlan deletions = PlanDeleteFiles(output, tracks, nullptr, {});
  const StagePlan additions =
      PlanAddFiles(input, input, {}, output, {}, tracks, nullptr, {}, roots, FolderIndex(output));
  return FileEntries(output) - deletions.actions.size() + FileEntries(input) -
         additions.actions.size();
}

// The same decisions by the reference tests, each walking the other list.
std::size_t LinearDecisions(const EntryList& input, const EntryList& output) {
  std::size_t settled = 0;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (!output.IsFolder(i) && Mp3Exists(output[i], input)) ++settled;
  }
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (!input.IsFolder(i) && Mp3Exists2(input[i], output)) ++settled;
  }
  return settled;
}

// The indexed decisions over large lists (timed per iteration) against the
// linear reference over small lists, scaled by the square of the size ratio:
// each reference test walks the other list, so its cost grows as n x n.
void Decisions(benchmark::State& state, std::size_t large, std::size_t small, int linear_repeats) {
  const TreeShape large_shape = TreeShape::ForEntries(large);
  const TreeShape small_shape = TreeShape::ForEntries(small);
  const EntryList large_in = RelativeList(large_shape, ".mp3");
  const EntryList large_out = RelativeList(large_shape, ".mp3");
  const EntryList small_in = RelativeList(small_shape, ".mp3");
  const EntryList small_out = RelativeList(small_shape, ".mp3");
  const std::size_t large_settled = FileEntries(large_in) + FileEntries(large_out);
  const std::size_t small_settled = FileEntries(small_in) + FileEntries(small_out);

  double indexed_seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::size_t settled = IndexedDecisions(large_in, large_out);
    const auto end = Clock::now();
    if (settled != large_settled) {
      state.SkipWithError("the indexed decisions left work to do on identical lists");
      return;
    }
    state.SetIterationTime(Seconds(start, end));
    indexed_seconds += Seconds(start, end);
  }

  double linear_seconds = 0;
  for (int r = 0; r < linear_repeats; ++r) {
    const auto start = Clock::now();
    const std::size_t settled = LinearDecisions(small_in, small_out);
    linear_seconds += Seconds(start, Clock::now());
    if (settled != small_settled) {
      state.SkipWithError("the linear decisions left work to do on identical lists");
      return;
    }
  }
  if (state.iterations() == 0 || indexed_seconds <= 0) return;

  DecisionFigures figures;
  figures.large_entries = large_shape.Entries();
  figures.small_entries = small_shape.Entries();
  figures.indexed_seconds = indexed_seconds / static_cast<double>(state.iterations());
  figures.linear_seconds = linear_seconds / linear_repeats;
  const double scale =
      static_cast<double>(figures.large_entries) / static_cast<double>(figures.small_entries);
  figures.linear_estimate = figures.linear_seconds * scale * scale;
  state.counters["entries"] = static_cast<double>(figures.large_entries);
  state.counters["linear_small_ms"] = 1000 * figures.linear_seconds;
  state.counters["linear_est_s"] = figures.linear_estimate;
  state.counters["linear_est/indexed"] = figures.linear_estimate / figures.indexed_seconds;
  decision_figures.push_back(figures);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintSummary() {
  if (run_figures.empty() && decision_figures.empty() && curve_figures.empty()) return;
  std::printf("\nFigures (every ratio measured in this process)%s\n",
              kOptimised ? "" : " -- NOT AN OPTIMISED BUILD, use the release preset");
  const auto heap_per_entry = [](const RunFigures& f) {
    return static_cast<double>(f.peak_heap_growth) / static_cast<double>(f.entries);
  };
  for (const auto& [key, f] : run_figures) {
    const auto& [front, requested, cold] = key;
    const double per_readdir = Median(f.run_per_readdir);
    const double per_stat = Median(f.run_per_stat);
    const double per_pool = Median(f.run_per_pool);
    const double per_entry = heap_per_entry(f);
    std::printf("  %s, %zu + %zu entries, no-op run, %s cache, medians of %zu:\n", FrontName(front),
                f.entries / 2, f.entries / 2, cold ? "cold" : "warm", f.run_per_readdir.size());
    if (front != Front::kSyncUpdate) {
      std::printf("    / serial readdir-only walk of both trees: %.2f (at most %.1f: %s)\n",
                  per_readdir, kMaxRunPerReaddirWalk,
                  Verdict(per_readdir <= kMaxRunPerReaddirWalk));
      std::printf("    / pool-of-%zu readdir-only walk of both trees: %.2f (at most %.1f: %s)\n",
                  kPoolWalkThreads, per_pool, kMaxRunPerPoolWalk,
                  Verdict(per_pool <= kMaxRunPerPoolWalk));
      std::printf("    / serial readdir + lstat walk of both trees: %.2f (below %.1f: %s)\n",
                  per_stat, kMaxRunPerStatWalk, Verdict(per_stat < kMaxRunPerStatWalk));
      std::printf("    peak heap growth: %.0f bytes per entry (at most %.0f: %s)\n", per_entry,
                  kMaxHeapBytesPerEntry, Verdict(per_entry <= kMaxHeapBytesPerEntry));
      continue;
    }
    // It stats every file, as the walk with lstat does, and keeps each
    // file's size and time (16 bytes, in chunks of 16,384 entries, so a
    // small tree pays for the room of a whole chunk) on top of what the run
    // without --update does: the heap limit of that run does not fit it.
    std::printf("    / serial readdir + lstat walk of both trees: %.2f (at most %.1f: %s)\n",
                per_stat, kMaxUpdateRunPerStatWalk, Verdict(per_stat <= kMaxUpdateRunPerStatWalk));
    std::printf("    / serial readdir-only walk of both trees: %.2f\n", per_readdir);
    std::printf("    / pool-of-%zu readdir-only walk of both trees: %.2f\n", kPoolWalkThreads,
                per_pool);
    const auto plain = run_figures.find({Front::kSync, requested, cold});
    if (plain == run_figures.end()) {
      std::printf("    peak heap growth: %.0f bytes per entry\n", per_entry);
      continue;
    }
    std::printf("    peak heap growth: %.0f bytes per entry (without --update: %.0f)\n", per_entry,
                heap_per_entry(plain->second));
    const double with = Median(f.run_seconds);
    const double without = Median(plain->second.run_seconds);
    std::printf("    / the same run without --update: %.1f ms / %.1f ms = %.2f (medians)\n",
                1000 * with, 1000 * without, with / without);
  }
  for (const auto& [key, by_threads] : curve_figures) {
    const auto& [requested, cold] = key;
    std::printf(
        "  the scan of both trees of %zu entries, %s cache, / serial readdir-only walk, / "
        "pool-of-%zu walk:\n",
        TreeShape::ForEntries(requested).Entries(), cold ? "cold" : "warm", kPoolWalkThreads);
    for (const auto& [threads, f] : by_threads) {
      std::printf("    %2zu threads: %.2f, %.2f, medians of %zu\n", threads, Median(f.per_readdir),
                  Median(f.per_pool), f.per_readdir.size());
    }
  }
  for (const DecisionFigures& f : decision_figures) {
    std::printf("  stage 4 + 5 decisions, %zu x %zu entries: %.4f s indexed (under %.0f s: %s)\n",
                f.large_entries, f.large_entries, f.indexed_seconds, kMaxDecisionSeconds,
                Verdict(f.indexed_seconds < kMaxDecisionSeconds));
    std::printf(
        "    linear reference: %.4f s for %zu x %zu, so about %.0f s for %zu x %zu; "
        "%.0f times the indexed time\n",
        f.linear_seconds, f.small_entries, f.small_entries, f.linear_estimate, f.large_entries,
        f.large_entries, f.linear_estimate / f.indexed_seconds);
  }
}

// Tree sizes from "10000,100000"; empty when the text is not such a list.
std::vector<std::size_t> ParseSizes(const std::string& text) {
  std::vector<std::size_t> sizes;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || value == 0) return {};
    sizes.push_back(static_cast<std::size_t>(value));
    at = comma + 1;
  }
  return sizes;
}

}  // namespace
}  // namespace korvane::bench

int main(int argc, char** argv) {
  using namespace korvane::bench;  // NOLINT(google-build-using-namespace)
  std::string sizes_text = "10000,100000";
  if (const char* env = std::getenv("KORVANE_BENCH_SIZES")) sizes_text = env;
  // Takes our own flags out of the arguments before the library sees them.
  std::vector<char*> args;
  const std::string sizes_flag = "--sizes=";
  const std::string make_flag = "--make-trees=";
  const std::string walk_flag = "--walk=";
  std::string make_in;
  std::string walk;
  bool threads_curve = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(sizes_flag, 0) == 0) {
      sizes_text = arg.substr(sizes_flag.size());
    } else if (arg.rfind(make_flag, 0) == 0) {
      make_in = arg.substr(make_flag.size());
    } else if (arg.rfind(walk_flag, 0) == 0) {
      walk = arg.substr(walk_flag.size());
    } else if (arg == "--threads-curve") {
      threads_curve = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!walk.empty()) {
    // Only the walk, for strace: readdir and the folders' opens.
    const std::size_t comma = walk.find(',');
    const std::size_t seen =
        ReaddirEnumerate(walk.substr(0, comma)) +
        (comma == std::string::npos ? 0 : ReaddirEnumerate(walk.substr(comma + 1)));
    std::printf("%zu entries\n", seen);
    return 0;
  }
  const std::vector<std::size_t> sizes = ParseSizes(sizes_text);
  if (sizes.empty()) {
    std::fprintf(stderr, "korvane_bench: bad tree sizes \"%s\" (want e.g. --sizes=10000,100000)\n",
                 sizes_text.c_str());
    return 2;
  }
  if (!make_in.empty()) {
    // Two identical trees of the first size, kept: FOLDER/in and FOLDER/out.
    try {
      const TreeShape shape = TreeShape::ForEntries(sizes.front());
      const std::string root = make_in + "/";
      MakeFolder(root + "in");
      MakeFolder(root + "out");
      BuildTree(root + "in/", shape);
      BuildTree(root + "out/", shape);
      std::printf("%zu entries in each of %sin and %sout\n", shape.Entries(), root.c_str(),
                  root.c_str());
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "korvane_bench: %s\n", e.what());
      return 1;
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  benchmark::AddCustomContext("korvane build", kOptimised ? "optimised" : "NOT optimised");

  // Dropping the cache needs root; without it there are no cold figures.
  const bool can_go_cold = DropPageCache();
  if (!can_go_cold) {
    std::fprintf(stderr,
                 "korvane_bench: the page cache cannot be dropped here (it needs root): warm "
                 "figures only\n");
  }
  for (const bool cold : {false, true}) {
    if (cold && !can_go_cold) break;
    for (const std::size_t size : sizes) {
      // Enough runs that the median holds when other work shares the machine;
      // a cold run reads the disk, and fewer do.
      const auto iterations = static_cast<benchmark::IterationCount>(
          cold ? (size >= 100000 ? 3 : 5)
               : std::max<std::size_t>(9, std::min<std::size_t>(50, 500000 / size)));
      const std::string tail = "/" + std::to_string(size) + (cold ? "/cold" : "");
      for (const Front front : {Front::kSync, Front::kSyncUpdate, Front::kWindow}) {
        benchmark::RegisterBenchmark(("NoOpRun/" + std::string(FrontName(front)) + tail).c_str(),
                                     NoOpRun, size, front, cold)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
      }
      if (!threads_curve) continue;
      for (const std::size_t threads : {1, 2, 4, 6, 8, 12, 16, 24}) {
        benchmark::RegisterBenchmark(("ScanThreads/" + std::to_string(threads) + tail).c_str(),
                                     ScanThreads, size, threads, cold)
            ->UseManualTime()
            ->Iterations(cold ? 3 : 9)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RegisterBenchmark("Decisions/100000x100000", Decisions, 100000, 2000, 3)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);

  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane_bench: %s\n", e.what());
    status = 1;
  }
  std::fflush(stdout);
  TheScratch().Remove();
  benchmark::Shutdown();
  return status;
}
