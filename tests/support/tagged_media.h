// Tagged media for tests: an MP3's tags and cover as ffprobe and ffmpeg read
// them and as a walk over the ID3v2.3 frames finds them (readers other than
// the program's own writer), the damage of a FLAC file's Vorbis comment
// that the FLAC decoder still plays through, a table of the fields taggers
// write and the frames they become, and sources tagged by TagLib as a
// tagger tags them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace korvane::testing {

// The format tags of `mp3` as `ffprobe` reads them ("title", "track", ...);
// empty when it has none or ffprobe fails. `scratch` is a file the tool may
// write (kept out of any tree a run looks at).
std::map<std::string, std::string> ProbeTags(ProcessRunner& runner, const std::string& ffprobe,
                                             const std::string& mp3, const std::string& scratch);

// An ID3v2.3 tag's frames by ID: the data of each frame, in file order.
struct Id3Frames {
  int version = 0;  // 0: the bytes begin with no ID3v2 tag
  std::multimap<std::string, std::string> frames;
  std::size_t end = 0;  // where the tag ends (and the audio begins)
};
Id3Frames WalkId3v2(const std::string& file);

// The frames of `id3` as a reader shows them, in UTF-8, by a name that
// tells frames of one ID apart: a text frame by its ID ("TIT2"), a TXXX
// frame as "TXXX:" and its description, COMM and USLT as "COMM:" with the
// language, a colon and the description, UFID as "UFID:" and its owner,
// WXXX as "WXXX:" and its description, IPLS as its pairs joined by ";".
// Text is read as its encoding byte says (0 Latin-1, 1 UTF-16 with a byte
// order mark); a zero between two values is shown as "<0>". APIC frames
// are left out (ExtractCover shows the cover).
std::multimap<std::string, std::string> Id3Texts(const Id3Frames& id3);

// The bytes of the picture that `ffmpeg` finds in `mp3`, or nullopt.
std::optional<std::string> ExtractCover(ProcessRunner& runner, const std::string& ffmpeg,
                                        const std::string& mp3, const std::string& scratch);

// The offset of the header of the first metadata block of `type` in a FLAC
// file (4: Vorbis comment, 6: picture), or npos.
std::size_t FlacBlock(const std::string& path, unsigned type);

// Overwrites 4 bytes of the file at `offset` with `value`.
void Poke(const std::string& path, std::size_t offset, std::uint32_t value, bool big_endian);

// Makes the first field of the file's Vorbis comment claim a length past the
// end of its block. The FLAC decoder skips the broken comment and decodes.
void DamageFlacComment(const std::string& path);

// Gives the file an APEv2 tag written by TagLib, as a tagger writes one:
// `text` items in order (a key given twice gets two values), and binary
// cover items ("Cover Art (Front)" ...) holding a file name, a zero byte and
// the picture. No installed program writes Monkey's Audio or Musepack, so
// tests put the tag on WAV data under an .ape or .mpc name, which the
// decoder adapter decodes; a WavPack file made by ffmpeg gets it the same
// way.
struct ApeCoverItem {
  std::string key;
  std::string file_name;
  std::string bytes;
};
void WriteApeTag(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& text,
                 const std::vector<ApeCoverItem>& covers);

// A source's fields by the names a tagger writes into a Vorbis comment (a
// name given twice has two values).
using Fields = std::vector<std::pair<std::string, std::string>>;

// Each field a tagger writes and the frame it becomes in the MP3 (as
// Id3Texts names it), ReplayGain named in lower case as many taggers write
// it. A row without a frame is a second value of the row before, or a total.
struct FieldRow {
  const char* field;
  const char* value;
  const char* frame;
  const char* text;
};
const std::vector<FieldRow>& FieldRows();
Fields RowFields();                                   // the rows' fields, in order
std::multimap<std::string, std::string> RowFrames();  // the frames they become

// `fields` with TRACKNUMBER and TRACKTOTAL as one "n/total" under
// `track_name`, and the same for the disc, as containers other than the
// Vorbis comment keep them.
Fields WithPositions(const Fields& fields, const std::string& track_name,
                     const std::string& disc_name);
// `fields` under the names an APEv2 tag gives them.
Fields ApeFields(const Fields& fields);

struct TagPicture {
  int type;  // as ID3v2 and FLAC number them: 3 front cover, 4 back cover
  std::string mime;
  std::string bytes;
};

// Gives the WAV or AIFF file at `path` an ID3v2 chunk written by TagLib's
// property interface from `fields`, with `pictures` as APIC frames.
void WriteId3Chunk(const std::string& path, bool aiff, const Fields& fields,
                   const std::vector<TagPicture>& pictures);

// Gives the MP4 file at `path` the `fields` that TagLib maps to atoms, any
// other as a freeform atom ("----:com.apple.iTunes:" and the name as it is
// given, as iTunes-style taggers write ReplayGain), and, unless empty, the
// PNG `cover` as its cover.
void WriteMp4Tags(const std::string& path, const Fields& fields, const std::string& cover);

// An AIFF file of `milliseconds` of silence (44.1 kHz, 16 bits, stereo).
std::string AiffBytes(int milliseconds);
// An MP4 file with no track: its ftyp and an empty moov atom, which TagLib
// tags as any MP4 file (no installed program on Windows writes MP4).
std::string Mp4Shell();

// The FLAC tool and LAME that the tests make their tracks with: the program
// folder's on Windows (the zip's tools), the system's on Linux. Fills
// `flac` and `lame` and returns the empty text, or returns why a test must
// skip (a tool that is not there).
std::string FindFlacAndLame(std::string& flac, std::string& lame);

}  // namespace korvane::testing
