// The PATH search of POSIX builds (the desktop opener is found this way).
#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::ScopedCurrentFolder;
using testing::ScopedEnv;
using testing::TempTree;

// Puts something called tool in each of four PATH folders and a runnable one in the current
// folder, then checks which of them each PATH value leads to.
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
  // An empty element means the current folder: "a::d" passes over a, whose tool has no execute
  // bit, and gives "./tool" from cwd before d is reached. A wholly empty PATH counts as one empty
  // element.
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
