// How often a run's pumps reach the event loop: quick pumps are thinned out,
// and the window is up to date whenever the run blocks (a tool, a copy, a
// box). Timed by a clock of the test's own, never by the real one.
#include "ui/pump_throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pipeline_converter.h"
#include "platform/process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/fake_windowing.h"
#include "tests/ui/stub_services.h"
#include "ui/main_form.h"

namespace korvane {
namespace {

using ::korvane::testing::FakeWindowing;
using ::korvane::testing::FaultyFileSystem;
using ::korvane::testing::Native;
using ::korvane::testing::PerSystem;
using ::korvane::testing::RecordingShell;
using ::korvane::testing::ShownBox;
using ::korvane::testing::TempTree;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(PumpThrottleTest, QuickPumpsWaitTheIntervalCountedFromTheEndOfTheLastHandling) {
  steady_clock::time_point now{};
  ui::PumpThrottle throttle([&] { return now; });
  const struct {
    int later_ms;     // clock advance before the pump
    bool due;         // whether it handles events
    int handling_ms;  // how long handling them takes, when it does
  } pumps[] = {
      {0, true, 0},     // the first pump of all
      {0, false, 0},    //
      {14, false, 0},   // just short of the interval
      {1, true, 40},    // the interval is up; a handler runs for 40 ms inside it
      {10, false, 0},   // 10 ms after that handling ended, not after it began
      {5, true, 0},     //
      {1000, true, 0},  // a long step in between
  };
  int k = 0;
  for (const auto& p : pumps) {
    SCOPED_TRACE(k++);
    now += milliseconds(p.later_ms);
    EXPECT_EQ(throttle.Due(), p.due);
    if (throttle.Due()) {
      now += milliseconds(p.handling_ms);
      throttle.Handled();
    }
  }
}

// A loop of quick steps pumps after every one: the clock is read about as
// often as handlings are due, not at every pump, and a pace that slows all
// at once still gets its events handled within a bounded number of pumps.
TEST(PumpThrottleTest, TheClockIsReadOnlyAsOftenAsTheIntervalNeeds) {
  steady_clock::time_point now{};
  long reads = 0;
  ui::PumpThrottle throttle([&] {
    ++reads;
    return now;
  });
  struct Phase {
    long pumps;
    std::chrono::microseconds step;  // the time each step of the loop takes
  };
  long handled = 0;
  long late_by_most = 0;  // pumps between an interval's end and its handling
  std::optional<steady_clock::time_point> last;
  long pumps_since_due = 0;
  std::vector<long> reads_by_phase;
  for (const Phase& phase : {Phase{200000, std::chrono::microseconds(1)},
                             Phase{2000, std::chrono::microseconds(5000)}}) {
    const long reads_before = reads;
    for (long k = 0; k < phase.pumps; ++k) {
      now += phase.step;
      if (last && now - *last >= ui::kPumpInterval) ++pumps_since_due;
      if (throttle.Due()) {
        late_by_most = std::max(late_by_most, pumps_since_due);
        pumps_since_due = 0;
        ++handled;
        throttle.Handled();
        last = now;
      }
    }
    reads_by_phase.push_back(reads - reads_before);
  }
  // 0.2 s of quick steps and 10 s of slow ones: some 13 + 667 handlings.
  EXPECT_GT(handled, 600);
  EXPECT_LT(reads_by_phase[0], 200000 / ui::PumpThrottle::kMostPumpsUnread * 2)
      << "read at nearly every quick pump";
  EXPECT_LE(late_by_most, ui::PumpThrottle::kMostPumpsUnread);
}

// What the screen shows: the window as it stood when events were last
// handled.
struct Screen {
  std::string stage;
  std::string activity;
  std::optional<std::size_t> selected;
  std::size_t input_rows = 0;
  int progress = 0;
  friend bool operator==(const Screen&, const Screen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Screen& s) {
  return os << "{" << s.stage << " | " << s.activity << " | row "
            << (s.selected ? std::to_string(*s.selected) : "-") << " of " << s.input_rows
            << " | progress " << s.progress << "}";
}

// Each tool writes the file its command line names: after "-o" or "-w" (the
// decoders), else last (the encoder). It first lets the test look at the
// screen, as a user would while the tool blocks the window.
class LookingRunner : public ProcessRunner {
 public:
  std::function<void(const std::vector<std::string>&)> on_run;
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                const HeldFile* handed) override {
    std::vector<std::string> argv;
    for (const ProgramArgument& a : command) argv.push_back(a.text);
    if (on_run) on_run(argv);
    std::string output = argv.back();
    for (std::size_t i = 1; i + 1 < argv.size(); ++i) {
      // (the Windows template names oggdec's output with "-w")
      if (argv[i] == "-o" || argv[i] == "-w") output = argv[i + 1];
    }
    // The encoder's file is handed to it (on POSIX systems by a descriptor
    // that this process does not have under that number).
    if (handed != nullptr) output = handed->path();
    std::ofstream(output) << "audio";
    return 0;
  }
};

class LookingFileSystem : public FaultyFileSystem {
 public:
  std::function<void(const std::string&)> on_copy;
  FileOutcome CopyFile(const std::string& from, const std::string& to) override {
    if (on_copy) on_copy(from);
    return FaultyFileSystem::CopyFile(from, to);
  }
};

// A whole run with a clock that never moves: after the first pump, every pump
// that the throttle may skip is skipped. Whatever blocks must still find the
// screen showing the window as it is.
TEST(BlockingStepTest, ScreenIsUpToDateWheneverTheRunBlocks) {
  TempTree tree;
  const std::string in = Native(tree.Path("in/"));
  const std::string out = Native(tree.Path("out/"));
  const std::string program_folder = Native(tree.Path("prog/"));
  tree.File("prog/setup.ini",
            "[Velmor's Korvane Synchronizer]\r\nInDir=" + in + "\r\nOutDir=" + out + "\r\n");
  tree.File("in/a.flac");
  tree.File("in/Album/b.ogg");
  tree.File("in/c.mp3");
  tree.File("out/old.mp3");  // cannot be deleted: a box in stage 4

  FakeWindowing win;
  LookingFileSystem fs;
  fs.Fail("DeleteFile", "old.mp3");
  LookingRunner runner;
  PipelineConverter converter(fs, runner, program_folder, program_folder);
  RecordingShell shell;
  TMainForm form(win, fs, converter, shell, program_folder + "Korvane",
                 ProgramPlaces::AllIn(program_folder), [] { return steady_clock::time_point{}; });

  const auto now = [&] {
    return Screen{win.text("LabelTask"), win.text("LabelDoing"), win.selected_row("ListBox1"),
                  win.rows("ListBox1").size(), win.progress_position()};
  };
  Screen screen;
  win.on_pump = [&] { screen = now(); };
  // The blocking steps in order under the activity the screen showed then
  // (the order of the tracks is the folder listing's).
  std::map<std::string, std::vector<std::string>> seen;
  const auto blocked = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(screen, now());
    seen[screen.activity].push_back(step);
  };
  runner.on_run = [&](const std::vector<std::string>& argv) {
    blocked(argv[0].substr(program_folder.size()));
  };
  fs.on_copy = [&](const std::string& from) { blocked("copy " + from.substr(in.size())); };
  win.on_box = [&](const ShownBox& box) { blocked("box " + box.text); };
  // The stand-in tools write no real audio, so each conversion also brings
  // up the box that reports its tags as not copied: one more blocking step.
  win.box_answers = {ui::kAnswerOk, ui::kAnswerOk, ui::kAnswerOk, ui::kAnswerCancel};

  ASSERT_TRUE(win.Click("StartBtn"));
  // The tools below the program folder, as each system names them.
  const std::string flac = PerSystem<std::string>("FLAC/flac", "FLAC\\flac.exe");
  const std::string oggdec = PerSystem<std::string>("OGG/oggdec", "OGG\\oggdec.exe");
  const std::string lame = PerSystem<std::string>("Lame/lame", "Lame\\lame.exe");
  using Steps = std::vector<std::string>;
  EXPECT_EQ(seen,
            (std::map<std::string, Steps>{
                {"Deleting: " + out + "old.mp3", Steps{"box Failed to delete: " + out + "old.mp3"}},
                {"Transfering: " + in + Native("Album/b.ogg"),
                 Steps{oggdec, lame, "box Tags not copied: " + in + Native("Album/b.ogg")}},
                {"Transfering: " + in + "a.flac",
                 Steps{flac, lame, "box Tags not copied: " + in + "a.flac"}},
                {"Transfering: " + in + "c.mp3", Steps{"copy c.mp3"}},
                {"Completed", Steps{"box Finished. Open log?"}},
            }));
}

}  // namespace
}  // namespace korvane
