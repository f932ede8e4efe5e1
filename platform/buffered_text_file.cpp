// The buffers, line ends and close rules shared by the text files of every
// OS.
#include "platform/buffered_text_file.h"

#include <utility>

#include "platform/io_error.h"

namespace korvane {

BufferedLineWriter::BufferedLineWriter(std::unique_ptr<LineFile> file) : file_(std::move(file)) {}

BufferedLineWriter::~BufferedLineWriter() {
  if (file_ == nullptr) return;
  // Best effort: whatever can still be written reaches the disk.
  try {
    Flush();
  } catch (const IoError&) {  // NOLINT(bugprone-empty-catch)
  }
  file_.reset();
}

void BufferedLineWriter::WriteLine(std::string_view line) {
  Append(file_->Encode(line));
  Append("\r\n");
}

void BufferedLineWriter::Close() {
  if (file_ == nullptr) return;
  try {
    Flush();
  } catch (const IoError&) {
    file_.reset();
    throw;
  }
  const std::unique_ptr<LineFile> file = std::move(file_);
  file->Close();
}

void BufferedLineWriter::Append(std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = kBufferSize - used_;
    const std::size_t n = text.size() < room ? text.size() : room;
    text.copy(buffer_.data() + used_, n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == kBufferSize) Flush();
  }
}

void BufferedLineWriter::Flush() {
  // A failed write drops the block: it is not tried again at the close.
  const std::size_t n = std::exchange(used_, 0);
  file_->Write(std::string_view(buffer_.data(), n));
}

BufferedLineReader::BufferedLineReader(std::unique_ptr<LineSource> source)
    : source_(std::move(source)) {}

bool BufferedLineReader::AtEnd() {
  Fill();
  return pos_ == end_;
}

std::string BufferedLineReader::ReadLine() {
  std::string line;
  while (true) {
    Fill();
    if (pos_ == end_) break;
    const char c = buffer_[pos_++];
    if (c == '\n') break;
    if (c != '\r') line.push_back(c);  // a CR is never part of a line
  }
  return source_->Decode(line);
}

void BufferedLineReader::Fill() {
  if (pos_ < end_ || eof_) return;
  const std::size_t n = source_->Read(buffer_.data(), buffer_.size());
  pos_ = 0;
  end_ = n;
  eof_ = n == 0;
}

}  // namespace korvane
