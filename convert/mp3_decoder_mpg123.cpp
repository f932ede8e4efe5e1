// The MP3 check on libmpg123: the file is read in blocks and fed to the
// decoder, which decodes into its own buffer; nothing is written.
#include <mpg123.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>

#include <taglib/tbytevector.h>

#include "convert/tag_stream.h"
#include "convert/track_check.h"

namespace korvane {
namespace {

constexpr unsigned long kReadBlock = 256UL * 1024;
// The tail that a quick check decodes: some dozens of frames at any bit
// rate, enough for the decoder to find its way into the stream.
constexpr long kQuickTail = 32L * 1024;

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A decoder fed by hand, which stops at the first break in the stream
// instead of searching for the next frame.
Handle OpenFeed() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int error = 0;
  Handle h(mpg123_new(nullptr, &error));
  if (!h) return h;
  mpg123_param(h.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_RESYNC, 0.0);
  if (mpg123_open_feed(h.get()) != MPG123_OK) h.reset();
  return h;
}

// Where the MPEG stream of a file lies: after its ID3v2 tags, before an
// ID3v1 tag.
struct Stream {
  long start = 0;
  long end = 0;
};

std::optional<Stream> FindStream(TagLib::IOStream& file) {
  Stream s;
  s.end = file.length();
  // One or more ID3v2 tags, each with its size in 7-bit bytes.
  while (true) {
    file.seek(s.start);
    const TagLib::ByteVector id3 = file.readBlock(10);
    if (id3.size() < 10 || !id3.startsWith("ID3")) break;
    long size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(id3[i]) & 0x7F);
    s.start += 10 + size + ((static_cast<unsigned char>(id3[5]) & 0x10) != 0 ? 10 : 0);
  }
  if (s.end >= s.start + 128) {
    file.seek(s.end - 128);
    if (file.readBlock(3) == TagLib::ByteVector("TAG")) s.end -= 128;
  }
  if (s.start >= s.end) return std::nullopt;
  return s;
}

// Feeds [from, to) of `file` to `h` and decodes all of it.
struct Decoded {
  bool error = false;
  long frame = 0;  // where the error came
  std::int64_t samples = 0;
  int rate = 0;
};

Decoded Decode(mpg123_handle* h, TagLib::IOStream& file, long from, long to) {
  Decoded d;
  long at = from;
  bool fed_all = false;
  file.seek(from);
  int channels = 1;
  while (true) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int r = mpg123_decode_frame(h, &number, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      d.rate = static_cast<int>(rate);
      continue;
    }
    if (r == MPG123_OK) {
      d.samples += static_cast<std::int64_t>(bytes) /
                   (std::int64_t{std::max(channels, 1)} * mpg123_encsize(MPG123_ENC_SIGNED_16));
      continue;
    }
    if (r == MPG123_NEED_MORE) {
      if (fed_all) break;
      const auto count = static_cast<unsigned long>(std::min<long>(kReadBlock, to - at));
      const TagLib::ByteVector block = file.readBlock(count);
      at += static_cast<long>(block.size());
      if (block.isEmpty()) {
        fed_all = true;
        continue;
      }
      mpg123_feed(h, reinterpret_cast<const unsigned char*>(block.data()), block.size());
      if (at >= to) fed_all = true;
      continue;
    }
    if (r == MPG123_DONE) break;
    d.error = true;
    d.frame = static_cast<long>(mpg123_tellframe(h));
    break;
  }
  return d;
}

class Mpg123Decoder final : public Mp3Decoder {
 public:
  Mp3Facts Check(const std::string& path, CheckDepth depth) override {
    try {
      return Checked(path, depth);
    } catch (const std::exception&) {
      return {"cannot be read", std::nullopt};
    }
  }

 private:
  static Mp3Facts Checked(const std::string& path, CheckDepth depth) {
    const std::unique_ptr<TagLib::IOStream> file = OpenTagStream(path, true);
    if (!file->isOpen()) return {"cannot be read", std::nullopt};
    const std::optional<Stream> stream = FindStream(*file);
    if (!stream) return {"no MPEG audio", std::nullopt};
    file->seek(stream->start);
    const TagLib::ByteVector head = file->readBlock(4096);
    const std::optional<StreamHeader> header =
        ParseStreamHeader(std::string_view(head.data(), head.size()));
    // A decoder would skip what precedes the first frame; a whole file has
    // nothing there.
    if (!header) return {"no MPEG frame at the start of its audio", std::nullopt};
    const long size = stream->end - stream->start;
    if (header->bytes && size < *header->bytes) return {"ends early", std::nullopt};
    const std::optional<std::int64_t> counted = HeaderLength(*header);
    const Handle h = OpenFeed();
    if (!h) return {"cannot be read", std::nullopt};
    if (depth == CheckDepth::kQuick && counted) {
      const long from = std::max(stream->start, stream->end - kQuickTail);
      const Decoded tail = Decode(h.get(), *file, from, stream->end);
      if (tail.error || tail.samples == 0) return {"decode error in its last frames", std::nullopt};
      return {"", AudioLength{*counted, header->rate}};
    }
    const Decoded all = Decode(h.get(), *file, stream->start, stream->end);
    if (all.error) return {"decode error at frame " + std::to_string(all.frame), std::nullopt};
    if (all.samples == 0 || all.rate == 0) return {"no MPEG audio", std::nullopt};
    // Within the last frame a cut leaves no break: only the count shows it.
    if (counted && all.samples < *counted) return {"ends early", std::nullopt};
    return {"", AudioLength{all.samples, all.rate}};
  }
};

}  // namespace

std::unique_ptr<Mp3Decoder> CreateMp3Decoder() { return std::make_unique<Mpg123Decoder>(); }

}  // namespace korvane
