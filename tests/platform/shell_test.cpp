// The native shell, with a stand-in viewer as the desktop's default program:
// on POSIX systems an xdg-open found on PATH, on Windows the program that the
// user's file associations name for the document's type.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::kWindows;
using testing::NoChildLeft;
using testing::PerSystem;
using testing::ProgramFile;
using testing::StandIn;
using testing::TempTree;

class ShellTest : public ::testing::Test {
 protected:
  // The calls recorded once `count` have arrived, or after ten seconds.
  std::vector<testing::StandInCall> AwaitCalls(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stand_in_.Calls().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stand_in_.Calls();
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::unique_ptr<Shell> shell_ = CreateNativeShell();
};

TEST_F(ShellTest, OpensDocumentWithTheDefaultProgramWithoutWaiting) {
  // The viewer is named "xdg-open" on POSIX (it is the desktop's opener) and
  // "viewer" on Windows (the association's program).
  const std::string viewer_name = PerSystem<std::string>("xdg-open", "viewer");
  const std::string viewer = tree_.Path("bin dir/" + ProgramFile(viewer_name));
  StandIn::Install(viewer);
  const testing::ScopedDefaultViewer association(viewer, ".kvtest");
  // The viewer writes the document only when it ends, long after the call
  // has returned; a call that waited for it would find the viewer's text.
  stand_in_.Behave(viewer_name, "sleep=3000 write=1");
  // (Wine's shell expands %NAME% of a defined variable in a document's path;
  // a lone "%" stays.)
  const std::string document =
      tree_.Path(PerSystem<std::string>("log \"file\".kvtest", "log & ^ 100% !x! \xC3\xB8.kvtest"));
  testing::WriteFile(document, "the log");

  shell_->OpenDocument(document);

  EXPECT_EQ(testing::ReadFile(document), "the log") << "the call waited for the viewer";
  if (!kWindows) {
    EXPECT_TRUE(NoChildLeft());  // the opener is detached, not our child
  }
  const auto calls = AwaitCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv,
            (std::vector<std::string>{PerSystem<std::string>("xdg-open", viewer), document}));
  // Windows: shown restored.
  EXPECT_EQ(calls[0].show, PerSystem<std::string>("", "9"));
}

TEST_F(ShellTest, MissingOpenerOrDocumentIsIgnored) {
  // POSIX: no xdg-open on PATH. Windows: nothing to open (the shell's error
  // is not examined and shows nothing).
  const testing::ScopedDefaultViewer association(tree_.Path("no viewer/" + ProgramFile("xdg-open")),
                                                 ".kvtest");
  shell_->OpenDocument(tree_.Path("missing folder/logfile.kvtest"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(stand_in_.Calls().empty());
  if (!kWindows) {
    EXPECT_TRUE(NoChildLeft());
  }
}

}  // namespace
}  // namespace korvane
