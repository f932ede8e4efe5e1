// The command line's shown text and the tool runner with its log line.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/command_line.h"
#include "convert/tool_runner.h"
#include "platform/file_system.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::StandIn;
using testing::TempTree;

TEST(CommandLineTest, ShownTextQuotesWhatTheTemplateQuotes) {
  CommandLine cmd;
  cmd.Quoted("/opt/Program Files/Lame/lame")
      .Plain("-V")
      .Plain("0")
      .Quoted("/in/say \"hi\".wav")
      .Quoted("")
      .Plain("--vbr-new");
  // Inner quotes are shown without an escape, and an empty quoted argument still shows as a pair
  // of quotes.
  EXPECT_EQ(cmd.Text(),
            "\"/opt/Program Files/Lame/lame\" -V 0 \"/in/say \"hi\".wav\" \"\" --vbr-new");
  EXPECT_EQ(cmd.Argv(), (std::vector<std::string>{"/opt/Program Files/Lame/lame", "-V", "0",
                                                  "/in/say \"hi\".wav", "", "--vbr-new"}));
}

class ExecuteWaitTest : public ::testing::Test {
 protected:
  ExecuteWaitTest() {
    cmd_.Quoted(tree_.Path("Program Files/Conv/tool")).Plain("-d").Quoted(tree_.Path("a b.flac"));
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  CommandLine cmd_;
};

TEST_F(ExecuteWaitTest, MissingToolThrowsItsCommandLineAndTheLogLineAsMessage) {
  // Built by appending: GCC 12 warns of a false overlap in one long sum.
  std::string command = "\"";
  command.append(tree_.Path("Program Files/Conv/tool"));
  command.append("\" -d \"");
  command.append(tree_.Path("a b.flac"));
  command.append("\"");
  try {
    ExecuteWait(cmd_, *runner_);
    // Without this line a missing tool that raised no error would pass the test.
    ADD_FAILURE() << "no error";
  } catch (const ToolStartError& e) {
    EXPECT_EQ(e.command(), command);
    // The message puts its own quotes around a command that already begins with one, so two quotes
    // follow the colon and blank.
    EXPECT_EQ(std::string(e.what()), "Impossible: \"" + command + "\"");
  }
}

TEST_F(ExecuteWaitTest, ToolThatRunsReturnsItsStatus) {
  StandIn::Install(tree_.Path("Program Files/Conv/tool"));
  // A start that cut the path at its first blank would run this program instead of the tool.
  StandIn::Install(tree_.Path("Program"));  // the path's words before the blank
  for (const int status : {0, 3}) {
    SCOPED_TRACE(status);
    stand_in_.Behave("tool", "exit=" + std::to_string(status));
    EXPECT_EQ(ExecuteWait(cmd_, *runner_), status);
  }
  const std::vector<std::string> argv = {tree_.Path("Program Files/Conv/tool"), "-d",
                                         tree_.Path("a b.flac")};
  // One recorded call for each pass of the loop: status 3 is returned like status 0, not thrown.
  EXPECT_EQ(stand_in_.Argvs(), (std::vector<std::vector<std::string>>{argv, argv}));
}

}  // namespace
}  // namespace korvane
