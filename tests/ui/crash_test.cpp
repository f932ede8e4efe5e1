// Runs of the program killed as a power cut would kill them: the run and the
// tools it started, at once, at moments spread over a whole run, each kill
// followed by the next start. Whatever a kill leaves, the next runs clean up
// and finish: no track is ever taken for done while it is half written.
// Real decoders and encoder; skipped when one of them is not installed.
//
// Each kill moment is a part of a whole run's length, drawn from a seed and
// printed with it. The seeds are KORVANE_CRASH_SEED (1 by default) onwards,
// two to a round that starts from an empty mirror; a failure names the
// seeds of its round. To replay that round:
//   KORVANE_CRASH_SEED=<its first seed> KORVANE_CRASH_KILLS=2
//   app_tests --gtest_filter='CrashTest.*'   (one command line)
// KORVANE_CRASH_KILLS (40 by default) sets how many kills a test run makes.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/pipeline_converter.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/recording_display.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ReadFile;
using testing::TempTree;

class SilentShell : public Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

// How a run in its child process ended.
enum ChildStatus {
  kCompletedQuietly = 0,  // completed, no message box shown
  kShowedAMessage = 3,    // completed, but some box was shown
  kDidNotComplete = 4,    // cancelled or refused
  kThrew = 5,             // an exception ended the run
};

// Starts one run of the program in a child process that leads its own
// process group, which the tools it starts join: killing the group is
// a power cut for the run and its tools.
pid_t StartRun(const std::string& pf, const std::string& in, const std::string& out) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::setpgid(pid, pid);  // either side may come first
    return pid;
  }
  ::setpgid(0, 0);
  int status = kThrew;
  try {
    const auto fs = CreateNativeFileSystem();
    const auto runner = CreateNativeProcessRunner();
    PipelineConverter converter(*fs, *runner, pf, pf);
    testing::RecordingDisplay display;
    display.record_pumps = false;
    SilentShell shell;
    Synchronizer sync(RunServices{*fs, display, converter, shell, pf});
    const RunResult result = sync.Run(in, out);
    if (result.outcome != RunOutcome::kCompleted) {
      status = kDidNotComplete;
    } else {
      status = display.messages.empty() ? kCompletedQuietly : kShowedAMessage;
    }
  } catch (...) {
    status = kThrew;
  }
  ::_exit(status);  // never back into the test framework
}

// Reaps every process of the group `pgid`: the run and, as this process is
// their subreaper, tools that a kill left without a parent.
void ReapGroup(pid_t pgid) {
  int status = 0;
  while (::waitpid(-pgid, &status, 0) > 0 || errno == EINTR) {
  }
}

// The size of the file at `path`, or -1.
std::int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"flac", "oggenc", "oggdec", "lame"}) {
      const std::optional<std::string> path = FindProgramOnPath(name);
      if (!path) GTEST_SKIP() << name << " is not installed: the crash test needs it";
      tools_[name] = *path;
    }
    // Tools whose run is killed are handed to this process, to be reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    subreaper_ = true;
  }

  void TearDown() override {
    if (subreaper_) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  bool Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), tools_.at(name));
    return runner_->RunAndWait(PlainArguments(args)) == 0;
  }

  // One run to its end; its child status.
  int CompleteRun() {
    const pid_t pid = StartRun(pf_, in_, out_);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ReapGroup(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // One run killed, with every process of its group, `delay` after its
  // start. A run that ended before is left alone: then its child status,
  // else nullopt.
  std::optional<int> KilledRun(Clock::duration delay) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = StartRun(pf_, in_, out_);
    std::this_thread::sleep_until(start + delay);
    int status = 0;
    // Not reaped yet, the run's pid and group cannot be anyone else's.
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    if (running) ::kill(-pid, SIGKILL);
    ReapGroup(pid);
    if (running) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What a finished mirror must be, checked after the run that completed.
  void ExpectFinishedMirror(const std::string& context) {
    SCOPED_TRACE(context);
    std::vector<std::string> expected{"out/A/", "out/A/B/", "out/S/"};
    for (const auto& [source, mp3] : tracks_) expected.push_back("out/" + mp3);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree_.List("out"), expected) << "no temporary file, no missing track";
    EXPECT_EQ(
        tree_.List("prog"),
        (std::vector<std::string>{"prog/FLAC/", "prog/FLAC/flac", "prog/Lame/", "prog/Lame/lame",
                                  "prog/OGG/", "prog/OGG/oggdec", "prog/logfile.txt"}))
        << "no Temp.wav";
    // What the kills left went quietly; a temporary file in the mirror goes
    // as a file without a source, with its "Deleting: " line.
    const std::string log = ReadFile(pf_ + "logfile.txt");
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    for (std::size_t at = log.find("Deleting: "); at != std::string::npos;
         at = log.find("Deleting: ", at + 1)) {
      const std::string line = log.substr(at, log.find("\r\n", at) - at);
      EXPECT_NE(line.find("/.korvane-"), std::string::npos) << line;
      ++temporaries_deleted_;
    }
    for (const auto& [source, mp3] : tracks_) {
      SCOPED_TRACE(mp3);
      if (source.ends_with(".mp3")) {
        EXPECT_TRUE(tree_.Read("in/" + source) == tree_.Read("out/" + mp3)) << "copy differs";
      }
      const std::string check = tree_.Path("check.wav");
      std::filesystem::remove(check);
      ASSERT_TRUE(Tool("lame", {"--quiet", "--decode", out_ + mp3, check}));
      // The whole length: a part of a track falls short by far more than
      // the one frame that an encoder may add or drop.
      EXPECT_NEAR(static_cast<double>(SizeOf(check)), static_cast<double>(wav_size_), 1152 * 4);
    }
  }

  TempTree tree_;
  std::map<std::string, std::string> tools_;
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  bool subreaper_ = false;
  std::string pf_ = tree_.Path("prog/");
  std::string in_ = tree_.Path("in/");
  std::string out_ = tree_.Path("out/");
  // Input entry -> its output entry.
  const std::map<std::string, std::string> tracks_ = {
      {"A/B/01 First.flac", "A/B/01 First.mp3"}, {"A/B/02 Second.flac", "A/B/02 Second.mp3"},
      {"A/B/03 Third.ogg", "A/B/03 Third.mp3"},  {"A/04 Fourth.ogg", "A/04 Fourth.mp3"},
      {"S/05 Copied.mp3", "S/05 Copied.mp3"},    {"S/06 Copied too.mp3", "S/06 Copied too.mp3"},
      {"07 Root.flac", "07 Root.mp3"},
  };
  std::int64_t wav_size_ = 0;
  int temporaries_deleted_ = 0;
};

TEST_F(CrashTest, RunsKilledAtAnyMomentLeaveNothingHalfDoneAndTheNextRunsFinish) {
  tree_.Link("prog/FLAC/flac", tools_.at("flac"));
  tree_.Link("prog/OGG/oggdec", tools_.at("oggdec"));
  tree_.Link("prog/Lame/lame", tools_.at("lame"));
  const std::string wav = tree_.Path("tone.wav");
  tree_.File("tone.wav", testing::WavBytes(1500));
  wav_size_ = SizeOf(wav);
  tree_.Folder("in/A/B");
  tree_.Folder("in/S");
  tree_.Folder("out");
  for (const auto& [source, mp3] : tracks_) {
    const std::string path = in_ + source;
    bool made = false;
    if (source.ends_with(".flac")) made = Tool("flac", {"--silent", "-o", path, wav});
    if (source.ends_with(".ogg")) made = Tool("oggenc", {"--quiet", "-o", path, wav});
    if (source.ends_with(".mp3")) made = Tool("lame", {"--quiet", wav, path});
    ASSERT_TRUE(made) << source;
  }

  // The length of a whole run here, the median of three: the kill moments
  // are parts of it.
  std::vector<Clock::duration> lengths;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove_all(tree_.Path("out"));
    tree_.Folder("out");
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(CompleteRun(), kCompletedQuietly);
    lengths.push_back(Clock::now() - start);
    ExpectFinishedMirror("a whole run");
  }
  std::sort(lengths.begin(), lengths.end());
  const Clock::duration whole = lengths[1];

  // Rounds from an empty mirror: a few kills, each hitting the run that
  // the one before left behind, then one run that completes.
  const char* seed_text = std::getenv("KORVANE_CRASH_SEED");
  const char* kills_text = std::getenv("KORVANE_CRASH_KILLS");
  const std::uint32_t first_seed = seed_text != nullptr ? std::stoul(seed_text) : 1;
  const int kills = kills_text != nullptr ? std::stoi(kills_text) : 40;
  constexpr int kKillsPerRound = 2;
  int killed = 0;
  for (int k = 0; k < kills;) {
    std::filesystem::remove_all(tree_.Path("out"));
    tree_.Folder("out");
    std::string round = "seeds";
    for (int i = 0; i < kKillsPerRound && k < kills; ++i, ++k) {
      const std::uint32_t seed = first_seed + static_cast<std::uint32_t>(k);
      std::mt19937 rng(seed);
      // Up to a little past the end of a whole run.
      const double part = std::uniform_real_distribution<double>(0.0, 1.05)(rng);
      const auto delay = std::chrono::duration_cast<Clock::duration>(whole * part);
      const std::optional<int> ended = KilledRun(delay);
      const bool hit = !ended.has_value();
      killed += hit ? 1 : 0;
      if (ended) {
        EXPECT_EQ(*ended, kCompletedQuietly) << "seed " << seed;
      }
      std::printf("kill seed %u: %.3f of a run, %lld us%s\n", seed, part,
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(delay).count()),
                  hit ? "" : " (the run had ended)");
      round += ' ';
      round += std::to_string(seed);
    }
    ASSERT_EQ(CompleteRun(), kCompletedQuietly) << round;
    ExpectFinishedMirror(round);
    if (HasFailure()) break;
  }
  std::printf(
      "%d of %d runs killed before their end; a whole run took %lld ms; the runs after them "
      "deleted %d temporary files of the mirror\n",
      killed, kills,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()),
      temporaries_deleted_);
  // The machine's load may change after the measurement; a kill schedule
  // that hardly ever hits a running run has lost its point all the same.
  EXPECT_GT(killed, kills / 4) << "too few kills hit a run that was going";
}

}  // namespace
}  // namespace korvane
