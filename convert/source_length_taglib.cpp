// A source track's length from its stream header, as TagLib reads it.
#include <taglib/apefile.h>
#include <taglib/apeproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/vorbisfile.h>
#include <taglib/vorbisproperties.h>

#include <exception>
#include <memory>

#include "convert/tag_stream.h"
#include "convert/track_check.h"

namespace korvane {
namespace {

// Turns a track's header into a sample count and a rate without decoding its audio. SourceLength
// opens the file read-only and picks a TagLib reader by kind; each branch hands its figures to
// Length, which rejects a zero or negative count or rate. A FLAC header that gives its total as 0,
// meaning unknown, thus yields nullopt rather than an empty track.
std::optional<AudioLength> Length(std::int64_t samples, int rate) {
  if (rate <= 0 || samples <= 0) return std::nullopt;
  return AudioLength{samples, rate};
}

}  // namespace

std::optional<AudioLength> SourceLength(TagSource kind, const std::string& path) {
  try {
    // Declared ahead of the readers below, which use the stream without owning it, so that it
    // outlives them.
    const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(path, true);
    if (!stream->isOpen()) return std::nullopt;
    switch (kind) {
      case TagSource::kFlac: {
        TagLib::FLAC::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), true,
                                TagLib::AudioProperties::Fast);
        const TagLib::FLAC::Properties* p = file.isValid() ? file.audioProperties() : nullptr;
        if (p == nullptr) return std::nullopt;
        // The header counts samples itself, so nothing is converted. The properties belong to
        // `file`, so they are read before it goes out of scope.
        return Length(static_cast<std::int64_t>(p->sampleFrames()), p->sampleRate());
      }
      case TagSource::kOgg: {
        // Its last granule in milliseconds: a sample or two off at most.
        TagLib::Ogg::Vorbis::File file(stream.get(), true, TagLib::AudioProperties::Fast);
        const TagLib::Vorbis::Properties* p = file.isValid() ? file.audioProperties() : nullptr;
        if (p == nullptr) return std::nullopt;
        // Widened before multiplying: at 44100 Hz, a 32-bit product would overflow after about 48
        // seconds. Multiplying before dividing keeps part-seconds: 2500 ms gives 110250 samples.
        return Length(std::int64_t{p->lengthInMilliseconds()} * p->sampleRate() / 1000,
                      p->sampleRate());
      }
      case TagSource::kApe: {
        TagLib::APE::File file(stream.get(), true, TagLib::AudioProperties::Fast);
        const TagLib::APE::Properties* p = file.isValid() ? file.audioProperties() : nullptr;
        if (p == nullptr) return std::nullopt;
        return Length(static_cast<std::int64_t>(p->sampleFrames()), p->sampleRate());
      }
      case TagSource::kMp4:
      case TagSource::kWavPack:
      case TagSource::kWav:
      case TagSource::kAiff:
      case TagSource::kOpus:
      case TagSource::kMusepack: {
        // The container's own reading, in milliseconds: a sample or two off
        // at most, well within the tolerance of a comparison of lengths.
        const TagLib::FileRef file(stream.get(), true, TagLib::AudioProperties::Fast);
        // FileRef picks the parser itself; `kind` only leads here.
        const TagLib::AudioProperties* p = file.isNull() ? nullptr : file.audioProperties();
        if (p == nullptr) return std::nullopt;
        return Length(std::int64_t{p->lengthInMilliseconds()} * p->sampleRate() / 1000,
                      p->sampleRate());
      }
    }
  } catch (const std::exception&) {
  }
  // Reached after a caught exception, which thus counts as an unknown length.
  return std::nullopt;
}

}  // namespace korvane
