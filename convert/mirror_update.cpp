// A source's identity, the last touches of a converted MP3, and the rewrite
// of an MP3's tags in a copy that takes its place only when whole.
#include "convert/mirror_update.h"

#include <optional>
#include <string>

#include "convert/mpeg_audio.h"

namespace korvane {

SourceIdentity IdentityOf(TagCopier& tags, TagSource kind, const std::string& source,
                          const FileStat& file) {
  if (const std::optional<AudioMd5> md5 = tags.AudioSignature(kind, source)) return *md5;
  return file;
}

bool SameSource(TagCopier& tags, TagSource kind, const std::string& source, const FileStat& file,
                const std::string& mp3) {
  const std::optional<SourceIdentity> stored = tags.StoredIdentity(mp3);
  return stored && *stored == IdentityOf(tags, kind, source, file);
}

bool FinishConvertedMp3(TagCopier& tags, FileSystem& fs, TagSource kind, const std::string& source,
                        const std::string& mp3) {
  const std::optional<FileStat> file = fs.Stat(source);
  if (!file) return false;
  const bool tagged = tags.CopyTags(kind, source, mp3, IdentityOf(tags, kind, source, *file));
  // After the tags, whose writing changes the time; refused: ignored.
  fs.SetModificationTime(mp3, file->modified);
  return tagged;
}

TagUpdateOutcome UpdateTags(TagCopier& tags, FileSystem& fs, TagSource kind,
                            const std::string& source, const std::string& mp3) {
  const std::optional<FileStat> file = fs.Stat(source);
  if (!file) return TagUpdateOutcome::kTagsNotCopied;
  const std::optional<SourceIdentity> identity = tags.StoredIdentity(mp3);
  const std::optional<std::string> copy = fs.CopyToTemporary(mp3);
  if (!copy) return TagUpdateOutcome::kFailed;
  TagUpdateOutcome outcome = TagUpdateOutcome::kUpdated;
  if (!tags.CopyTags(kind, source, *copy, identity)) {
    outcome = TagUpdateOutcome::kTagsNotCopied;
  } else if (!SameMpegAudio(mp3, *copy)) {
    outcome = TagUpdateOutcome::kFailed;
  } else {
    fs.SetModificationTime(*copy, file->modified);  // refused: ignored
    if (fs.ReplaceFile(*copy, mp3) == FileOutcome::kDone) return TagUpdateOutcome::kUpdated;
    outcome = TagUpdateOutcome::kFailed;
  }
  fs.DeleteFile(*copy);
  return outcome;
}

}  // namespace korvane
