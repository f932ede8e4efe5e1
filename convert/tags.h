// Carrying a lossless track's tags and cover over to the MP3 made from it:
// the one step of a conversion that uses a tag library, behind a seam so
// the pipelines can be tested without one and its failure injected.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "convert/source_identity.h"
#include "platform/held_file.h"

namespace korvane {

// Where a source keeps its tags, by the kind of file it is: FLAC in its
// Vorbis comment and PICTURE blocks; Ogg Vorbis and Opus in their Vorbis
// comment (pictures as METADATA_BLOCK_PICTURE); Monkey's Audio, WavPack and
// Musepack in an APEv2 tag ("Cover Art (...)" items); MP4 (.m4a) in its
// metadata atoms (the cover in "covr"); WAV in an ID3v2 chunk and RIFF INFO
// chunks; AIFF in an ID3v2 chunk (pictures in APIC frames).
enum class TagSource { kFlac, kOgg, kApe, kMp4, kWavPack, kWav, kAiff, kOpus, kMusepack };

// What became of the MP3 that tags were copied into.
enum class TagOutcome {
  kCopied,     // it holds the source's tags (or the source has none), and it is whole
  kNotCopied,  // it is whole, without the source's tags
  // It is no longer whole: writing it failed part-way (a full disk), and
  // what stands there lacks audio it had. It must not become the MP3.
  kDamaged,
};

class TagCopier {
 public:
  virtual ~TagCopier() = default;
  TagCopier() = default;
  TagCopier(const TagCopier&) = delete;
  TagCopier& operator=(const TagCopier&) = delete;

  // Reads the tags of the track `source` and writes them into the MP3 file
  // `mp3` (the encoder's file, still held) as its only tag, an ID3v2.3 tag
  // (no ID3v1), with `identity` in a TXXX frame KORVANE_SOURCE
  // (IdentityText) when it is given: every field of the source, each in
  // the frame TagLib maps it to, any other in a TXXX frame of its name (in
  // upper case), and the front cover. Whatever tag `mp3` had is replaced:
  // a field the source no longer has is gone. A source without tags, and no
  // identity, leave an `mp3` without a tag as it is: kCopied (and strip the
  // tag of one that has one). kNotCopied, `mp3` untouched,
  // when the source cannot be opened or its tag is damaged, or when `mp3`
  // holds no MPEG audio (an empty file gets no tag, which would make it look
  // like an MP3). Once written, `mp3` is read back: its length must be the
  // new tag's plus the audio's, and its audio must start right after the tag
  // with the bytes it started with (a tag library may take a failed write
  // for a good one). A write that failed and was undone (the tag stripped
  // again) gives kNotCopied; what is not whole after it, kDamaged. Never
  // throws. The MP3's audio is never changed.
  virtual TagOutcome CopyTags(TagSource kind, const std::string& source, const HeldFile& mp3,
                              const std::optional<SourceIdentity>& identity) = 0;

  // The MD5 signature of the decoded audio that the track `source` carries:
  // a FLAC stream's, from its STREAMINFO block. nullopt for any other kind,
  // for a FLAC stream whose signature is all zero (its encoder computed
  // none), and for a file that cannot be opened or read as FLAC. Never
  // throws.
  virtual std::optional<AudioMd5> AudioSignature(TagSource kind, const std::string& source) = 0;

  // The identity kept in the MP3 file `mp3` (the TXXX frame KORVANE_SOURCE
  // of its ID3v2 tag); nullopt when it has none, when the frame's text is
  // not of IdentityText's form, or when `mp3` cannot be opened or read as
  // an MP3. Never throws.
  virtual std::optional<SourceIdentity> StoredIdentity(const std::string& mp3) = 0;
};

// The copier of this build, on TagLib.
std::unique_ptr<TagCopier> CreateTagCopier();

}  // namespace korvane
