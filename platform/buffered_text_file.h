// The buffered line writer and reader that both OS bodies of the text files
// use: the buffers, CR LF line ends, line splitting and the close rules of
// TextWriter live here once; an OS body supplies only the file it writes to
// (LineFile) or reads from (LineSource).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace korvane {

// The OS part of a text file open for writing. Destroying it releases the
// file and ignores any failure.
class LineFile {
 public:
  virtual ~LineFile() = default;
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // `line` (UTF-8, without its line end) as the bytes that go to the file.
  virtual std::string Encode(std::string_view line) = 0;

  // Writes all of `bytes`. Throws IoError when they cannot be written.
  virtual void Write(std::string_view bytes) = 0;

  // Releases the file. Throws IoError when that fails; the file is released
  // all the same.
  virtual void Close() = 0;
};

class BufferedLineWriter final : public TextWriter {
 public:
  explicit BufferedLineWriter(std::unique_ptr<LineFile> file);
  ~BufferedLineWriter() override;
  BufferedLineWriter(const BufferedLineWriter&) = delete;
  BufferedLineWriter& operator=(const BufferedLineWriter&) = delete;

  void WriteLine(std::string_view line) override;
  void Close() override;

 private:
  // Text is buffered in small blocks, as the program always has, so the lines
  // of a long run reach the disk while the run is still going.
  static constexpr std::size_t kBufferSize = 128;

  void Append(std::string_view text);
  void Flush();

  std::unique_ptr<LineFile> file_;  // null once closed
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

// The OS part of a text file open for reading. Destroying it releases the
// file.
class LineSource {
 public:
  virtual ~LineSource() = default;
  LineSource() = default;
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // Reads up to `size` bytes into `into`; 0 at the end of the file. Throws
  // IoError when the file cannot be read.
  virtual std::size_t Read(char* into, std::size_t size) = 0;

  // The bytes of a line (without its line end) as UTF-8.
  virtual std::string Decode(std::string_view line) = 0;
};

class BufferedLineReader final : public TextReader {
 public:
  explicit BufferedLineReader(std::unique_ptr<LineSource> source);

  bool AtEnd() override;
  std::string ReadLine() override;

 private:
  void Fill();

  std::unique_ptr<LineSource> source_;
  std::array<char, 65536> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace korvane
