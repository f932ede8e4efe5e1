// Path pieces, the program folder and the rule for equal file names on this
// platform.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/name_compare.h"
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
  EXPECT_EQ(ProgramFilePath(), path);
  EXPECT_EQ(folder, path.substr(0, path.rfind('/') + 1));
  struct stat st {};
  EXPECT_EQ(::stat((folder + "platform_tests").c_str(), &st), 0);
}

TEST(NameCompare, NamesAreEqualOnlyByteForByteAndKeysFollowEquality) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"Rock", "Rock", true},
      {"Rock", "rock", false},
      {"ARTIST/ALBUM", "artist/album", false},
      {"Ärger", "ärger", false},
      {"a", "a ", false},
      {"", "", true},
      {"", "a", false},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(SameFileName(c.a, c.b), c.same);
    EXPECT_EQ(SameFileName(c.b, c.a), c.same);
    if (c.same) {
      EXPECT_EQ(FileNameKey(c.a), FileNameKey(c.b));
    }
    EXPECT_EQ(FileNameKey(c.a), FileNameKey(c.a));
  }
}

}  // namespace
}  // namespace korvane
