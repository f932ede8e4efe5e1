// The failure rules of the shared text writer, which no real file can show on
// every system: a failed write or close still releases the file, a failed
// block is not written twice, and destruction swallows what fails.
#include "platform/buffered_text_file.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/io_error.h"

namespace korvane {
namespace {

// What the writer did to its file, kept after the file is gone.
struct FileLog {
  std::string written;
  int closes = 0;
  // Set by the file's destructor and not by Close, so it shows that the file object is gone even
  // when Close threw.
  bool released = false;
  bool fail_write = false;
  bool fail_close = false;
};

// Keeps its output in a log it does not own. The destructor still writes to that log, so a test
// must declare the log before the writer.
class RecordingFile final : public LineFile {
 public:
  explicit RecordingFile(FileLog& log) : log_(log) {}
  ~RecordingFile() override { log_.released = true; }
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // The brackets show where an encoded line starts and ends: "a" becomes "<a>", and the CR LF
  // after it comes from the writer.
  std::string Encode(std::string_view line) override {
    std::string encoded = "<";
    encoded += line;
    encoded += '>';
    return encoded;
  }
  void Write(std::string_view bytes) override {
    // Throws before appending, so a failed block leaves nothing in the log.
    if (log_.fail_write) throw IoError(112);
    log_.written += bytes;
  }
  void Close() override {
    // Counted before the throw, so a failed close counts too.
    ++log_.closes;
    if (log_.fail_close) throw IoError(5);
  }

 private:
  FileLog& log_;
};

std::unique_ptr<BufferedLineWriter> WriterOf(FileLog& log) {
  return std::make_unique<BufferedLineWriter>(std::make_unique<RecordingFile>(log));
}

TEST(BufferedLineWriterTest, LinesAreEncodedEndedByCrLfAndWrittenInBlocksUntilClose) {
  FileLog log;
  auto writer = WriterOf(log);
  const std::string long_line(200, 'x');
  writer->WriteLine("a");
  EXPECT_EQ(log.written, "") << "a short line waits in the buffer";
  writer->WriteLine(long_line);
  // The lines take 5 and 204 bytes with brackets and CR LF, 209 in all: 128 go out and 81 wait for
  // Close.
  EXPECT_EQ(log.written.size(), 128u) << "a full block is written at once";
  writer->Close();
  EXPECT_EQ(log.written, "<a>\r\n<" + long_line + ">\r\n");
  EXPECT_EQ(log.closes, 1);
  EXPECT_TRUE(log.released);
  writer.reset();
  EXPECT_EQ(log.closes, 1) << "a closed writer is not closed again";
}

TEST(BufferedLineWriterTest, AFailedWriteAtCloseReleasesTheFileAndThrowsItsCode) {
  FileLog log;
  auto writer = WriterOf(log);
  writer->WriteLine("a");
  // Set while "<a>" is still buffered, so the write that fails is the one Close makes.
  log.fail_write = true;
  try {
    writer->Close();
    ADD_FAILURE() << "Close succeeded though the write failed";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 112);
  }
  EXPECT_TRUE(log.released);
}

TEST(BufferedLineWriterTest, AFailedCloseThrowsItsCodeAndReleasesTheFile) {
  FileLog log;
  auto writer = WriterOf(log);
  writer->WriteLine("a");
  log.fail_close = true;
  try {
    writer->Close();
    ADD_FAILURE() << "Close succeeded though the close failed";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 5);
  }
  EXPECT_EQ(log.written, "<a>\r\n") << "the buffer is written before the close";
  EXPECT_TRUE(log.released);
}

TEST(BufferedLineWriterTest, AFailedBlockIsDroppedAndTheLinesAfterItStillReachTheFile) {
  FileLog log;
  auto writer = WriterOf(log);
  log.fail_write = true;
  // With brackets and CR LF the line takes 134 bytes, so a block fills and fails inside this call,
  // and the 6 bytes beyond it must not turn up before "<b>".
  EXPECT_THROW(writer->WriteLine(std::string(130, 'x')), IoError);
  log.fail_write = false;
  writer->WriteLine("b");
  writer->Close();
  EXPECT_EQ(log.written, "<b>\r\n") << "the rest of the failed line goes with its block";
}

TEST(BufferedLineWriterTest, DestroyingAnOpenWriterWritesItsBufferAndSwallowsAFailure) {
  FileLog kept;
  // The temporary writer is destroyed at the end of this statement, so its buffer is written
  // before the log is checked.
  WriterOf(kept)->WriteLine("a");
  EXPECT_EQ(kept.written, "<a>\r\n");
  EXPECT_TRUE(kept.released);

  FileLog failing;
  {
    auto writer = WriterOf(failing);
    writer->WriteLine("a");
    // The write fails in the destructor, where an escaping exception would end the whole test
    // program.
    failing.fail_write = true;
  }  // must not throw
  EXPECT_TRUE(failing.released);
}

}  // namespace
}  // namespace korvane
