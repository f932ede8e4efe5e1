// Path pieces and the program folder on this platform.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/program_folder.h"

namespace korvane {
namespace {

TEST(Path, SlashSeparatesAndOnlySlashEndsAFolderPart) {
  EXPECT_EQ(PathSeparator(), '/');
  EXPECT_TRUE(IsPathDelimiter('/'));
  EXPECT_FALSE(IsPathDelimiter(':'));  // an ordinary character in Linux names
  EXPECT_FALSE(IsPathDelimiter('\\'));
  EXPECT_FALSE(IsPathDelimiter('.'));
}

TEST(Path, WithTrailingSeparatorAddsOneSeparatorOnlyWhenMissing) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", "/"}, {"/", "/"}, {"/music", "/music/"}, {"/music/", "/music/"}, {"a:", "a:/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithTrailingSeparator(c.in), c.out);
  }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTestProgramEndingInSlash) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // The name this program was started by, resolved on its own.
  std::unique_ptr<char, decltype(&std::free)> self(::realpath(program_invocation_name, nullptr),
                                                   &std::free);
  ASSERT_TRUE(self != nullptr) << program_invocation_name;
  const std::string path = self.get();
  EXPECT_EQ(folder, path.substr(0, path.rfind('/') + 1));
  struct stat st {};
  EXPECT_EQ(::stat((folder + "platform_tests").c_str(), &st), 0);
}

}  // namespace
}  // namespace korvane
