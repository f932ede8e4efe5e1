// The stoppable runner's piped run against stand-in tools, on every system: the stream that
// crosses, both statuses, the end of input and the broken pipe that keep
// either side from waiting for ever, descriptors that reach no one else, the
// side that cannot start, and a stop that ends both.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stoppable_process.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::InheritableProbe;
using testing::NoChildLeft;
using testing::PerSystem;
using testing::ProgramFile;
using testing::StandIn;
using testing::TempTree;
using Clock = std::chrono::steady_clock;

// More than a pipe holds (64 KiB): the producer must wait for the consumer
// to read.
constexpr std::size_t kLong = 3 * 1024 * 1024;

// How a killed stand-in ends, and one whose write found no reader (POSIX:
// SIGPIPE; Windows: the write fails and the stand-in ends with 122).
const int kKilled = PerSystem(137, 1);
const int kBrokenPipe = PerSystem(141, 122);

class PipedRunTest : public ::testing::Test {
 protected:
  PipedRunTest() {
    StandIn::Install(producer_);
    StandIn::Install(consumer_);
  }

  std::vector<ProgramArgument> Producer() const { return {{producer_, true}}; }
  std::vector<ProgramArgument> Consumer() const { return {{consumer_, true}, {drunk_, true}}; }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string producer_ = tree_.Path("bin dir/" + ProgramFile("decoder"));
  std::string consumer_ = tree_.Path("bin dir/" + ProgramFile("encoder"));
  std::string drunk_ = tree_.Path("drunk");
  std::unique_ptr<StoppableProcessRunner> runner_ = CreateStoppableProcessRunner();
};

TEST_F(PipedRunTest, StreamCrossesAndEachSideEndsWhateverTheOtherDoes) {
  struct Case {
    const char* what;
    const char* producer;
    const char* consumer;
    int producer_status;
    int consumer_status;
    std::optional<std::size_t> drunk;  // what reached the consumer's file, if it wrote one
  };
  const std::string long_pour = "pour=" + std::to_string(kLong);
  const Case cases[] = {
      {"both end well", long_pour.c_str(), "drink=1", 0, 0, kLong},
      {"each status comes back", "pour=10 exit=3", "drink=1 exit=5", 3, 5, 10},
      // The consumer sees the end of its input when the producer ends.
      {"producer fails mid-stream", "pour=5000 exit=1", "drink=1", 1, 0, 5000},
      {"producer is killed mid-stream", "pour=5000 kill", "drink=1", kKilled, 0, 5000},
      {"producer writes nothing", "exit=0", "drink=1", 0, 0, 0},
      // The producer's next write breaks, which ends it.
      {"consumer ends without reading", long_pour.c_str(), "exit=2", kBrokenPipe, 2, std::nullopt},
      {"consumer is killed", long_pour.c_str(), "kill", kBrokenPipe, kKilled, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in_.Forget();
    std::filesystem::remove(drunk_);
    stand_in_.Behave("decoder", c.producer);
    stand_in_.Behave("encoder", c.consumer);
    const auto start = Clock::now();

    const PipedStatuses statuses = runner_->RunPipedAndWait(Producer(), Consumer());

    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(statuses.producer, c.producer_status);
    EXPECT_EQ(statuses.consumer, c.consumer_status);
    if (c.drunk) {
      ASSERT_TRUE(tree_.Exists("drunk"));
      EXPECT_EQ(tree_.Read("drunk"), StandIn::Poured(*c.drunk));
    } else {
      EXPECT_FALSE(tree_.Exists("drunk"));
    }
    EXPECT_EQ(stand_in_.Calls().size(), 2U);
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(PipedRunTest, EachSideGetsItsOwnEndAndNoOtherDescriptor) {
  // A descriptor of ours without close-on-exec, and a program that another
  // thread starts while the pipe is open: were an end of the pipe to reach
  // it, the consumer would not see the end of its input before it ended.
  const InheritableProbe probe(tree_.Path("probe file"));
  const std::string sleeper = tree_.Path("bin dir/" + ProgramFile("sleeper"));
  StandIn::Install(sleeper);
  stand_in_.Behave("sleeper", "sleep=4000");
  stand_in_.Behave("decoder", "sleep=500 pour=100");
  stand_in_.Behave("encoder", "drink=1");
  std::thread next_door([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(runner_->RunAndWait({{sleeper, true}}), 0);
  });
  const auto start = Clock::now();
  const PipedStatuses statuses = runner_->RunPipedAndWait(Producer(), Consumer());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000)) << "it waited for the sleeper";
  next_door.join();

  EXPECT_EQ(statuses.producer, 0);
  EXPECT_EQ(statuses.consumer, 0);
  EXPECT_EQ(tree_.Read("drunk"), StandIn::Poured(100));
  const auto calls = stand_in_.Calls();
  ASSERT_EQ(calls.size(), 3U);
  std::vector<std::string> streams;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.argv[0]);
    EXPECT_EQ(call.fds, PerSystem(std::vector<int>{0, 1, 2}, std::vector<int>{}));
    EXPECT_EQ(call.inherited, PerSystem<std::string>("", "no"));
    streams.push_back(call.streams);
  }
  // The sleeper has the null device only; the decoder writes to the pipe,
  // the encoder reads from it.
  std::sort(streams.begin(), streams.end());
  EXPECT_EQ(streams,
            (std::vector<std::string>{"null null null", "null other null", "other null null"}));
}

TEST_F(PipedRunTest, SideThatCannotStartIsToldAndNothingIsLeftRunning) {
  tree_.File("bin dir/not a program", "text");  // no execute bit
  const std::string missing = tree_.Path("bin dir/missing");
  const std::string not_a_program = tree_.Path("bin dir/not a program");
  // A producer that would write for a long time unless stopped.
  stand_in_.Behave("decoder", "sleep=20000 pour=10");
  stand_in_.Behave("encoder", "drink=1");
  struct Case {
    std::vector<ProgramArgument> producer;
    std::vector<ProgramArgument> consumer;
    bool producer_started;
  };
  const Case cases[] = {
      {{{missing, true}}, Consumer(), false},
      {{{not_a_program, true}}, Consumer(), false},
      {{}, Consumer(), false},
      {Producer(), {{missing, true}}, true},
      {Producer(), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.producer.empty() ? "(none)" : c.producer[0].text);
    SCOPED_TRACE(c.consumer.empty() ? "(none)" : c.consumer[0].text);
    stand_in_.Forget();
    const auto start = Clock::now();

    const PipedStatuses statuses = runner_->RunPipedAndWait(c.producer, c.consumer);

    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(statuses.consumer, std::nullopt);
    if (c.producer_started) {
      EXPECT_EQ(statuses.producer, 143) << "stopped, not let run on";
    } else {
      EXPECT_EQ(statuses.producer, std::nullopt);
      // The consumer is never tried after a producer that could not start.
      EXPECT_TRUE(stand_in_.Calls().empty());
    }
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(PipedRunTest, StopAllEndsBothSidesAndStartsNoFurtherRun) {
  stand_in_.Behave("decoder", "pour=10 sleep=20000");
  stand_in_.Behave("encoder", "drink=1");
  std::thread user([this] {
    while (stand_in_.Calls().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner_->StopAll();
  });
  const auto start = Clock::now();
  const PipedStatuses statuses = runner_->RunPipedAndWait(Producer(), Consumer());
  user.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(statuses.producer, 143);
  EXPECT_EQ(statuses.consumer, 143);
  EXPECT_TRUE(NoChildLeft());

  stand_in_.Forget();
  const PipedStatuses later = runner_->RunPipedAndWait(Producer(), Consumer());
  EXPECT_EQ(later.producer, 143);
  EXPECT_EQ(later.consumer, 143);
  EXPECT_TRUE(stand_in_.Calls().empty());
}

}  // namespace
}  // namespace korvane
