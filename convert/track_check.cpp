// The stream header's reading, the verdicts on converted MP3s and on
// copies, and the check of a converted MP3 put together from its facts.
#include "convert/track_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <memory>

#include <taglib/tbytevector.h>

#include "convert/mirror_update.h"
#include "convert/tag_stream.h"

namespace korvane {
namespace {

// Checks no bounds, so callers first make sure that `at + count` lies within `bytes`. More than 4
// bytes would shift the first ones out. Example: 00 00 01 DE gives 478.
std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The parts of an MPEG audio frame header that the header's reading needs.
struct FrameHeader {
  int version = 0;  // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
  int layer = 0;    // 1, 2 or 3
  int rate = 0;
  bool mono = false;
};

std::optional<FrameHeader> ParseFrameHeader(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  const auto b2 = static_cast<unsigned char>(bytes[2]);
  const auto b3 = static_cast<unsigned char>(bytes[3]);
  // A frame starts with 11 set bits: the whole first byte and the top three of the second.
  if (static_cast<unsigned char>(bytes[0]) != 0xFF || (b1 & 0xE0U) != 0xE0U) return std::nullopt;
  const unsigned version_bits = (b1 >> 3U) & 3U;
  const unsigned layer_bits = (b1 >> 1U) & 3U;
  const unsigned bitrate = b2 >> 4U;
  const unsigned rate_bits = (b2 >> 2U) & 3U;
  // These are the values MPEG reserves or forbids. Refusing rate index 3 also keeps kRates.at
  // below from throwing. Bitrate index 0, the free format, passes.
  if (version_bits == 1 || layer_bits == 0 || bitrate == 15 || rate_bits == 3) return std::nullopt;
  constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
  FrameHeader h;
  h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
  h.layer = static_cast<int>(4 - layer_bits);
  // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them. FF FB 90 gives
  // version 1, layer 3, 44100; FF F3 90 gives version 2 and 22050.
  h.rate = kRates.at(rate_bits) / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
  h.mono = (b3 >> 6U) == 3;
  return h;
}

}  // namespace

std::optional<StreamHeader> ParseStreamHeader(std::string_view head) {
  const std::optional<FrameHeader> frame = ParseFrameHeader(head);
  if (!frame) return std::nullopt;
  StreamHeader header;
  header.rate = frame->rate;
  header.samples_per_frame = frame->layer == 1                          ? 384
                             : frame->layer == 2 || frame->version == 1 ? 1152
                                                                        : 576;
  if (frame->layer != 3) return header;
  // Xing and Info follow the side information, whose size is fixed by the
  // version and the channels; VBRI always sits 32 bytes after the header.
  const std::size_t side = frame->version == 1 ? (frame->mono ? 17 : 32) : (frame->mono ? 9 : 17);
  // Counted from the frame's start, past its 4 header bytes: 36 for MPEG-1 stereo, 21 for MPEG-1
  // mono or MPEG-2 stereo, 13 for MPEG-2 mono.
  std::size_t at = 4 + side;
  const auto has = [&](std::size_t pos, std::size_t count) { return head.size() >= pos + count; };
  if (has(at, 8) && (head.substr(at, 4) == "Xing" || head.substr(at, 4) == "Info")) {
    const std::uint32_t flags = BigEndian(head, at + 4, 4);
    at += 8;
    // Each field is present only when its flag is set, so `at` moves only past those that are
    // there. A head that ends too early returns what was read until then.
    if ((flags & 1U) != 0) {
      if (!has(at, 4)) return header;
      header.frames = BigEndian(head, at, 4);
      at += 4;
    }
    if ((flags & 2U) != 0) {
      if (!has(at, 4)) return header;
      header.bytes = BigEndian(head, at, 4);
      at += 4;
    }
    // Nothing is read from these two fields, so they need no bounds check; the check for the
    // encoder's tag covers the moved `at`.
    if ((flags & 4U) != 0) at += 100;  // the seek table
    if ((flags & 8U) != 0) at += 4;    // the quality
    // The encoder's tag: its name, then 12 bits of delay and 12 of padding
    // 21 bytes in.
    if (has(at, 24) && (head.substr(at, 4) == "LAME" || head.substr(at, 4) == "Lavc" ||
                        head.substr(at, 4) == "Lavf")) {
      // Example: the bytes 24 04 B0 give a delay of 0x240 = 576 and a padding of 0x4B0 = 1200.
      const std::uint32_t both = BigEndian(head, at + 21, 3);
      header.delay = static_cast<int>(both >> 12U);
      header.padding = static_cast<int>(both & 0xFFFU);
    }
    return header;
  }
  // The 18 bytes reach to the end of the frame count at 50 to 53, so one check covers all three
  // reads. Padding stays 0 here.
  if (has(36, 18) && head.substr(36, 4) == "VBRI") {
    header.delay = static_cast<int>(BigEndian(head, 42, 2));
    header.bytes = BigEndian(head, 46, 4);
    header.frames = BigEndian(head, 50, 4);
  }
  return header;
}

std::optional<std::int64_t> HeaderLength(const StreamHeader& header) {
  if (!header.frames) return std::nullopt;
  // Example: 1000 frames of 1152 samples, less 576 and 1200, give 1150224. A delay and padding
  // larger than the audio give 0, not a negative length.
  return std::max<std::int64_t>(
      0, *header.frames * header.samples_per_frame - header.delay - header.padding);
}

TrackVerdict ClassifyConverted(const Mp3Facts& mp3, const std::optional<AudioLength>& source,
                               const std::optional<SourceIdentity>& stored,
                               const SourceIdentity& current) {
  // A missing length counts as damage even without a cause, which also makes reading `mp3.length`
  // below valid.
  if (!mp3.damage.empty() || !mp3.length) {
    return {TrackState::kDamaged, mp3.damage.empty() ? "no MPEG audio" : mp3.damage};
  }
  if (!stored) return {TrackState::kForeign, ""};
  if (!(*stored == current)) return {TrackState::kStale, ""};
  if (source && source->rate > 0) {
    // The source's length in the MP3's samples (an encoder may resample).
    const std::int64_t expected = source->samples * mp3.length->rate / source->rate;
    const std::int64_t got = mp3.length->samples;
    // The tolerance is 3409 samples and its edge still passes: for 441000 expected, 437591 to
    // 444409 are good.
    if (got + kLengthTolerance < expected) return {TrackState::kDamaged, "shorter than its source"};
    if (got > expected + kLengthTolerance) return {TrackState::kDamaged, "longer than its source"};
  }
  return {TrackState::kGood, ""};
}

std::vector<std::uint64_t> SampledBlocks(std::uint64_t size) {
  if (size <= kSampleBlock) return {0};
  const std::uint64_t last = size - kSampleBlock;
  std::vector<std::uint64_t> blocks;
  constexpr std::uint64_t kParts = 4;  // the first, three between, the last
  for (std::uint64_t k = 0; k <= kParts; ++k) {
    // Whole blocks from the start, the last one flush with the end.
    const std::uint64_t at = k == kParts ? last : last / kParts * k / kSampleBlock * kSampleBlock;
    // In a small file several parts round down to the same block. The offsets never decrease, so
    // comparing with the last one is enough: 100000 bytes give 0 and 34464.
    if (blocks.empty() || blocks.back() != at) blocks.push_back(at);
  }
  return blocks;
}

TrackVerdict CheckCopy(const std::string& source, const std::string& copy, bool source_newer) {
  const TrackVerdict differs{source_newer ? TrackState::kStale : TrackState::kDamaged, ""};
  try {
    const std::unique_ptr<TagLib::IOStream> a = OpenTagStream(source, true);
    const std::unique_ptr<TagLib::IOStream> b = OpenTagStream(copy, true);
    // A file that cannot be opened is damaged even when the source is newer, unlike a difference
    // in size or bytes.
    if (!a->isOpen() || !b->isOpen()) return {TrackState::kDamaged, "cannot be read"};
    const auto size = static_cast<std::uint64_t>(a->length());
    // Compared before any block, since the offsets below come from one size and must fit both
    // files.
    if (size != static_cast<std::uint64_t>(b->length())) {
      return differs.state == TrackState::kStale
                 ? differs
                 : TrackVerdict{TrackState::kDamaged, "size differs from its source"};
    }
    for (const std::uint64_t at : SampledBlocks(size)) {
      const auto count = static_cast<unsigned long>(std::min(kSampleBlock, size - at));
      a->seek(static_cast<long>(at));
      b->seek(static_cast<long>(at));
      const TagLib::ByteVector x = a->readBlock(count);
      // A short read of the source is a read failure, not a difference. A short read of the copy
      // makes the blocks unequal and is handled as differing bytes below.
      if (x.size() != count) return {TrackState::kDamaged, "cannot be read"};
      if (x != b->readBlock(count)) {
        return differs.state == TrackState::kStale
                   ? differs
                   : TrackVerdict{TrackState::kDamaged, "bytes differ from its source"};
      }
    }
    return {TrackState::kGood, ""};
  } catch (const std::exception&) {
    return {TrackState::kDamaged, "cannot be read"};
  }
}

TrackVerdict CheckConverted(Mp3Decoder& decoder, TagCopier& tags, TagSource kind,
                            const std::string& source, const FileStat& file, const std::string& mp3,
                            CheckDepth depth) {
  const Mp3Facts facts = decoder.Check(mp3, depth);
  // Damage decides the verdict before the other arguments are looked at, so neither file's
  // identity is read for a damaged MP3.
  if (!facts.damage.empty()) return ClassifyConverted(facts, std::nullopt, std::nullopt, file);
  const std::optional<SourceIdentity> stored = tags.StoredIdentity(mp3);
  const SourceIdentity current = IdentityOf(tags, kind, source, file);
  // The source's length is read only where it is compared.
  const bool same = stored && *stored == current;
  // With no stored identity or another one, ClassifyConverted returns before it compares lengths,
  // so leaving the length out cannot change the verdict.
  return ClassifyConverted(facts, same ? SourceLength(kind, source) : std::nullopt, stored,
                           current);
}

}  // namespace korvane
