// The refusal of an output folder that holds the program or its tools.
#include "engine/roots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

// An output that is the program folder, or holds it or the tools' folder,
// would lose them to stages 2 and 4; an output below them or beside them
// loses nothing. A tools folder that is missing is no reason to refuse.
TEST(KeptFolderRefusal, RefusesAnOutputThatHoldsTheProgramOrItsTools) {
  TempTree tree;
  tree.Folder("Out/korvane/FLAC");
  tree.Folder("Elsewhere/Tools");
  tree.Folder("Beside");
  const auto fs = CreateNativeFileSystem();
  const std::string program = tree.Path("Out/korvane/");
  struct Case {
    const char* what;
    std::string output;
    std::string program;
    std::string tools;
    std::string refusal;  // empty for none
  };
  const std::string out = tree.Path("Out/");
  const Case cases[] = {
      {"the program below the output", out, program, program,
       "The program folder must not be inside the output folder: " + program + " (output folder " +
           out + ")"},
      {"the program folder is the output", program, program, program,
       "The program folder must not be inside the output folder: " + program + " (output folder " +
           program + ")"},
      {"the tools alone below the output", tree.Path("Elsewhere/"), tree.Path("Beside/"),
       tree.Path("Elsewhere/Tools/"),
       "The tools folder must not be inside the output folder: " + tree.Path("Elsewhere/Tools/") +
           " (output folder " + tree.Path("Elsewhere/") + ")"},
      {"an output below the program", tree.Path("Out/korvane/FLAC/"), program, program, ""},
      {"an output beside both", tree.Path("Beside/"), program, program, ""},
      {"a missing tools folder", out, tree.Path("Beside/"), tree.Path("Out/missing/"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeptFolderRefusal(*fs, c.output, c.program, c.tools), c.refusal);
  }
}

}  // namespace
}  // namespace korvane
