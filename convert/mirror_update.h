// What keeps an MP3 of the mirror in step with its source after the first
// conversion: the identity of a source as it is now, the last touches of a
// converted MP3 (its source's tags, identity and time), and the rewrite of
// an existing MP3's tags and cover without a new encode.
#pragma once

#include <optional>
#include <string>

#include "convert/source_identity.h"
#include "convert/tags.h"
#include "platform/file_system.h"

namespace korvane {

// The identity of the track `source` as it is now, of which `fs.Stat` gave
// `file`: the audio signature that `tags` reads from it (a FLAC stream's,
// when it has one), else `file` itself, its size and modification time.
// Compared with the MP3's StoredIdentity: equal for a FLAC track whose tags
// (or only its time) changed; different when its audio changed, and for an
// Ogg Vorbis or Monkey's Audio track whose file changed at all.
SourceIdentity IdentityOf(TagCopier& tags, TagSource kind, const std::string& source,
                          const FileStat& file);

// Whether the MP3 `mp3` was made from the audio the track `source` holds
// now (a re-tag, or only a new time, since): its StoredIdentity equals
// IdentityOf(`source`, `file`), `file` being the source's size and time as
// a scan found them. False when the MP3 keeps no identity (made by an
// earlier version, or without its tags) or cannot be read. Reads, changes
// nothing; never throws.
bool SameSource(TagCopier& tags, TagSource kind, const std::string& source, const FileStat& file,
                const std::string& mp3);

// What a conversion learns of its source before its decoder starts, and
// stamps its MP3 with: so an MP3 of audio that was replaced while the tools
// ran carries the old file's time and identity, and the next update takes
// it for what it is, older than its source.
struct SourceAsFound {
  FileStat file;
  SourceIdentity identity;
};

// The track `source` as it is now (IdentityOf its Stat); nullopt when `fs`
// finds no regular file there.
std::optional<SourceAsFound> FindSource(TagCopier& tags, FileSystem& fs, TagSource kind,
                                        const std::string& source);

// The last touches of an MP3 that the encoder wrote from the track `source`
// into `mp3` (still held under its temporary name): `tags` copies the
// source's tags into it with the identity in `found` (what FindSource gave
// before the decoder started), then it gets the time in `found`, which it
// keeps when it takes its name. A file system that refuses the time is
// ignored: the MP3 is kept all the same. Returns what became of the tags
// (TagCopier::CopyTags): kNotCopied, `mp3` untouched, when `found` is empty
// (there was no source to learn); kDamaged when the MP3 is no longer whole.
TagOutcome FinishConvertedMp3(TagCopier& tags, FileSystem& fs, TagSource kind,
                              const std::string& source, const HeldFile& mp3,
                              const std::optional<SourceAsFound>& found);

enum class TagUpdateOutcome {
  // The MP3 carries the source's tags and cover, its own audio and identity,
  // and the source's modification time.
  kUpdated,
  // The source's tags could not be read (a damaged tag; the source is gone)
  // or not written into the copy: the MP3 is as it was.
  kTagsNotCopied,
  // The MP3 could not be copied, the copy's audio did not come through
  // whole, or the copy could not be put in its place (the MP3 is read-only,
  // say): the MP3 is as it was.
  kFailed,
};

// Rewrites the tags and cover of the existing MP3 `mp3` from its source, the
// track `source` (re-tagged since the MP3 was made), without a new encode:
// no tool is started. The MP3 is copied into a new file beside it, held as
// the encoder's file is (FileSystem::CopyToTemporary), `tags` writes the source's tags into the
// copy, keeping the identity the MP3 holds (its audio is the same, so what
// it was made from is too; an MP3 without one gets none), the copy's audio
// is checked against the MP3's (SameMpegAudio), the copy gets the source's
// modification time (a refusal is ignored) and then takes the MP3's place
// (FileSystem::ReplaceFile). At no point does the MP3's name hold anything
// but the old file or the whole new one; on every outcome but kUpdated the
// old MP3 is untouched and the copy is deleted. A crash leaves at most the
// copy under its temporary name, which the next run deletes. Never throws.
// The caller decides that only the tags changed (IdentityOf equal to the
// MP3's StoredIdentity).
TagUpdateOutcome UpdateTags(TagCopier& tags, FileSystem& fs, TagSource kind,
                            const std::string& source, const std::string& mp3);

}  // namespace korvane
