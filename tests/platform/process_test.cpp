// The native process runner, driven against the stand-in tool.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::NoChildLeft;
using testing::ScopedCurrentFolder;
using testing::ScopedEnv;
using testing::StandIn;
using testing::TempTree;

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() { StandIn::Install(tool_); }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string tool_ = tree_.Path("Program Files/Conv/tool");
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
};

TEST_F(ProcessTest, EveryArgumentArrivesUnchanged) {
  const std::vector<std::string> argv = {
      tool_,       "",           "two words",   "\"quoted\"", "say \"hi\" now", "-o",
      "--vbr-new", "line\nfeed", "back\\slash", "tab\there",  "$HOME *.flac",   "caf\xC3\xA9",
      "'single'",  "trailing "};
  EXPECT_EQ(runner_->RunAndWait(argv), 0);
  EXPECT_EQ(stand_in_.Argvs(), std::vector<std::vector<std::string>>{argv});
}

TEST_F(ProcessTest, PathWithBlanksStartsThatProgramOnly) {
  // The words before the blank name a program too; it must never run.
  StandIn::Install(tree_.Path("Program"));
  EXPECT_EQ(runner_->RunAndWait({tool_, "x"}), 0);
  EXPECT_EQ(stand_in_.Argvs(), (std::vector<std::vector<std::string>>{{tool_, "x"}}));
}

TEST_F(ProcessTest, ChildGetsEnvironmentAndCurrentFolderButNoOtherDescriptor) {
  tree_.Folder("work dir");
  const ScopedEnv probe("KORVANE_STAND_IN_PROBE", "probe value");
  const ScopedCurrentFolder cwd(tree_.Path("work dir"));
  // Descriptors opened without close-on-exec, as a library might.
  const int file = ::open(tree_.Path("record").c_str(), O_WRONLY | O_CREAT, 0644);
  int pipe_fds[2] = {-1, -1};
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipe_fds), 0);

  EXPECT_EQ(runner_->RunAndWait({tool_}), 0);
  ::close(file);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  const auto calls = stand_in_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].probe, "probe value");
  EXPECT_EQ(calls[0].cwd, std::filesystem::canonical(tree_.Path("work dir")).string());
  EXPECT_EQ(calls[0].fds, (std::vector<int>{0, 1, 2}));
}

TEST_F(ProcessTest, ReturnsExitStatusOrSignalAndReapsTheChild) {
  struct Case {
    const char* behaviour;
    int status;
  };
  const Case cases[] = {
      {"exit=0", 0}, {"exit=1", 1}, {"exit=255", 255}, {"signal=15", 128 + 15}, {"signal=9", 137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    stand_in_.Behave("tool", c.behaviour);
    EXPECT_EQ(runner_->RunAndWait({tool_}), c.status);
    EXPECT_TRUE(NoChildLeft());
  }
}

void OnAlarm(int /*signal*/) {}

TEST_F(ProcessTest, WaitOutlastsInterruptingSignals) {
  // A handler without SA_RESTART makes a blocked waitpid return EINTR.
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  itimerval timer{};
  timer.it_interval.tv_usec = 20'000;
  timer.it_value.tv_usec = 20'000;
  ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

  stand_in_.Behave("tool", "sleep=300 exit=7");
  const std::optional<int> status = runner_->RunAndWait({tool_});

  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(stand_in_.Calls().size(), 1u);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesNothing) {
  tree_.File("plain.txt", "not a program");
  tree_.File("garbage", "\x01\x02 not an executable format");
  ::chmod(tree_.Path("garbage").c_str(), 0755);
  tree_.Folder("folder");
  // No search of PATH: a bare name is a path relative to the current folder.
  const ScopedCurrentFolder cwd(tree_.root());
  const std::vector<std::vector<std::string>> cases = {
      {},
      {tree_.Path("missing"), "a"},
      {tree_.Path("Program Files/Conv/missing")},
      {tree_.Path("plain.txt")},
      {tree_.Path("garbage")},
      {tree_.Path("folder")},
      {"sh", "-c", "true"},
  };
  for (const auto& argv : cases) {
    SCOPED_TRACE(argv.empty() ? "<empty>" : argv[0]);
    EXPECT_EQ(runner_->RunAndWait(argv), std::nullopt);
    EXPECT_TRUE(NoChildLeft());
  }
  EXPECT_TRUE(stand_in_.Calls().empty());
}

TEST(FindProgramOnPathTest, FirstRunnableFileOnPath) {
  TempTree tree;
  tree.File("a/tool", "not runnable");  // no execute bit
  tree.Folder("b/tool");                // a folder
  tree.File("c/tool", "#!/bin/sh\n");
  tree.File("d/tool", "#!/bin/sh\n");
  ::chmod(tree.Path("c/tool").c_str(), 0755);
  ::chmod(tree.Path("d/tool").c_str(), 0755);
  tree.File("cwd/tool", "#!/bin/sh\n");
  ::chmod(tree.Path("cwd/tool").c_str(), 0755);
  const ScopedCurrentFolder cwd(tree.Path("cwd"));
  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {tree.Path("a") + ":" + tree.Path("b") + ":" + tree.Path("c") + ":" + tree.Path("d"),
       tree.Path("c/tool")},
      {tree.Path("a") + "::" + tree.Path("d"), "./tool"},
      {tree.Path("a") + ":" + tree.Path("b"), std::nullopt},
      {"", "./tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScopedEnv path("PATH", c.path);
    EXPECT_EQ(FindProgramOnPath("tool"), c.found);
  }
}

}  // namespace
}  // namespace korvane
