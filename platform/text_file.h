// Text files as the program writes and reads them (the run log, setup.ini):
// lines, not bytes. Writers end every line with CR LF; readers take LF alone
// as a line end too and drop every CR. Texts are UTF-8 inside. On Linux the
// files are UTF-8 as well, without a byte-order mark, and none is
// recognised: what is not UTF-8 (a file name's byte that is not UTF-8, a
// hand-edited file) is written and read as U+FFFD by ReplaceInvalidUtf8
// (platform/utf8.h), so nothing that is not UTF-8 reaches a file or comes
// out of one. On Windows a file is written in its TextEncoding, and read by
// its byte-order mark: UTF-8 after EF BB BF, UTF-16 (little-endian) after
// FF FE, and the system's ANSI code page without a mark.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// How a text file is written on Windows (on Linux both are UTF-8, without a
// mark):
enum class TextEncoding {
  // UTF-8 after a byte-order mark, which Notepad and every editor read
  // rightly: every character of every language (the run log).
  kUnicode,
  // The ANSI code page, as programs before Unicode wrote: a character that
  // it does not hold is written as its replacement character "?" (no
  // look-alike letter). For texts that it holds whole (FitsSystemCodePage).
  kCodePage,
};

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
  // A line is never cut: a CR or LF inside it is written as it stands.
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
