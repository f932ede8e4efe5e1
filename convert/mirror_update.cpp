// A source's identity, the last touches of a converted MP3, and the rewrite
// of an MP3's tags in a copy that takes its place only when whole.
#include "convert/mirror_update.h"

#include <memory>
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

std::optional<SourceAsFound> FindSource(TagCopier& tags, FileSystem& fs, TagSource kind,
                                        const std::string& source) {
  const std::optional<FileStat> file = fs.Stat(source);
  if (!file) return std::nullopt;
  return SourceAsFound{*file, IdentityOf(tags, kind, source, *file)};
}

TagOutcome FinishConvertedMp3(TagCopier& tags, FileSystem& fs, TagSource kind,
                              const std::string& source, const HeldFile& mp3,
                              const std::optional<SourceAsFound>& found) {
  if (!found) return TagOutcome::kNotCopied;
  const TagOutcome tagged = tags.CopyTags(kind, source, mp3, found->identity);
  // After the tags, whose writing changes the time; refused: ignored.
  if (tagged != TagOutcome::kDamaged) fs.SetModificationTime(mp3.path(), found->file.modified);
  return tagged;
}

TagUpdateOutcome UpdateTags(TagCopier& tags, FileSystem& fs, TagSource kind,
                            const std::string& source, const std::string& mp3) {
  const std::optional<FileStat> file = fs.Stat(source);
  if (!file) return TagUpdateOutcome::kTagsNotCopied;
  const std::optional<SourceIdentity> identity = tags.StoredIdentity(mp3);
  std::unique_ptr<HeldFile> copy = fs.CopyToTemporary(mp3);
  if (!copy) return TagUpdateOutcome::kFailed;
  const std::string path = copy->path();
  TagUpdateOutcome outcome = TagUpdateOutcome::kFailed;
  const TagOutcome tagged = tags.CopyTags(kind, source, *copy, identity);
  if (tagged == TagOutcome::kNotCopied) {
    outcome = TagUpdateOutcome::kTagsNotCopied;
  } else if (tagged == TagOutcome::kCopied && SameMpegAudio(mp3, path)) {
    fs.SetModificationTime(path, file->modified);  // refused: ignored
    copy.reset();  // closed before the rename: Windows renames only a closed file
    if (fs.ReplaceFile(path, mp3) == FileOutcome::kDone) return TagUpdateOutcome::kUpdated;
  }
  copy.reset();
  fs.DeleteFile(path);
  return outcome;
}

}  // namespace korvane
