// The check of one output track of the mirror against its source: whether an
// MP3 decodes whole and is as long as its source, whether it was made from
// the audio its source holds now, and whether a copy is its source's bytes.
// The decoder is a seam; the verdict is a pure function of what was learnt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source_identity.h"
#include "convert/tags.h"

namespace korvane {

// How much of an MP3 a check decodes.
enum class CheckDepth {
  kFull,   // every frame, start to end
  kQuick,  // the stream's header and its last frames only
};

// What an MPEG stream's first frame tells of the whole stream: an Info or
// Xing frame (written by an encoder in front of the audio), or a VBRI one.
struct StreamHeader {
  int rate = 0;                        // samples per second
  int samples_per_frame = 0;           // 1152, 576 or 384
  std::optional<std::int64_t> frames;  // the audio frames after this one
  std::optional<std::int64_t> bytes;   // the stream's bytes, this frame included
  int delay = 0;                       // the encoder's samples before the audio (its LAME tag)
  int padding = 0;                     // and after it
};

// The header that the bytes `head`, starting at the first byte of the
// stream's first frame, hold; nullopt when they do not start with a valid
// MPEG audio frame header. A frame that is audio, not Info, Xing or VBRI,
// gives no frames or bytes.
std::optional<StreamHeader> ParseStreamHeader(std::string_view head);

// The samples the stream of `header` decodes to, per channel, when its
// header counts its frames: the frames' samples less the encoder's delay
// and padding. nullopt without a frame count.
std::optional<std::int64_t> HeaderLength(const StreamHeader& header);

// The length of a track's audio, per channel.
struct AudioLength {
  std::int64_t samples = 0;
  int rate = 0;  // samples per second; more than 0
};

// What a decoder learnt of one MP3.
struct Mp3Facts {
  // Why it is not whole: empty when it is. E.g. "decode error at frame
  // 478", "ends early", "no MPEG audio".
  std::string damage;
  // Its length: as decoded (kFull), from its header (kQuick). Unset when
  // damaged.
  std::optional<AudioLength> length;
};

// The seam of the check that reads the audio, so tests can give any facts.
class Mp3Decoder {
 public:
  virtual ~Mp3Decoder() = default;
  Mp3Decoder() = default;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // Checks the MP3 file `path` (UTF-8). Full: every frame is decoded, in
  // memory; any frame that does not decode, a break in the chain of frames,
  // a stream shorter than its header counts (cut short, even within its
  // last frame) or bytes of its header's byte count missing make it
  // damaged. Quick: the start of the audio must be a frame, a stream with a
  // frame count (Info, Xing, VBRI) is as long as its header says unless its
  // bytes are fewer than the header counts, and its last frames must
  // decode; a stream without a count is decoded in full. A file that cannot
  // be opened or read is damaged ("cannot be read"). Never throws; may be
  // called from several threads, on one object per thread.
  virtual Mp3Facts Check(const std::string& path, CheckDepth depth) = 0;
};

// The decoder of this build, on libmpg123.
std::unique_ptr<Mp3Decoder> CreateMp3Decoder();

// The length of the source track `path` from its stream header (FLAC's
// STREAMINFO, Vorbis's identification header and last granule, Monkey's
// Audio's header), read by the tag library without decoding; nullopt when
// it cannot be read. Never throws.
std::optional<AudioLength> SourceLength(TagSource kind, const std::string& path);

// The state a check gives an output track.
enum class TrackState {
  kGood,     // whole, and made from its source as it is now
  kDamaged,  // does not decode, or is not as long as its source, or ends early
  kStale,    // whole, but made from other audio than its source holds now
  kForeign,  // keeps no identity (another program's, an earlier version's): checked for damage only
};

struct TrackVerdict {
  TrackState state = TrackState::kGood;
  std::string cause;  // for kDamaged: why, for the log line
  friend bool operator==(const TrackVerdict&, const TrackVerdict&) = default;
};

// How far a converted MP3's length may lie from its source's, in the MP3's
// samples: one MPEG frame, plus the encoder's delay and the fill of its last
// frame, which a decoder without the encoder's tag cannot take off.
inline constexpr std::int64_t kLengthTolerance = 1152 + 576 + 529 + 1152;

// The verdict on a converted MP3 from what was learnt of it: `mp3` from the
// decoder, `source` the source's length (nullopt when it could not be
// read: no length is compared then), `stored` the MP3's identity (nullopt:
// none) and `current` its source's as it is now. Damage comes first; then
// an identity other than the source's is stale, none is foreign; the
// length is compared only for an MP3 made from the source as it is, and one
// more than kLengthTolerance away (at the MP3's rate) is damaged.
TrackVerdict ClassifyConverted(const Mp3Facts& mp3, const std::optional<AudioLength>& source,
                               const std::optional<SourceIdentity>& stored,
                               const SourceIdentity& current);

// The offsets of the blocks of kSampleBlock bytes that a copy of `size`
// bytes is compared at: the first, the last, and some spread between,
// none past the end (a file shorter than a block has one, at 0).
inline constexpr std::uint64_t kSampleBlock = 64ULL * 1024;
std::vector<std::uint64_t> SampledBlocks(std::uint64_t size);

// The verdict on the copy `copy` of the track `source`: good when both
// have one size and equal bytes at SampledBlocks; otherwise stale when
// `source_newer` (the source was changed since it was copied), else
// damaged ("size differs from its source", "bytes differ from its
// source", "cannot be read"). Never throws.
TrackVerdict CheckCopy(const std::string& source, const std::string& copy, bool source_newer);

// The whole check of the MP3 `mp3` converted from the track `source` of
// kind `kind`, whose size and time are `file`: the decoder's facts, the
// source's length and identity (IdentityOf) and the MP3's, then
// ClassifyConverted. Never throws.
TrackVerdict CheckConverted(Mp3Decoder& decoder, TagCopier& tags, TagSource kind,
                            const std::string& source, const FileStat& file, const std::string& mp3,
                            CheckDepth depth);

}  // namespace korvane
