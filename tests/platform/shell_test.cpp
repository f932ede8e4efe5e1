// The native shell, with a stand-in xdg-open found on PATH.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::NoChildLeft;
using testing::ScopedEnv;
using testing::StandIn;
using testing::TempTree;

class ShellTest : public ::testing::Test {
 protected:
  // The calls recorded once `count` have arrived, or after ten seconds.
  std::vector<std::vector<std::string>> AwaitCalls(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stand_in_.Argvs().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stand_in_.Argvs();
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::unique_ptr<Shell> shell_ = CreateNativeShell();
};

TEST_F(ShellTest, OpensDocumentDetachedWithoutWaiting) {
  StandIn::Install(tree_.Path("bin dir/xdg-open"));
  const ScopedEnv path("PATH", tree_.Path("empty") + ":" + tree_.Path("bin dir"));
  // The viewer writes the document only when it ends, long after the call
  // has returned; a call that waited for it would find the document there.
  stand_in_.Behave("xdg-open", "sleep=3000 write=1");
  const std::string document = tree_.Path("log \"file\".txt");

  shell_->OpenDocument(document);

  EXPECT_FALSE(tree_.Exists("log \"file\".txt")) << "the call waited for the viewer";
  EXPECT_TRUE(NoChildLeft());
  EXPECT_EQ(AwaitCalls(1), (std::vector<std::vector<std::string>>{{"xdg-open", document}}));
}

TEST_F(ShellTest, MissingOpenerIsIgnored) {
  tree_.Folder("empty");
  const ScopedEnv path("PATH", tree_.Path("empty"));
  shell_->OpenDocument(tree_.Path("logfile.txt"));
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace korvane
