// Text files as the run log and the settings file use them: the exact bytes
// written, how lines are read back, the hold a writer has on its file, and the
// error codes of every way to fail.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/text_file.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempTree;

// The IoError code that `action` throws, or -1 when it throws none.
template <typename Action>
int CodeThrownBy(Action action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.code();
  }
  return -1;
}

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
      {"UTF-8 as it is, no byte-order mark", {"Привет ♪ Ærø"}, "Привет ♪ Ærø\r\n"},
      {"long line", {long_line, "x"}, long_line + "\r\nx\r\n"},
      // The same name, raw and as U+FFFD already, is written the same way.
      {"what is not UTF-8 as U+FFFD, in every part of a line",
       {"Transfering: /in/Caf\xE9 \xE2\x82x.flac to /out/Caf\xEF\xBF\xBD \xE2\x82x.mp3",
        "Creating: \xC0\xAF"},
       "Transfering: /in/Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBDx.flac to "
       "/out/Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBDx.mp3\r\n"
       "Creating: \xEF\xBF\xBD\xEF\xBF\xBD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tree_.Path("log.txt");
    auto writer = fs_->CreateTextFile(path);
    for (const std::string& line : c.lines) writer->WriteLine(line);
    writer->Close();
    EXPECT_EQ(ReadFile(path), c.bytes);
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
  EXPECT_EQ(ReadFile(tree_.Path("log.txt")), expected);
}

TEST_F(TextFileTest, CreatingReplacesAnExistingFile) {
  tree_.File("setup.ini", std::string(1000, 'o') + "\r\nold second line\r\n");
  auto writer = fs_->CreateTextFile(tree_.Path("setup.ini"));
  writer->WriteLine("new");
  writer->Close();
  EXPECT_EQ(ReadFile(tree_.Path("setup.ini")), "new\r\n");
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
      {"UTF-8 unchanged, a BOM not recognised", "\xEF\xBB\xBFЖ\n", {"\xEF\xBB\xBFЖ"}},
      {"what is not UTF-8 read as U+FFFD",
       "InDir=/Caf\xE9/\r\n\xE2\x82\n",
       {"InDir=/Caf\xEF\xBF\xBD/", "\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"long line across reads", long_line + "\r\nend", {long_line, "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.File("in.txt", c.bytes);
    EXPECT_EQ(ReadAllLines(*fs_, tree_.Path("in.txt")), c.lines);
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
  EXPECT_EQ(ReadFile(path), line + "\r\nb\r\n");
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
  EXPECT_EQ(ReadFile(path), "two\r\n");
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
    EXPECT_EQ(ReadFile(path), "") << "short lines are buffered";
  }
  EXPECT_EQ(ReadFile(path), "Could NOT delete: a.mp3\r\n\r\n");
}

// A writer held by another process: the child opens the file, tells the
// parent, and keeps it until the parent answers.
TEST_F(TextFileTest, AWriterInAnotherProcessHoldsTheFileAgainstThisOne) {
  const std::string path = tree_.Path("logfile.txt");
  int ready[2];
  int go_on[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 1;
    try {
      auto writer = CreateNativeFileSystem()->CreateTextFile(path);
      writer->WriteLine("child");
      char c = 'r';
      if (::write(ready[1], &c, 1) == 1 && ::read(go_on[0], &c, 1) == 1) {
        writer->Close();
        status = 0;
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): the exit status tells
    }
    ::_exit(status);
  }
  ::close(ready[1]);
  ::close(go_on[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child did not open the file";
  EXPECT_EQ(CodeThrownBy([&] { fs_->CreateTextFile(path); }), 32);
  EXPECT_EQ(ReadAllLines(*fs_, path), std::vector<std::string>{}) << "truncated or written";
  ASSERT_EQ(::write(go_on[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(go_on[1]);
  EXPECT_EQ(ReadFile(path), "child\r\n");
  EXPECT_EQ(CodeThrownBy([&] { fs_->CreateTextFile(path)->Close(); }), -1);
}

TEST_F(TextFileTest, AWriterInThisProcessHoldsTheFileAgainstAnotherProcess) {
  const std::string path = tree_.Path("logfile.txt");
  auto writer = fs_->CreateTextFile(path);
  writer->WriteLine(std::string(150, 'p'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int code = CodeThrownBy([&] { CreateNativeFileSystem()->CreateTextFile(path); });
    ::_exit(code == 32 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's writer got no 32";
  writer->Close();
  EXPECT_EQ(ReadFile(path), std::string(150, 'p') + "\r\n");
}

TEST_F(TextFileTest, AFullDiskFailsWith112WhenTheBufferIsWritten) {
  {
    auto writer = fs_->CreateTextFile("/dev/full");
    writer->WriteLine("short");
    try {
      writer->Close();
      ADD_FAILURE() << "Close succeeded on a full disk";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), 112);
      EXPECT_STREQ(e.what(), "I/O error 112");
    }
  }
  {
    auto writer = fs_->CreateTextFile("/dev/full");
    EXPECT_EQ(CodeThrownBy([&] { writer->WriteLine(std::string(200, 'f')); }), 112);
  }  // the destructor ignores the failure
}

TEST_F(TextFileTest, OpeningAndCreatingFailWithTheCodeOfTheCause) {
  tree_.Folder("folder");
  tree_.File("file", "keep");
  tree_.File("readonly.ini", "kept");
  ASSERT_EQ(::chmod(tree_.Path("readonly.ini").c_str(), 0444), 0);
  struct Case {
    const char* what;
    bool create;
    const char* rel;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"open a missing file", false, "missing.ini", 2, "The specified file was not found"},
      {"open in a missing folder", false, "missing/setup.ini", 2,
       "The specified file was not found"},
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
