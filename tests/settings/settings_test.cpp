// Loading and saving setup.ini in a real temporary program folder.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/io_error.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using ::korvane::testing::FaultyFileSystem;
using ::korvane::testing::kWindows;
using ::korvane::testing::Native;
using ::korvane::testing::PerSystem;
using ::korvane::testing::TempTree;
using Calls = std::vector<std::string>;

// The cases write roots with "/"; on Windows they stand for "\" (a root that
// lacks its separator gets the system's own).
Calls NativeCalls(Calls calls) {
  for (std::string& call : calls) call = Native(call);
  return calls;
}

const std::string kHeader = "[Velmor's Korvane Synchronizer]";
constexpr const char* kCorrupt = "ShowErrorMessage Error! Ini file corrupted!";
// Stands for the message naming the file as not fully loaded, whose text
// holds the program folder of the test.
constexpr const char* kIncomplete = "<incomplete>";

// The Russian message up to the program folder, byte for byte in UTF-8.
const std::string kIncompletePrefix =
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0! "
    "\xD0\x9D\xD0\xB5 "
    "\xD0\xB2\xD1\x81\xD0\xB5 "
    "\xD0\xBD\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8 "
    "\xD0\xB1\xD1\x8B\xD0\xBB\xD0\xB8 "
    "\xD0\xB7\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB6\xD0\xB5\xD0\xBD\xD1\x8B. "
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 "
    "\xD0\xB2 "
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB5 \"";

class RecordingHost : public SettingsHost {
 public:
  bool answer_ok = true;
  Calls calls;

  void SetInputRoot(const std::string& text) override { calls.push_back("SetInputRoot " + text); }
  void SetOutputRoot(const std::string& text) override { calls.push_back("SetOutputRoot " + text); }
  bool ShowErrorMessage(const std::string& text) override {
    calls.push_back("ShowErrorMessage " + text);
    return answer_ok;
  }
  void ShowMessage(const std::string& text) override { calls.push_back("ShowMessage " + text); }
  void RequestQuit() override { calls.push_back("RequestQuit"); }
  void Halt() override { calls.push_back("Halt"); }
};

// What the readers handed out went through.
struct ReadWatch {
  int open = 0;     // readers not yet destroyed
  int lines = 0;    // ReadLine calls
  int fail_at = 0;  // the ReadLine call (from 1) that throws; 0 for none
  int fail_code = 0;
};

class WatchedReader : public TextReader {
 public:
  WatchedReader(std::unique_ptr<TextReader> real, ReadWatch& watch)
      : real_(std::move(real)), watch_(watch) {
    ++watch_.open;
  }
  ~WatchedReader() override { --watch_.open; }
  WatchedReader(const WatchedReader&) = delete;
  WatchedReader& operator=(const WatchedReader&) = delete;

  bool AtEnd() override { return real_->AtEnd(); }
  std::string ReadLine() override {
    if (++watch_.lines == watch_.fail_at) throw IoError(watch_.fail_code);
    return real_->ReadLine();
  }

 private:
  std::unique_ptr<TextReader> real_;
  ReadWatch& watch_;
};

// The fault-injecting file services, with every reader watched.
class WatchedFileSystem : public FaultyFileSystem {
 public:
  ReadWatch watch;

  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override {
    return std::make_unique<WatchedReader>(FaultyFileSystem::OpenTextFile(path), watch);
  }
};

class SettingsTest : public ::testing::Test {
 protected:
  void Load() { LoadState(fs_, tree_.root(), host_); }
  void Save(const std::string& in, const std::string& out) {
    SaveState(fs_, tree_.root(), in, out);
  }
  std::string FileText() const { return tree_.Read(kSettingsFileName); }

  // `expected` with kIncomplete replaced by the real call.
  Calls Expand(Calls expected) const {
    for (std::string& call : expected) {
      if (call == kIncomplete) {
        call = "ShowMessage " + kIncompletePrefix + tree_.root() + "setup.ini\".";
      }
    }
    return expected;
  }

  TempTree tree_;
  WatchedFileSystem fs_;
  RecordingHost host_;
};

// ---- Loading files of every shape with a correct header --------------------

struct LoadCase {
  const char* name;
  std::string content;
  Calls expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTest : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, SetsFieldsAndReportsCount) {
  tree_.File(kSettingsFileName, Native(GetParam().content));
  Load();
  EXPECT_EQ(host_.calls, Expand(NativeCalls(GetParam().expected)));
  EXPECT_EQ(fs_.watch.open, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoadTest,
    ::testing::Values(
        LoadCase{"AnyOrder",
                 kHeader + "\r\nOutDir=/mp3/\r\nInDir=/music/\r\n",
                 {"SetOutputRoot /mp3/", "SetInputRoot /music/"}},
        LoadCase{"LfLineEnds",
                 kHeader + "\nInDir=/music/\nOutDir=/mp3/\n",
                 {"SetInputRoot /music/", "SetOutputRoot /mp3/"}},
        LoadCase{"LastLineUnended",
                 kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/",
                 {"SetInputRoot /music/", "SetOutputRoot /mp3/"}},
        LoadCase{"LowerCaseKeyIgnored",
                 kHeader + "\r\nindir=/music/\r\nOutDir=/mp3/\r\n",
                 {"SetOutputRoot /mp3/", kIncomplete}},
        LoadCase{"BlanksAroundEqualsIgnored",
                 kHeader + "\r\nInDir = /music/\r\nOutDir=/mp3/\r\n",
                 {"SetOutputRoot /mp3/", kIncomplete}},
        LoadCase{"LaterEqualsBelongToValue",
                 kHeader + "\r\nInDir=/a=b/\r\nOutDir==/mp3/\r\n",
                 {"SetInputRoot /a=b/", "SetOutputRoot =/mp3/"}},
        LoadCase{"ValueNotTrimmed",
                 kHeader + "\r\nInDir= /music/\r\nOutDir=/mp3/ x/\r\n",
                 {"SetInputRoot  /music/", "SetOutputRoot /mp3/ x/"}},
        LoadCase{"OtherLinesIgnoredAndNotCounted",
                 kHeader + "\r\n\r\nInDir\r\nOutDir\r\n=/x/\r\n InDir=/y/\r\nOutDirs=/z/\r\n"
                           "[Section]\r\nInDir=/music/\r\nOutDir=/mp3/\r\n\r\n",
                 {"SetInputRoot /music/", "SetOutputRoot /mp3/"}},
        LoadCase{
            "RepeatedKeyCountedAndLastWins",
            kHeader + "\r\nInDir=/first/\r\nOutDir=/mp3/\r\nInDir=/second/\r\n",
            {"SetInputRoot /first/", "SetOutputRoot /mp3/", "SetInputRoot /second/", kIncomplete}},
        LoadCase{"TwoInputLinesMakeTwo",
                 kHeader + "\r\nInDir=/first/\r\nInDir=/second/\r\n",
                 {"SetInputRoot /first/", "SetInputRoot /second/"}},
        LoadCase{"HeaderOnly", kHeader + "\r\n", {kIncomplete}},
        LoadCase{"HeaderOnlyUnended", kHeader, {kIncomplete}},
        // A hand-edited file: what is not UTF-8 reads as U+FFFD.
        LoadCase{
            "NotUtf8ReadAsReplacementCharacter",
            kHeader + "\r\nInDir=/Caf\xE9/\r\nOutDir=/mp3/\r\n",
            // Windows reads the byte in its code page (1252: é).
            {PerSystem<std::string>("SetInputRoot /Caf\xEF\xBF\xBD/", "SetInputRoot /Caf\xC3\xA9/"),
             "SetOutputRoot /mp3/"}},
        LoadCase{"MissingSeparatorAdded",
                 kHeader + "\r\nInDir=/music\r\nOutDir=/\r\n",
                 {"SetInputRoot /music/", "SetOutputRoot /"}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---- A wrong first line ----------------------------------------------------

struct CorruptCase {
  const char* name;
  std::string content;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class CorruptHeaderTest : public SettingsTest,
                          public ::testing::WithParamInterface<std::tuple<CorruptCase, bool>> {};

TEST_P(CorruptHeaderTest, ReportsAndEndsWithoutReadingOn) {
  const auto& [file, answer_ok] = GetParam();
  tree_.File(kSettingsFileName, file.content);
  host_.answer_ok = answer_ok;
  Load();
  EXPECT_EQ(host_.calls, (Calls{kCorrupt, answer_ok ? "RequestQuit" : "Halt"}));
  EXPECT_EQ(fs_.watch.lines, 1);
  EXPECT_EQ(fs_.watch.open, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FirstLines, CorruptHeaderTest,
    ::testing::Combine(
        ::testing::Values(
            CorruptCase{"EmptyFile", ""},
            CorruptCase{"TrailingBlank", kHeader + " \r\nInDir=/music/\r\nOutDir=/mp3/\r\n"},
            // Linux files have no mark; Windows reads a file by its mark, and
            // a second one is text.
            CorruptCase{"ByteOrderMark",
                        PerSystem<std::string>("\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF") +
                            kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/\r\n"},
            CorruptCase{"OtherCase",
                        "[velmor's korvane synchronizer]\r\nInDir=/music/\r\nOutDir=/mp3/\r\n"},
            CorruptCase{"HeaderOnSecondLine",
                        "\r\n" + kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/"},
            CorruptCase{"NoHeader", "InDir=/music/\r\nOutDir=/mp3/\r\n"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<CorruptCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_AnsweredOk" : "_Closed");
    });

// ---- Loading failures ------------------------------------------------------

TEST_F(SettingsTest, OpenFailureThrowsAndTouchesNothing) {
  struct Case {
    int injected;  // 0: the file is simply missing
    int code;
    const char* message;
  };
  for (const Case& c : {Case{0, 2, "The specified file was not found"},
                        Case{5, 5, "File access denied"}, Case{32, 32, "I/O error 32"}}) {
    SCOPED_TRACE(c.code);
    TempTree tree;
    WatchedFileSystem fs;
    RecordingHost host;
    if (c.injected != 0) {
      tree.File(kSettingsFileName, Native(kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/\r\n"));
      fs.Fail("OpenTextFile", kSettingsFileName, c.injected);
    }
    try {
      LoadState(fs, tree.root(), host);
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST_F(SettingsTest, ReadErrorKeepsEarlierLinesAndCloses) {
  tree_.File(kSettingsFileName, Native(kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/\r\n"));
  fs_.watch.fail_at = 3;  // header, InDir, then the OutDir line fails
  fs_.watch.fail_code = 23;
  try {
    Load();
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 23);
  }
  EXPECT_EQ(host_.calls, (Calls{"SetInputRoot " + Native("/music/")}));
  EXPECT_EQ(fs_.watch.open, 0);
}

// ---- Saving ----------------------------------------------------------------

TEST_F(SettingsTest, SaveReplacesFileWithThreeCrLfLines) {
  struct Case {
    std::string in, out, bytes;
  };
  // Linux writes UTF-8; Windows the system's ANSI code page (1252 in the test
  // prefix) while it holds every character, else UTF-8 after its mark.
  const Case cases[] = {
      {"/music/", "/mp3/", kHeader + "\r\nInDir=/music/\r\nOutDir=/mp3/\r\n"},
      {"", "", kHeader + "\r\nInDir=\r\nOutDir=\r\n"},
      {"/home/\xC3\xBC/\xD0\x9C\xD1\x83\xD0\xB7/", "/mnt/\xE9\x9F\xB3\xE6\xA5\xBD/",
       PerSystem<std::string>("", "\xEF\xBB\xBF") + kHeader +
           "\r\nInDir=/home/\xC3\xBC/\xD0\x9C\xD1\x83\xD0\xB7/\r\n"
           "OutDir=/mnt/\xE9\x9F\xB3\xE6\xA5\xBD/\r\n"},
      // Western letters alone stay in the code page on Windows.
      {"/home/\xC3\xBC/", "/mp3/",
       PerSystem<std::string>(kHeader + "\r\nInDir=/home/\xC3\xBC/\r\nOutDir=/mp3/\r\n",
                              kHeader + "\r\nInDir=/home/\xFC/\r\nOutDir=/mp3/\r\n")},
      // A folder whose name is not UTF-8 is saved as U+FFFD, so it loads as
      // another path.
      {"/music/Caf\xE9/", "/mp3/\xC3/",
       PerSystem<std::string>("", "\xEF\xBB\xBF") + kHeader +
           "\r\nInDir=/music/Caf\xEF\xBF\xBD/\r\nOutDir=/mp3/\xEF\xBF\xBD/\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // A longer file with extra and repeated lines is replaced, not overlaid.
    tree_.File(kSettingsFileName, kHeader +
                                      "\r\nInDir=/old/\r\nInDir=/older/\r\nOutDir=/o/\r\n"
                                      "some text that runs past the new end\r\n");
    Save(Native(c.in), Native(c.out));
    EXPECT_EQ(FileText(), Native(c.bytes));
  }
}

// Folders named in any language come back as they were saved, whatever
// the code page: on Windows the file stays in the ANSI code page while that
// holds every character (files of earlier versions and other programs read
// it so), else it is UTF-8 after its mark. Run under code pages 1252 and
// 1251 (see CMakeLists.txt).
TEST_F(SettingsTest, SavedFileLoadsBackUnchangedInEveryLanguage) {
  const char* page = std::getenv("KORVANE_TEST_CODE_PAGE");
  const bool cyrillic_page = page != nullptr && std::string(page) == "1251";
  struct Case {
    std::string in, out;
    bool in_code_page;  // on Windows, under the test's code page
  };
  const std::string cyrillic = "/home/\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0/";
  const std::string western = "/home/\xC3\xBC/Caf\xC3\xA9 \xC3\x85/";
  const Case cases[] = {
      {"/music/", "/mp3/", true},
      {"", "", true},  // a first start: both fields empty
      {cyrillic, "/mp3/", cyrillic_page},
      {western, "/mnt/\xC3\x9F \xE2\x82\xAC/", !cyrillic_page},
      {cyrillic, western, false},
      {"/mnt/\xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\x8E\xB5/", "/mp3/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " " + c.out);
    host_.calls.clear();
    Save(Native(c.in), Native(c.out));
    EXPECT_EQ(FileText().starts_with("\xEF\xBB\xBF"), kWindows && !c.in_code_page);
    Load();
    EXPECT_EQ(host_.calls, NativeCalls({"SetInputRoot " + c.in, "SetOutputRoot " + c.out}));
  }
}

// A setup.ini that another program or an editor saved as UTF-8 with its
// mark, or as UTF-16 with its mark, reads as one in the code page does
// (Windows; Linux files are UTF-8 without a mark).
TEST_F(SettingsTest, EveryFormOfTheFileLoadsOnWindows) {
  if (!kWindows) GTEST_SKIP() << "Linux reads UTF-8 alone";
  const std::string in = "C:\\\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0\\";
  const std::string out = "D:\\mp3\\";
  const std::string text = kHeader + "\r\nInDir=" + in + "\r\nOutDir=" + out + "\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char32_t c : std::u32string(U"[Velmor's Korvane Synchronizer]\r\nInDir=C:\\"
                                         U"\u041C\u0443\u0437\u044B\u043A\u0430\\\r\n"
                                         U"OutDir=D:\\mp3\\\r\n")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::pair<const char*, std::string> forms[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
      {"UTF-16 with its mark", utf16},
  };
  for (const auto& [what, bytes] : forms) {
    SCOPED_TRACE(what);
    host_.calls.clear();
    tree_.File(kSettingsFileName, bytes);
    Load();
    EXPECT_EQ(host_.calls, (Calls{"SetInputRoot " + in, "SetOutputRoot " + out}));
  }
}

// A root whose path holds a line end would be read back as two lines, the
// second able to set the other root ("/srv/mirror<LF>InDir=/home/me/"):
// such a root is saved empty, and the file loads back as two lines.
TEST_F(SettingsTest, RootWithALineEndIsSavedEmpty) {
  const std::string ok = Native("/music/");
  for (const std::string& bad : {Native("/srv/mirror\nInDir=/home/me/"),
                                 Native("/srv/mirror\rInDir=/home/me/"), Native("/srv/a\r\nb/")}) {
    SCOPED_TRACE(bad);
    Save(ok, bad);
    EXPECT_EQ(FileText(), kHeader + "\r\nInDir=" + ok + "\r\nOutDir=\r\n");
    Save(bad, ok);
    EXPECT_EQ(FileText(), kHeader + "\r\nInDir=\r\nOutDir=" + ok + "\r\n");
    host_.calls.clear();
    Load();
    EXPECT_EQ(host_.calls, (Calls{"SetInputRoot ", "SetOutputRoot " + ok}));
  }
}

// A crash or a full disk while saving must not leave a broken setup.ini:
// the next start would take it for corrupt and end without saving, and the
// user's folders would be lost.
TEST_F(SettingsTest, SaveFailureThrowsKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* op;
    const char* path_suffix;  // ".tmp": the new file, written under a temporary name
    int code;
    int thrown;
  };
  const std::string old_text = Native(kHeader + "\r\nInDir=/old/\r\nOutDir=/o/\r\n");
  for (const Case& c :
       {Case{"CreateTextFile", ".tmp", 5, 5}, Case{"CreateTextFile", ".tmp", 32, 32},
        Case{"WriteLine", ".tmp", 112, 112}, Case{"Close", ".tmp", 112, 112},
        Case{"ReplaceFile", kSettingsFileName, 5, 5},
        // No name of ours is refused; were it so, access is what fails.
        Case{"ReplaceFile", kSettingsFileName, 123, 5}}) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.code));
    TempTree tree;
    tree.File(kSettingsFileName, old_text);
    FaultyFileSystem fs;
    fs.Fail(c.op, c.path_suffix, c.code);
    try {
      SaveState(fs, tree.root(), Native("/music/"), Native("/mp3/"));
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.thrown);
    }
    EXPECT_EQ(tree.Read(kSettingsFileName), old_text);
    EXPECT_EQ(tree.List(), std::vector<std::string>{kSettingsFileName});
    // The failed writer does not hold the file: the next save gets it.
    const auto native = CreateNativeFileSystem();
    SaveState(*native, tree.root(), Native("/a/"), Native("/b/"));
    EXPECT_EQ(tree.Read(kSettingsFileName), Native(kHeader + "\r\nInDir=/a/\r\nOutDir=/b/\r\n"));
  }
}

TEST_F(SettingsTest, ReadOnlySettingsFileOrAFolderInItsPlaceIsNotReplaced) {
  const std::string old_text = Native(kHeader + "\r\nInDir=/old/\r\nOutDir=/o/\r\n");
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "read-only file");
    TempTree tree;
    if (folder) {
      tree.Folder(kSettingsFileName);
    } else {
      tree.File(kSettingsFileName, old_text);
      std::filesystem::permissions(tree.Path(kSettingsFileName),
                                   std::filesystem::perms::owner_read);
    }
    FaultyFileSystem fs;
    try {
      SaveState(fs, tree.root(), Native("/music/"), Native("/mp3/"));
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), win_error::kAccessDenied);
      EXPECT_STREQ(e.what(), "File access denied");
    }
    if (!folder) {
      EXPECT_EQ(tree.Read(kSettingsFileName), old_text);
    }
    EXPECT_EQ(tree.List(),
              std::vector<std::string>{std::string(kSettingsFileName) + (folder ? "/" : "")});
  }
}

TEST_F(SettingsTest, SaveIntoMissingFolderThrowsPathNotFound) {
  try {
    SaveState(fs_, Native(tree_.Path("gone/")), Native("/music/"), Native("/mp3/"));
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), win_error::kPathNotFound);
  }
  EXPECT_FALSE(tree_.Exists("gone"));
}

}  // namespace
}  // namespace korvane
