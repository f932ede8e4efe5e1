// Where an MP3's audio lies between its tags, as TagLib finds the tags, and
// the comparison of two files' audio.
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "convert/mpeg_audio.h"
#include "convert/tag_stream.h"

namespace korvane {
namespace {

// An MP3 opened for reading, with the part of it that is audio: from the
// first MPEG frame to the tags at its end.
class Mp3Audio {
 public:
  explicit Mp3Audio(const std::string& path)
      : stream_(OpenTagStream(path, true)),
        file_(stream_->isOpen() ? std::make_unique<TagLib::MPEG::File>(
                                      stream_.get(), TagLib::ID3v2::FrameFactory::instance(), false)
                                : nullptr) {
    if (!file_ || !file_->isValid()) return;
    const long start = file_->firstFrameOffset();
    long end = file_->length();
    if (file_->hasID3v1Tag()) end -= 128;
    if (file_->hasAPETag() && file_->APETag(false) != nullptr) {
      end -= static_cast<long>(file_->APETag(false)->footer()->completeTagSize());
    }
    if (start >= 0 && start < end) {
      start_ = start;
      length_ = end - start;
    }
  }

  bool valid() const { return length_.has_value(); }
  long length() const { return *length_; }

  // The next `size` bytes of the audio from where the last read ended.
  TagLib::ByteVector Read(unsigned long size) {
    file_->seek(start_ + read_);
    TagLib::ByteVector block = file_->readBlock(size);
    read_ += static_cast<long>(block.size());
    return block;
  }

 private:
  std::unique_ptr<TagLib::IOStream> stream_;
  std::unique_ptr<TagLib::MPEG::File> file_;
  long start_ = 0;
  long read_ = 0;
  std::optional<long> length_;
};

}  // namespace

bool SameMpegAudio(const std::string& a, const std::string& b) {
  try {
    Mp3Audio first(a);
    Mp3Audio second(b);
    if (!first.valid() || !second.valid() || first.length() != second.length()) return false;
    constexpr long kBlock = 1L << 20;
    for (long done = 0; done < first.length(); done += kBlock) {
      const auto size = static_cast<unsigned long>(std::min(kBlock, first.length() - done));
      const TagLib::ByteVector x = first.Read(size);
      if (x.size() != size || x != second.Read(size)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;  // a damaged file: an allocation for a length read from it
  }
}

}  // namespace korvane
