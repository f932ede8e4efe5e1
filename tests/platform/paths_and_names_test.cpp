// Path pieces and the program folder on this platform.
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/program_folder.h"
#include "tests/platform/by_system.h"
#include "tests/support/temp_tree.h"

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

TEST(Path, WithTrailingSeparatorFileNamePartAndFolderPart) {
  struct Case {
    const char* in;
    BySystem<const char*> with_separator;
    BySystem<const char*> name;
    BySystem<const char*> folder;
  };
  const Case cases[] = {
      {"", {"/", "\\"}, {"", ""}, {"", ""}},
      {"/", {"/", "/\\"}, {"", "/"}, {"/", "/"}},
      {"\\", {"\\/", "\\"}, {"\\", ""}, {"", "\\"}},
      {"/music/a.mp3",
       {"/music/a.mp3/", "/music/a.mp3\\"},
       {"a.mp3", "/music/a.mp3"},
       {"/music/", "/music/"}},
      {"D:\\Music\\a.mp3",
       {"D:\\Music\\a.mp3/", "D:\\Music\\a.mp3\\"},
       {"D:\\Music\\a.mp3", "a.mp3"},
       {"", "D:\\Music\\"}},
      {"D:\\Music\\", {"D:\\Music\\/", "D:\\Music\\"}, {"D:\\Music\\", ""}, {"", "D:\\Music\\"}},
      {"D:a.mp3", {"D:a.mp3/", "D:a.mp3\\"}, {"D:a.mp3", "a.mp3"}, {"", ""}},
      // A ":" in a name on a Linux drive: the sibling stays in the folder.
      {"Z:\\Album\\Live: Intro.mp3",
       {"Z:\\Album\\Live: Intro.mp3/", "Z:\\Album\\Live: Intro.mp3\\"},
       {"Z:\\Album\\Live: Intro.mp3", " Intro.mp3"},
       {"", "Z:\\Album\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithTrailingSeparator(c.in), c.with_separator.Get());
    EXPECT_EQ(FileNamePart(c.in), c.name.Get());
    EXPECT_EQ(FolderPart(c.in), c.folder.Get());
  }
}

TEST(Path, AbsolutePathResolvesTheTextAgainstTheCurrentFolder) {
  // A current folder whose name no single ANSI code page holds: the result
  // must come back in UTF-8, not through the code page.
  const testing::TempTree tree;
  tree.Folder("Caf\xC3\xA9 \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE");
  const std::string cwd =
      testing::Native(tree.Path("Caf\xC3\xA9 \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"));
  struct InFolder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const std::string& folder) {
      std::filesystem::current_path(testing::FsPath(folder));
    }
    ~InFolder() { std::filesystem::current_path(old); }
  } in_folder(cwd);
  struct Case {
    std::string in;
    BySystem<std::string> out;
  };
  const std::string s(1, PathSeparator());
  const std::string drive = cwd.substr(0, 2);  // Windows: "C:"
  const Case cases[] = {
      {"a.mp3", {cwd + "/a.mp3", cwd + "\\a.mp3"}},
      {"x/../b/./c", {cwd + "/b/c", cwd + "\\b\\c"}},
      {"\xD0\x9C\xD1\x83\xD0\xB7/",
       {cwd + "/\xD0\x9C\xD1\x83\xD0\xB7/", cwd + "\\\xD0\x9C\xD1\x83\xD0\xB7\\"}},
      {"..", {cwd.substr(0, cwd.rfind(s) + 1), cwd.substr(0, cwd.rfind(s))}},
      {"name. ", {cwd + "/name. ", cwd + "\\name"}},  // Windows drops trailing dots and blanks
      {"\\x", {cwd + "/\\x", drive + "\\x"}},         // Windows: the current drive's root
      {"x//y/../z", {cwd + "/x/z", cwd + "\\x\\z"}},
      {"D:\\Music\\..\\b", {cwd + "/D:\\Music\\..\\b", "D:\\b"}},
      {"D:/x/y/", {cwd + "/D:/x/y/", "D:\\x\\y\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AbsolutePath(c.in), c.out.Get());
  }
  if (!kWindows) {
    // Not on Windows: Wine takes a leading "/" for a Linux path, Windows for
    // the current drive's root (the "\x" case).
    EXPECT_EQ(AbsolutePath("/music//a/../b"), "/music/b");
  }
  EXPECT_THROW(AbsolutePath(""), std::system_error);
}

#ifdef _WIN32  // the system's wide form exists only there
// The long-path form resolves "/", "." and ".." by the text, as the system
// would, but keeps every other name as it is: "Live." and "Blank " are not
// "Live" and "Blank".
TEST(Path, SystemWidePathResolvesDotsButKeepsTrailingDotsAndBlanks) {
  struct Case {
    const char* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {"D:\\Music\\Live.\\01.mp3", L"\\\\?\\D:\\Music\\Live.\\01.mp3"},
      {"D:\\Music\\Blank \\", L"\\\\?\\D:\\Music\\Blank \\"},
      {"D:\\Music\\...", L"\\\\?\\D:\\Music\\..."},
      {"D:/x//y/./z/../w", L"\\\\?\\D:\\x\\y\\w"},
      {"D:\\..\\x", L"\\\\?\\D:\\x"},
      {"D:\\", L"\\\\?\\D:\\"},
      {"D:\\x\\..", L"\\\\?\\D:\\"},
      {"\\\\server\\share\\a.\\..\\b.", L"\\\\?\\UNC\\server\\share\\b."},
      {"\\\\server\\share\\..", L"\\\\?\\UNC\\server\\share\\"},
      {"\\\\server", L"\\\\server"},        // no share: left to the system
      {"relative\\x.", L"relative\\x."},    // only absolute paths get the form
      {"\\\\?\\D:\\x.", L"\\\\?\\D:\\x."},  // already in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SystemWidePath(c.in), std::wstring(c.out));
  }
}
#endif

TEST(ProgramFolder, IsTheFolderOfTheRunningTestProgramEndingInTheSeparator) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(testing::FsPath(folder).is_absolute()) << folder;
  EXPECT_EQ(folder.back(), PathSeparator());
  EXPECT_EQ(folder.find("\\\\?\\"), std::string::npos) << "the user's form, not the long one";
  const BySystem<const char*> program{"platform_tests", "platform_tests.exe"};
  EXPECT_EQ(ProgramFilePath(), folder + program.Get());
  EXPECT_TRUE(std::filesystem::is_regular_file(testing::FsPath(folder + program.Get())));
}

}  // namespace
}  // namespace korvane
