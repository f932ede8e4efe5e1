// Text files as the run log and the settings file use them: the exact bytes
// written (UTF-8 on POSIX, the ANSI code page on Windows), how lines are read
// back, the hold a writer has on its file, and the error codes of every way
// to fail. One suite for both systems; the hold across processes and a full
// disk are in text_file_posix_test.cpp.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/text_file.h"
#include "tests/platform/by_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::BySystem;
using testing::CodeThrownBy;
using testing::kWindows;
using testing::ReadFile;
using testing::TempTree;

// What a file of the default encoding begins with: the UTF-8 mark on
// Windows, nothing on Linux.
const std::string kMark = kWindows ? "\xEF\xBB\xBF" : "";

std::vector<std::string> ReadAllLines(FileSystem& fs, const std::string& path) {
  const auto reader = fs.OpenTextFile(path);
  std::vector<std::string> lines;
  while (!reader->AtEnd()) lines.push_back(reader->ReadLine());
  EXPECT_EQ(reader->ReadLine(), "") << "reading past the end";
  EXPECT_TRUE(reader->AtEnd());
  return lines;
}

class TextFileTest : public ::testing::Test {
 protected:
  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

TEST_F(TextFileTest, WritesEveryLineWithCrLfAndUtf8Unchanged) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string bytes;
  };
  const std::string long_line(300, 'L');  // longer than the write buffer
  const Case cases[] = {
      {"nothing", {}, ""},
      {"one empty line", {""}, "\r\n"},
      {"two lines", {"Start", "End"}, "Start\r\nEnd\r\n"},
      {"empty line between", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"long line", {long_line, "x"}, long_line + "\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tree_.Path("log.txt");
    auto writer = fs_->CreateTextFile(path);
    for (const std::string& line : c.lines) writer->WriteLine(line);
    writer->Close();
    EXPECT_EQ(ReadFile(path), kMark + c.bytes);
  }
}

TEST_F(TextFileTest, ManyLinesReachTheFileInOrder) {
  std::string expected;
  auto writer = fs_->CreateTextFile(tree_.Path("log.txt"));
  for (int i = 0; i < 1000; ++i) {
    const std::string line = "Transfering: track " + std::to_string(i);
    writer->WriteLine(line);
    expected += line + "\r\n";
  }
  writer->Close();
  EXPECT_EQ(ReadFile(tree_.Path("log.txt")), kMark + expected);
}

// The code page of a Windows test run: the system's ANSI code page, 1252
// unless the test is registered for another one (see CMakeLists.txt).
int WindowsCodePage() {
  const char* page = std::getenv("KORVANE_TEST_CODE_PAGE");
  return page == nullptr ? 1252 : std::atoi(page);
}

// What a character becomes on disk and what the bytes read back as. A
// character that the code page does not hold is its replacement character
// "?", never a look-alike letter (ā is no a).
TEST_F(TextFileTest, TextsAreUtf8InsideAndTheSystemCodePageOnDisk) {
  struct Case {
    std::string text;
    std::string posix;
    std::string cp1252;
    std::string cp1251;
  };
  const Case cases[] = {
      {"Ærø", "Ærø", "\xC6r\xF8", "?r?"},
      {"Привет", "Привет", "??????", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"D:\\Музыка\\Ærø\\", "D:\\Музыка\\Ærø\\", "D:\\??????\\\xC6r\xF8\\",
       "D:\\\xCC\xF3\xE7\xFB\xEA\xE0\\?r?\\"},
      {"€ ♪ ā", "€ ♪ ā", "\x80 ? ?", "\x88 ? ?"},
      {"plain ASCII", "plain ASCII", "plain ASCII", "plain ASCII"},
  };
  const int page = WindowsCodePage();
  ASSERT_TRUE(!kWindows || page == 1252 || page == 1251) << page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string& bytes = !kWindows ? c.posix : page == 1252 ? c.cp1252 : c.cp1251;
    const std::string path = tree_.Path("setup.ini");
    auto writer = fs_->CreateTextFile(path, TextEncoding::kCodePage);
    writer->WriteLine(c.text);
    writer->Close();
    EXPECT_EQ(ReadFile(path), bytes + "\r\n");
    // What the code page holds comes back as it was written.
    if (bytes.find('?') == std::string::npos) {
      EXPECT_EQ(ReadAllLines(*fs_, path), std::vector<std::string>{c.text});
    }
  }
  // Bytes that mean different characters in each code page.
  struct Read {
    std::string bytes;
    std::string posix;
    std::string cp1252;
    std::string cp1251;
  };
  const Read reads[] = {
      // On Linux they are no UTF-8, so each byte reads as U+FFFD.
      {"\x80", "\xEF\xBF\xBD", "€", "Ђ"},
      {"\xC6\xE0", "\xEF\xBF\xBD\xEF\xBF\xBD", "Æà", "Жа"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.cp1252);
    tree_.File("in.ini", r.bytes + "\r\n");
    const std::string& text = !kWindows ? r.posix : page == 1252 ? r.cp1252 : r.cp1251;
    EXPECT_EQ(ReadAllLines(*fs_, tree_.Path("in.ini")), std::vector<std::string>{text});
  }
}

// The run log names every folder whole, in any language and code page: on
// Windows it is UTF-8 after its mark, which every editor reads rightly; on
// Linux UTF-8 as ever.
TEST_F(TextFileTest, UnicodeFilesHoldEveryCharacterWhateverTheCodePage) {
  const std::vector<std::string> lines = {
      "Renaming: \xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0 to \xC3\x86r\xC3\xB8",
      "\xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\x8E\xB5", "plain"};
  const std::string path = tree_.Path("logfile.txt");
  auto writer = fs_->CreateTextFile(path, TextEncoding::kUnicode);
  for (const std::string& line : lines) writer->WriteLine(line);
  writer->Close();
  std::string bytes = kWindows ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) bytes += line + "\r\n";
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(ReadAllLines(*fs_, path), lines);
  // An empty one holds its mark alone.
  fs_->CreateTextFile(path, TextEncoding::kUnicode)->Close();
  EXPECT_EQ(ReadFile(path), kWindows ? "\xEF\xBB\xBF" : "");
  EXPECT_EQ(ReadAllLines(*fs_, path), std::vector<std::string>{});
}

TEST_F(TextFileTest, CreatingReplacesAnExistingFile) {
  tree_.File("setup.ini", std::string(1000, 'o') + "\r\nold second line\r\n");
  auto writer = fs_->CreateTextFile(tree_.Path("setup.ini"));
  writer->WriteLine("new");
  writer->Close();
  EXPECT_EQ(ReadFile(tree_.Path("setup.ini")), kMark + "new\r\n");
}

TEST_F(TextFileTest, ReadsLinesEndedByLfWithEveryCrDropped) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(70000, 'x');  // longer than the read buffer
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
      {"LF lines", "a\nb\n", {"a", "b"}},
      {"last line without line end", "a\r\nb", {"a", "b"}},
      {"one line end only", "\r\n", {""}},
      {"empty lines kept", "\n\r\n\nz", {"", "", "", "z"}},
      {"lone CR inside a line dropped", "a\rb\r\n", {"ab"}},
      {"CR at the very end dropped", "a\r", {"a"}},
      {"CR before CR LF dropped", "a\r\r\nb", {"a", "b"}},
      // Windows reads a file by its mark; Linux files have none.
      {"a UTF-8 mark", "\xEF\xBB\xBFx\n", {BySystem<std::string>{"\xEF\xBB\xBFx", "x"}.Get()}},
      {"no mark: the first bytes are text",
       "\xEFx\n",
       {BySystem<std::string>{"\xEF\xBF\xBDx", "\xC3\xAFx"}.Get()}},
      {"long line across reads", long_line + "\r\nend", {long_line, "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.File("in.txt", c.bytes);
    EXPECT_EQ(ReadAllLines(*fs_, tree_.Path("in.txt")), c.lines);
  }
  if (kWindows) {
    // UTF-16 after its mark, as Notepad saves "Unicode": "x", "П".
    tree_.File("in.txt", std::string("\xFF\xFEx\0\r\0\n\0\x1F\x04\r\0\n\0", 14));
    EXPECT_EQ(ReadAllLines(*fs_, tree_.Path("in.txt")),
              (std::vector<std::string>{"x", "\xD0\x9F"}));
  }
}

TEST_F(TextFileTest, AnEmptyFileIsAtEndAndReadsAsOneEmptyText) {
  tree_.File("empty.ini", "");
  const auto reader = fs_->OpenTextFile(tree_.Path("empty.ini"));
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->ReadLine(), "");
  EXPECT_TRUE(reader->AtEnd());
}

TEST_F(TextFileTest, ASecondWriterInThisProcessFailsWith32AndLeavesTheFirstWritersText) {
  const std::string path = tree_.Path("logfile.txt");
  auto first = fs_->CreateTextFile(path);
  const std::string line(200, 'a');  // part of it is on disk already
  first->WriteLine(line);
  const std::string on_disk = ReadFile(path);
  ASSERT_FALSE(on_disk.empty());
  try {
    fs_->CreateTextFile(path);
    ADD_FAILURE() << "second writer opened";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 32);
    EXPECT_STREQ(e.what(), "I/O error 32");
  }
  EXPECT_EQ(ReadFile(path), on_disk) << "the failed writer changed the file";
  first->WriteLine("b");
  first->Close();
  EXPECT_EQ(ReadFile(path), kMark + line + "\r\nb\r\n");
}

TEST_F(TextFileTest, TheFileIsFreeAgainAfterCloseAndAfterDestruction) {
  const std::string path = tree_.Path("logfile.txt");
  auto closed = fs_->CreateTextFile(path);
  closed->Close();
  auto destroyed = fs_->CreateTextFile(path);
  destroyed->WriteLine("one");
  destroyed.reset();
  auto last = fs_->CreateTextFile(path);
  last->WriteLine("two");
  last->Close();
  EXPECT_EQ(ReadFile(path), kMark + "two\r\n");
}

TEST_F(TextFileTest, AReaderIsNotHinderedByAWriter) {
  const std::string path = tree_.Path("logfile.txt");
  auto writer = fs_->CreateTextFile(path);
  const std::string line(126, 'r');  // with CR LF it fills the buffer: it is on disk
  writer->WriteLine(line);
  std::vector<std::string> lines;
  ASSERT_NO_THROW(lines = ReadAllLines(*fs_, path));
  EXPECT_EQ(lines, std::vector<std::string>{line});
  writer->Close();
}

TEST_F(TextFileTest, DestroyingAnOpenWriterWritesItsBufferedLines) {
  const std::string path = tree_.Path("logfile.txt");
  {
    auto writer = fs_->CreateTextFile(path);
    writer->WriteLine("Could NOT delete: a.mp3");
    writer->WriteLine("");
    EXPECT_EQ(ReadFile(path), kMark) << "short lines are buffered";
  }
  EXPECT_EQ(ReadFile(path), kMark + "Could NOT delete: a.mp3\r\n\r\n");
}

TEST_F(TextFileTest, OpeningAndCreatingFailWithTheCodeOfTheCause) {
  tree_.Folder("folder");
  tree_.File("file", "keep");
  tree_.File("readonly.ini", "kept");
  testing::MakeReadOnly(tree_.Path("readonly.ini"));
  struct Case {
    const char* what;
    bool create;
    const char* rel;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"open a missing file", false, "missing.ini", 2, "The specified file was not found"},
      {"open in a missing folder", false, "missing/setup.ini", BySystem<int>{2, 3}.Get(),
       BySystem<const char*>{"The specified file was not found",
                             "The system cannot find the path specified"}
           .Get()},
      {"open a folder", false, "folder", 5, "File access denied"},
      {"create in a missing folder", true, "missing/logfile.txt", 3,
       "The system cannot find the path specified"},
      {"create below a file", true, "file/logfile.txt", 3,
       "The system cannot find the path specified"},
      {"create over a folder", true, "folder", 5, "File access denied"},
      {"create over a read-only file", true, "readonly.ini", 5, "File access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      if (c.create) {
        fs_->CreateTextFile(tree_.Path(c.rel));
      } else {
        fs_->OpenTextFile(tree_.Path(c.rel));
      }
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(tree_.List(), (std::vector<std::string>{"file", "folder/", "readonly.ini"}));
  EXPECT_EQ(tree_.Read("readonly.ini"), "kept");
  EXPECT_EQ(tree_.Read("file"), "keep");
}

}  // namespace
}  // namespace korvane
