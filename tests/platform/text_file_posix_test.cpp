// Text files on POSIX where no Windows test can follow: the hold of a writer
// across processes (flock, made with fork), a full disk (/dev/full), and
// bytes that are not UTF-8 (Linux names may hold any byte).
// Windows' hold is the share mode of a handle, which the in-process tests of
// text_file_test.cpp exercise as they are.
#include <sys/wait.h>
#include <unistd.h>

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

using testing::CodeThrownBy;
using testing::ReadFile;
using testing::TempTree;

std::vector<std::string> ReadAllLines(FileSystem& fs, const std::string& path) {
  const auto reader = fs.OpenTextFile(path);
  std::vector<std::string> lines;
  while (!reader->AtEnd()) lines.push_back(reader->ReadLine());
  return lines;
}

class PosixTextFileTest : public ::testing::Test {
 protected:
  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

// A writer held by another process: the child opens the file, tells the
// parent, and keeps it until the parent answers.
TEST_F(PosixTextFileTest, AWriterInAnotherProcessHoldsTheFileAgainstThisOne) {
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

TEST_F(PosixTextFileTest, AWriterInThisProcessHoldsTheFileAgainstAnotherProcess) {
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

TEST_F(PosixTextFileTest, AFullDiskFailsWith112WhenTheBufferIsWritten) {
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

TEST_F(PosixTextFileTest, WhatIsNotUtf8IsWrittenAndReadAsTheReplacementCharacter) {
  const std::string path = tree_.Path("logfile.txt");
  {
    auto writer = fs_->CreateTextFile(path);
    // The same name, raw and as U+FFFD already, is written the same way.
    writer->WriteLine(
        "Transfering: /in/Caf\xE9 \xE2\x82x.flac to /out/Caf\xEF\xBF\xBD \xE2\x82x.mp3");
    writer->WriteLine("Creating: \xC0\xAF");
    writer->Close();
  }
  EXPECT_EQ(ReadFile(path),
            "Transfering: /in/Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBDx.flac to "
            "/out/Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBDx.mp3\r\n"
            "Creating: \xEF\xBF\xBD\xEF\xBF\xBD\r\n");

  tree_.File("setup.ini", "InDir=/Caf\xE9/\r\n\xE2\x82\n");
  EXPECT_EQ(ReadAllLines(*fs_, tree_.Path("setup.ini")),
            (std::vector<std::string>{"InDir=/Caf\xEF\xBF\xBD/", "\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace korvane
