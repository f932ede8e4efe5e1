// Text files as the program writes and reads them (the run log, setup.ini):
// lines, not bytes. Writers end every line with CR LF; readers take LF alone
// as a line end too and drop every CR. No byte-order mark is written or
// recognised. Texts are UTF-8 inside; on Linux the bytes go to disk unchanged,
// on Windows they go in the system's ANSI code page: a character that it does
// not hold is written as its replacement character "?" (no look-alike
// letter), and read bytes are taken in that code page.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// A file created for writing. While it is open it is held for this writer
// alone: a second writer of the same file, in this process or another, fails
// with code 32 (readers are not hindered). Windows holds it by the share mode
// of the handle, POSIX by an advisory lock (flock) that our writers take. Output is buffered; it
// reaches the disk when the buffer fills and at Close(). Destroying an open writer closes it and
// ignores any failure, so the lines written so far reach the disk on every way out of the code that
// holds it.
class TextWriter {
 public:
  virtual ~TextWriter() = default;
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Appends `line` and CR LF. Throws IoError (112 when the disk is full).
  virtual void WriteLine(std::string_view line) = 0;

  // Writes what is buffered and releases the file. Throws IoError when the
  // buffered text cannot be written; the file is released all the same.
  // Calling it again, or writing after it, is a programming error.
  virtual void Close() = 0;
};

// A file opened for reading, line by line.
class TextReader {
 public:
  virtual ~TextReader() = default;
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // True when no byte is left.
  virtual bool AtEnd() = 0;

  // The next line without its line end; the empty text at the end of the
  // file (so the first line of an empty file reads as the empty text).
  // Throws IoError when the file cannot be read.
  virtual std::string ReadLine() = 0;
};

}  // namespace korvane
