// The stoppable process runner against the stand-in tool, one contract on
// every system: tools run side by side with the null device as their
// standard streams and nothing else of ours, a stop ends them and the
// helpers they started, and nothing starts after it.
#include <chrono>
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
using testing::PerSystem;
using testing::ProgramFile;
using testing::StandIn;
using testing::StandInCall;
using testing::TempTree;

class StoppableProcessTest : public ::testing::Test {
 protected:
  StoppableProcessTest() {
    for (const char* name : {"a", "b", "c"}) StandIn::Install(Tool(name));
  }

  std::string Tool(const std::string& name) const {
    return tree_.Path("Program Files/T\xC3\xB8ols & Co/" + ProgramFile(name));
  }

  // The starts recorded so far by the stand-ins named `name`.
  std::vector<StandInCall> CallsOf(const std::string& name) const {
    std::vector<StandInCall> calls;
    for (StandInCall& call : stand_in_.Calls()) {
      if (call.argv.at(0) == name || call.argv.at(0) == Tool(name)) calls.push_back(call);
    }
    return calls;
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::unique_ptr<StoppableProcessRunner> runner_ = CreateStoppableProcessRunner();
};

TEST_F(StoppableProcessTest, ToolsSideBySideGetTheirOwnStatusTheNullDeviceAndNoOtherHandle) {
  // Opened inheritable, as a library might: no tool may get it.
  const InheritableProbe probe(tree_.Path("probe file"));
  const std::vector<std::string> names = {"a", "b", "c"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    stand_in_.Behave(names[i], "sleep=500 exit=" + std::to_string(10 + i));
  }
  std::vector<std::optional<int>> statuses(names.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < names.size(); ++i) {
    threads.emplace_back([&, i] {
      statuses[i] = runner_->RunAndWait({{Tool(names[i]), true}, {"-x", false}});
    });
  }
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(statuses[i], static_cast<int>(10 + i));
    const std::vector<StandInCall> calls = CallsOf(names[i]);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{Tool(names[i]), "-x"}));
    EXPECT_EQ(calls[0].streams, "null null null");
    EXPECT_EQ(calls[0].fds, PerSystem<std::vector<int>>({0, 1, 2}, {}));
    EXPECT_EQ(calls[0].inherited, PerSystem<std::string>("", "no"));
    EXPECT_TRUE(testing::NothingLeftOf(calls[0]));
  }
  EXPECT_TRUE(testing::NoChildLeft());
}

TEST_F(StoppableProcessTest, StopEndsEveryToolAndItsHelpersAndLaterRunsStartNothing) {
  // Tools that would run for half a minute, each with a helper that would
  // outlive it by as much.
  stand_in_.Behave("a", "helper sleep=30000");
  stand_in_.Behave("b", "helper sleep=30000");
  stand_in_.Behave("helper", "sleep=60000");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::optional<int>> statuses(2);
  std::vector<std::thread> threads;
  threads.emplace_back([&] { statuses[0] = runner_->RunAndWait({{Tool("a"), true}}); });
  threads.emplace_back([&] { statuses[1] = runner_->RunAndWait({{Tool("b"), true}}); });
  while (CallsOf("helper").size() < 2 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(CallsOf("helper").size(), 2U);

  runner_->StopAll();
  for (std::thread& t : threads) t.join();

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(statuses[0], StoppableProcessRunner::kStoppedStatus);
  EXPECT_EQ(statuses[1], StoppableProcessRunner::kStoppedStatus);
  for (const StandInCall& helper : CallsOf("helper")) {
    EXPECT_TRUE(testing::AwaitEnd(helper)) << "helper " << helper.ids << " still runs";
  }

  // Refused at once: nothing starts, from any thread.
  stand_in_.Forget();
  const auto later = std::chrono::steady_clock::now();
  std::optional<int> other;
  std::thread([&] { other = runner_->RunAndWait({{Tool("c"), true}}); }).join();
  EXPECT_EQ(runner_->RunAndWait({{Tool("a"), true}}), StoppableProcessRunner::kStoppedStatus);
  EXPECT_EQ(other, StoppableProcessRunner::kStoppedStatus);
  EXPECT_LT(std::chrono::steady_clock::now() - later, std::chrono::seconds(1));
  EXPECT_TRUE(stand_in_.Calls().empty());
}

TEST_F(StoppableProcessTest, ProgramThatCannotStartGivesNothingAndTheRunnerGoesOn) {
  const std::vector<std::vector<ProgramArgument>> commands = {
      {},
      {{tree_.Path(ProgramFile("missing")), true}},
      {{tree_.Path("notes.txt"), true}},  // not a program
  };
  tree_.File("notes.txt", "text");
  for (const auto& command : commands) {
    SCOPED_TRACE(command.empty() ? "<empty>" : command[0].text);
    EXPECT_EQ(runner_->RunAndWait(command), std::nullopt);
  }
  EXPECT_EQ(runner_->RunAndWait({{Tool("a"), true}}), 0);
  EXPECT_TRUE(testing::NoChildLeft());
}

}  // namespace
}  // namespace korvane
