// Path pieces and the program folder on this platform.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/program_folder.h"
#include "tests/platform/by_system.h"

namespace korvane {
namespace {

using testing::BySystem;
using testing::kWindows;

TEST(Path, TheSeparatorAndTheDelimitersThatEndAFolderPart) {
  EXPECT_EQ(PathSeparator(), (BySystem<char>{'/', '\\'}.Get()));
  struct Case {
    char c;
    BySystem<bool> delimiter;
  };
  const Case cases[] = {
      {'/', {true, false}},  // an ordinary character in a Windows name would be refused
      {'\\', {false, true}},
      {':', {false, true}},  // an ordinary character in Linux names; D:name on Windows
      {'.', {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(IsPathDelimiter(c.c), c.delimiter.Get());
  }
}

TEST(Path, WithTrailingSeparatorAndFileNamePart) {
  struct Case {
    const char* in;
    BySystem<const char*> with_separator;
    BySystem<const char*> name;
  };
  const Case cases[] = {
      {"", {"/", "\\"}, {"", ""}},
      {"/", {"/", "/\\"}, {"", "/"}},
      {"\\", {"\\/", "\\"}, {"\\", ""}},
      {"/music/a.mp3", {"/music/a.mp3/", "/music/a.mp3\\"}, {"a.mp3", "/music/a.mp3"}},
      {"D:\\Music\\a.mp3",
       {"D:\\Music\\a.mp3/", "D:\\Music\\a.mp3\\"},
       {"D:\\Music\\a.mp3", "a.mp3"}},
      {"D:\\Music\\", {"D:\\Music\\/", "D:\\Music\\"}, {"D:\\Music\\", ""}},
      {"D:a.mp3", {"D:a.mp3/", "D:a.mp3\\"}, {"D:a.mp3", "a.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithTrailingSeparator(c.in), c.with_separator.Get());
    EXPECT_EQ(FileNamePart(c.in), c.name.Get());
  }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTestProgramEndingInTheSeparator) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(testing::FsPath(folder).is_absolute()) << folder;
  EXPECT_EQ(folder.back(), PathSeparator());
  EXPECT_EQ(folder.find("\\\\?\\"), std::string::npos) << "the user's form, not the long one";
  const BySystem<const char*> program{"platform_tests", "platform_tests.exe"};
  EXPECT_TRUE(std::filesystem::is_regular_file(testing::FsPath(folder + program.Get())));
}

}  // namespace
}  // namespace korvane
