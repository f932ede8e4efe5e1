// ffprobe and ffmpeg as readers of tags, FLAC metadata surgery, the table
// of fields and frames, and sources tagged by TagLib.
#include "tests/support/tagged_media.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane::testing {

// Supports tests of tagged audio files: it reads tags through ffprobe, ffmpeg and its own parsing
// of ID3v2 and FLAC bytes, and writes them with TagLib. FieldRows is the shared table, from which
// RowFields takes the fields to store and RowFrames the frames they should become. WalkId3v2
// followed by Id3Texts brings a tag into the same form as RowFrames, so the two maps can be
// compared. ProbeTags lets ffprobe write its report to the scratch file and splits each "TAG:"
// line at its first "=", so a value may contain more of them; a failed run gives an empty map.
std::map<std::string, std::string> ProbeTags(ProcessRunner& runner, const std::string& ffprobe,
                                             const std::string& mp3, const std::string& scratch) {
  const std::string& out = scratch;
  std::map<std::string, std::string> tags;
  if (runner.RunAndWait(PlainArguments({ffprobe, "-v", "error", "-show_entries", "format_tags",
                                        "-of", "default=noprint_wrappers=1", "-o", out, mp3})) !=
      0) {
    return tags;
  }
  const std::string text = ReadFile(out);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos) {
      tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    start = end + 1;
  }
  return tags;
}

Id3Frames WalkId3v2(const std::string& file) {
  Id3Frames result;
  if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return result;
  result.version = static_cast<unsigned char>(file[3]);
  std::size_t size = 0;
  // The tag size is synchsafe, with 7 bits used in each byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257.
  for (int i = 6; i < 10; ++i) size = size << 7U | (static_cast<unsigned char>(file[i]) & 0x7FU);
  // The stored size leaves out the 10-byte header. The limit keeps a tag that claims more than the
  // file holds from leading past its end.
  const std::size_t end = std::min(file.size(), 10 + size);
  result.end = end;
  std::size_t pos = 10;
  // A frame header is 10 bytes: four of id, four of length, two of flags. A zero where an id
  // should start is the padding after the last frame.
  while (pos + 10 <= end && file[pos] != '\0') {
    std::size_t length = 0;  // not synchsafe in version 2.3
    for (std::size_t i = 4; i < 8; ++i) {
      length = length << 8U | static_cast<unsigned char>(file[pos + i]);
    }
    result.frames.emplace(file.substr(pos, 4), file.substr(pos + 10, length));
    pos += 10 + length;
  }
  return result;
}

namespace {

// Encodes one code point in one to four bytes. U+00EB takes the second branch: 0xEB >> 6 is 3,
// giving 0xC3, and the low six bits 0x2B give 0xAB.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The strings of a frame's text part in `encoding`, split at the zeros
// between them (a final zero ends the last one).
std::vector<std::string> Strings(char encoding, const std::string& data) {
  // Starting with one empty string keeps back() valid and promises callers a parts[0] even for
  // empty data.
  std::vector<std::string> out(1);
  // Encoding 0 is Latin-1, where each byte is its own code point. Anything else is read as UTF-16,
  // which fits version 2.3, where 0 and 1 are the only encodings.
  if (encoding == 0) {
    for (const char ch : data) {
      if (ch == '\0') {
        out.emplace_back();
      } else {
        AppendUtf8(out.back(), static_cast<unsigned char>(ch));
      }
    }
  } else {
    bool little = true;
    std::uint32_t high = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const auto a = static_cast<unsigned char>(data[i]);
      const auto b = static_cast<unsigned char>(data[i + 1]);
      const std::uint32_t unit = little ? (b << 8U | a) : (a << 8U | b);
      // A byte order mark is dropped only at the start of a string, and each string may have its
      // own. The bytes FE FF read as 0xFFFE in little-endian order, which shows that the order
      // must be swapped.
      if (unit == 0xFEFF && out.back().empty()) continue;
      if (unit == 0xFFFE && out.back().empty()) {
        little = !little;
        continue;
      }
      if (unit == 0) {
        out.emplace_back();
      } else if (unit >= 0xD800 && unit < 0xDC00) {
        // The first half of a surrogate pair is only remembered; it adds nothing until the second
        // half arrives.
        high = unit;
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out.back(), 0x10000 + ((high - 0xD800) << 10U) + (unit - 0xDC00));
      } else {
        AppendUtf8(out.back(), unit);
      }
    }
  }
  // A final zero has opened one string too many: "a\0" gives "a" and "", of which only "a" stays.
  // A single empty string is kept, so parts[0] still exists.
  if (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

// Joins the parts beginning at `from`: "d", "a", "b" from 1 with "<0>" gives "a<0>b". When `from`
// is past the end the text is empty, as for a description without a value.
std::string Joined(const std::vector<std::string>& parts, std::size_t from, const char* glue) {
  std::string text;
  for (std::size_t i = from; i < parts.size(); ++i) text += (i > from ? glue : "") + parts[i];
  return text;
}

}  // namespace

std::multimap<std::string, std::string> Id3Texts(const Id3Frames& id3) {
  std::multimap<std::string, std::string> texts;
  for (const auto& [id, data] : id3.frames) {
    // Pictures are left out, as binary data that ExtractCover can fetch. The check for empty data
    // protects the data[0] below.
    if (id == "APIC" || data.empty()) continue;
    const char encoding = data[0];
    if (id == "TXXX" || id == "WXXX") {
      const std::vector<std::string> parts = Strings(encoding, data.substr(1));
      if (id == "TXXX") {
        texts.emplace("TXXX:" + parts[0], Joined(parts, 1, "<0>"));
      } else {
        // The link itself is always Latin-1, after the description's end.
        const std::size_t zero =
            data.find(encoding == 0 ? std::string(1, '\0') : std::string(2, '\0'), 1);
        texts.emplace("WXXX:" + parts[0],
                      zero == std::string::npos ? "" : data.substr(zero + (encoding == 0 ? 1 : 2)));
      }
    } else if (id == "COMM" || id == "USLT") {
      // The encoding byte and a three-letter language come before the text. With an empty
      // description the key ends in a colon, as in "COMM:eng:".
      const std::vector<std::string> parts = Strings(encoding, data.substr(4));
      texts.emplace(id + ":" + data.substr(1, 3) + ":" + parts[0], Joined(parts, 1, "<0>"));
    } else if (id == "UFID") {
      // This frame has no encoding byte: the owner runs from the first byte to the zero, and the
      // rest is the identifier.
      const std::size_t zero = data.find('\0');
      texts.emplace("UFID:" + data.substr(0, zero),
                    zero == std::string::npos ? "" : data.substr(zero + 1));
    } else if (id == "IPLS") {
      texts.emplace(id, Joined(Strings(encoding, data.substr(1)), 0, ";"));
    } else if (id[0] == 'T') {
      texts.emplace(id, Joined(Strings(encoding, data.substr(1)), 0, "<0>"));
    } else {
      // Other frames are shown by their size alone, so one that a test did not expect still
      // appears in the comparison.
      texts.emplace(id, std::to_string(data.size()) + " bytes");
    }
  }
  return texts;
}

// The picture is copied without encoding it again, so the result can be compared byte for byte
// with the stored one. A file without a picture makes ffmpeg fail, which gives nullopt.
std::optional<std::string> ExtractCover(ProcessRunner& runner, const std::string& ffmpeg,
                                        const std::string& mp3, const std::string& scratch) {
  const std::string& out = scratch;
  if (runner.RunAndWait(PlainArguments({ffmpeg, "-v", "quiet", "-y", "-i", mp3, "-map", "0:v:0",
                                        "-c", "copy", "-f", "image2", "-update", "1", out})) != 0) {
    return std::nullopt;
  }
  return ReadFile(out);
}

std::size_t FlacBlock(const std::string& path, unsigned type) {
  const std::string bytes = ReadFile(path);
  std::size_t pos = 4;  // after "fLaC"
  while (pos + 4 <= bytes.size()) {
    const auto header = static_cast<unsigned char>(bytes[pos]);
    // The type is compared before the flag for the last block, so the last block can be found too.
    // The result is the offset of the block's header, not of its content.
    if ((header & 0x7FU) == type) return pos;
    if ((header & 0x80U) != 0) break;
    std::size_t length = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      length = length << 8U | static_cast<unsigned char>(bytes[pos + i]);
    }
    // The length leaves out the 4-byte block header: a first block at 4 with 34 bytes puts the
    // next at 42.
    pos += 4 + length;
  }
  return std::string::npos;
}

void Poke(const std::string& path, std::size_t offset, std::uint32_t value, bool big_endian) {
  std::string bytes = ReadFile(path);
  for (std::size_t i = 0; i < 4; ++i) {
    // Big-endian puts the highest byte first, little-endian the lowest: 0xFFFFF is written
    // little-endian as FF FF 0F 00. The file keeps its length, and at() throws when the four bytes
    // do not fit.
    const std::size_t shift = big_endian ? 8 * (3 - i) : 8 * i;
    bytes.at(offset + i) = static_cast<char>(value >> shift & 0xFFU);
  }
  WriteFile(path, bytes);
}

void DamageFlacComment(const std::string& path) {
  // Block header, vendor length (little-endian) and vendor, field count,
  // first field's length.
  const std::size_t block = FlacBlock(path, 4);
  const std::string bytes = ReadFile(path);
  std::uint32_t vendor = 0;
  // i-- > 0 tests before it lowers i, so the body sees 3, 2, 1, 0 and the unsigned index never
  // wraps inside it. Going backwards makes the last byte the highest.
  for (std::size_t i = 4; i-- > 0;) {
    vendor = vendor << 8U | static_cast<unsigned char>(bytes.at(block + 4 + i));
  }
  // With a vendor text of 32 bytes this is block + 44. The field then claims 1048575 bytes, more
  // than a shorter block holds, while the block's own length stays correct. The file needs a
  // comment block with at least one field.
  Poke(path, block + 4 + 4 + vendor + 4, 0xFFFFF, false);
}

void WriteApeTag(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& text,
                 const std::vector<ApeCoverItem>& covers) {
  TagLib::APE::File file(path.c_str(), false);
  TagLib::APE::Tag& tag = *file.APETag(true);
  for (const auto& [key, value] : text) {
    // false adds to an existing key, so a key given twice keeps both values.
    tag.addValue(key, TagLib::String(value, TagLib::String::UTF8), false);
  }
  for (const ApeCoverItem& cover : covers) {
    // A cover item is a file name, a zero byte and the image. The zero is added as a counted
    // string, since an empty literal would add nothing.
    const std::string value = cover.file_name + std::string(1, '\0') + cover.bytes;
    tag.setItem(cover.key,
                TagLib::APE::Item(
                    cover.key,
                    TagLib::ByteVector(value.data(), static_cast<unsigned>(value.size())), true));
  }
  file.save();
}

const std::vector<FieldRow>& FieldRows() {
  // A row is a field with its value, then the frame and text expected from it. A null frame marks
  // a field that shares the frame of an earlier row: TRACKTOTAL 12 is already in "3/12", and the
  // second ARTIST in the joined TPE1 text.
  static const std::vector<FieldRow> rows = {
      {"TITLE", "Песня о \xE6\x97\xA5\xE6\x9C\xAC", "TIT2", "Песня о \xE6\x97\xA5\xE6\x9C\xAC"},
      {"ARTIST", "Ann", "TPE1", "Ann/B\xF0\x9F\x98\x80"},
      {"ARTIST", "B\xF0\x9F\x98\x80", nullptr, nullptr},
      {"ALBUM", "Album", "TALB", "Album"},
      {"ALBUMARTIST", "Various", "TPE2", "Various"},
      {"DATE", "2021-03-04", "TYER", "2021"},
      {"GENRE", "Rock", "TCON", "Rock"},
      {"COMPOSER", "J. S. Bach", "TCOM", "J. S. Bach"},
      {"COMMENT", "Live", "COMM:eng:", "Live"},
      {"TRACKNUMBER", "3", "TRCK", "3/12"},
      {"TRACKTOTAL", "12", nullptr, nullptr},
      {"DISCNUMBER", "1", "TPOS", "1/2"},
      {"DISCTOTAL", "2", nullptr, nullptr},
      {"ARTISTSORT", "Ann, The", "TSOP", "Ann, The"},
      {"ALBUMARTISTSORT", "Various Sort", "TSO2", "Various Sort"},
      {"TITLESORT", "Pesnya", "TSOT", "Pesnya"},
      {"ALBUMSORT", "Album Sort", "TSOA", "Album Sort"},
      {"COMPILATION", "1", "TCMP", "1"},
      {"LYRICS", "La la la", "USLT:eng:", "La la la"},
      {"BPM", "120", "TBPM", "120"},
      {"ISRC", "GBAYE0000001", "TSRC", "GBAYE0000001"},
      {"ORIGINALDATE", "1999", "TORY", "1999"},
      {"LABEL", "Label", "TPUB", "Label"},
      {"CATALOGNUMBER", "CAT-1", "TXXX:CATALOGNUMBER", "CAT-1"},
      {"DISCSUBTITLE", "Live Side", "TXXX:DISCSUBTITLE", "Live Side"},
      {"CONDUCTOR", "Karl", "TPE3", "Karl"},
      {"MEDIA", "CD", "TMED", "CD"},
      {"MUSICBRAINZ_TRACKID", "b1a9c0e9-d987-4042-ae91-78d6a3267d69", "UFID:http://musicbrainz.org",
       "b1a9c0e9-d987-4042-ae91-78d6a3267d69"},
      {"MUSICBRAINZ_ALBUMID", "76df3287-6cda-33eb-8e9a-044b5e15ffdd", "TXXX:MusicBrainz Album Id",
       "76df3287-6cda-33eb-8e9a-044b5e15ffdd"},
      {"replaygain_track_gain", "-6.52 dB", "TXXX:REPLAYGAIN_TRACK_GAIN", "-6.52 dB"},
      {"replaygain_track_peak", "0.988553", "TXXX:REPLAYGAIN_TRACK_PEAK", "0.988553"},
      {"replaygain_album_gain", "-7.01 dB", "TXXX:REPLAYGAIN_ALBUM_GAIN", "-7.01 dB"},
      {"replaygain_album_peak", "1.000000", "TXXX:REPLAYGAIN_ALBUM_PEAK", "1.000000"},
      {"MOOD", "calm", "TXXX:MOOD", "calm"},
      {"PERFORMER", "Ann (vocals)", "TXXX:PERFORMER", "Ann (vocals)"},
      {"ARRANGER", "Zo\xC3\xAB", "IPLS", "ARRANGER;Zo\xC3\xAB"},  // involved people
  };
  return rows;
}

Fields RowFields() {
  Fields fields;
  for (const FieldRow& row : FieldRows()) fields.emplace_back(row.field, row.value);
  return fields;
}

std::multimap<std::string, std::string> RowFrames() {
  std::multimap<std::string, std::string> frames = {{"TDAT", "0403"}};  // DATE's day and month
  for (const FieldRow& row : FieldRows()) {
    if (row.frame != nullptr) frames.emplace(row.frame, row.text);
  }
  return frames;
}

namespace {

// Takes the first match. A missing field gives an empty text, which WithPositions reads as "no
// total".
std::string ValueOf(const Fields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

TagLib::String Utf8(const std::string& s) { return {s, TagLib::String::UTF8}; }

TagLib::ByteVector Bytes(const std::string& s) {
  return {s.data(), static_cast<unsigned>(s.size())};
}

TagLib::PropertyMap PropertiesOf(const Fields& fields) {
  TagLib::PropertyMap map;
  // insert adds to the values already under a key, so both ARTIST rows survive.
  for (const auto& [key, value] : fields) map.insert(key, TagLib::StringList(Utf8(value)));
  return map;
}

void FillId3(TagLib::ID3v2::Tag& tag, const Fields& fields,
             const std::vector<TagPicture>& pictures) {
  tag.setProperties(PropertiesOf(WithPositions(fields, "TRACKNUMBER", "DISCNUMBER")));
  for (const TagPicture& p : pictures) {
    auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    frame->setMimeType(p.mime);
    frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(p.type));
    frame->setPicture(Bytes(p.bytes));
    tag.addFrame(frame.release());  // the tag owns it
  }
}

void Put(std::string& out, std::uint32_t value, int bytes) {  // big-endian
  // Writes only the lowest `bytes` bytes, highest first: 18 in four bytes is 00 00 00 12.
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFFU);
}

}  // namespace

Fields WithPositions(const Fields& fields, const std::string& track_name,
                     const std::string& disc_name) {
  Fields out;
  for (const auto& [key, value] : fields) {
    // Totals never stand alone in the result: they are joined to their number, and a total without
    // a number is dropped.
    if (key == "TRACKTOTAL" || key == "DISCTOTAL") continue;
    if (key == "TRACKNUMBER" || key == "DISCNUMBER") {
      const bool track = key == "TRACKNUMBER";
      const std::string total = ValueOf(fields, track ? "TRACKTOTAL" : "DISCTOTAL");
      // Number 3 and total 12 become "3/12"; without a total the number stays "3".
      out.emplace_back(track ? track_name : disc_name, total.empty() ? value : value + "/" + total);
    } else {
      out.emplace_back(key, value);
    }
  }
  return out;
}

Fields ApeFields(const Fields& fields) {
  // Track and disc get their APE names here; the loop below renames the other two in place through
  // the reference.
  Fields out = WithPositions(fields, "Track", "Disc");
  for (auto& [key, value] : out) {
    if (key == "DATE") key = "Year";
    if (key == "ALBUMARTIST") key = "Album Artist";
  }
  return out;
}

void WriteId3Chunk(const std::string& path, bool aiff, const Fields& fields,
                   const std::vector<TagPicture>& pictures) {
  if (aiff) {
    TagLib::RIFF::AIFF::File file(path.c_str());
    FillId3(*file.tag(), fields, pictures);
    EXPECT_TRUE(file.save()) << path;
  } else {
    TagLib::RIFF::WAV::File file(path.c_str());
    FillId3(*file.ID3v2Tag(), fields, pictures);
    EXPECT_TRUE(file.save()) << path;
  }
}

void WriteMp4Tags(const std::string& path, const Fields& fields, const std::string& cover) {
  TagLib::MP4::File file(path.c_str());
  // ASSERT_TRUE leaves the function on failure, so the tag of an invalid file is not touched.
  ASSERT_TRUE(file.isValid()) << path;
  TagLib::MP4::Tag& tag = *file.tag();
  const Fields numbered = WithPositions(fields, "TRACKNUMBER", "DISCNUMBER");
  // setProperties returns the properties it could not store, and only those go into free-form
  // atoms below.
  const TagLib::PropertyMap left = tag.setProperties(PropertiesOf(numbered));
  for (const auto& [key, value] : numbered) {
    if (!left.contains(key)) continue;
    const TagLib::String atom = "----:com.apple.iTunes:" + Utf8(key);
    // setItem replaces the whole item, so earlier values are read back and extended; otherwise a
    // repeated field would keep only its last value.
    TagLib::StringList values = tag.item(atom).toStringList();
    values.append(Utf8(value));
    tag.setItem(atom, TagLib::MP4::Item(values));
  }
  if (!cover.empty()) {
    TagLib::MP4::CoverArtList covers;
    // The picture is always labelled PNG, so the cover bytes have to be one.
    covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, Bytes(cover)));
    tag.setItem("covr", TagLib::MP4::Item(covers));
  }
  EXPECT_TRUE(file.save()) << path;
}

std::string AiffBytes(int milliseconds) {
  constexpr std::uint32_t kRate = 44100;
  // 1000 ms gives 44100 frames. The product is made in 32 bits, so the length must stay at or
  // below 97391 ms.
  const std::uint32_t frames = kRate * static_cast<std::uint32_t>(milliseconds) / 1000;
  // Two channels of two bytes each: one second is 176400 bytes.
  const std::uint32_t data = frames * 2 * 2;
  std::string out = "FORM";
  // The size counts what follows it: "AIFF", the COMM header and its 18 bytes, the SSND header,
  // its two 4-byte fields and the samples. One second gives 46 + 176400 = 176446.
  Put(out, 4 + 8 + 18 + 8 + 8 + data, 4);
  out += "AIFFCOMM";
  Put(out, 18, 4);
  Put(out, 2, 2);  // channels
  Put(out, frames, 4);
  Put(out, 16, 2);                                         // bits
  // The length 10 is needed because the value contains zero bytes. The exponent 0x400E less 16383
  // is 15, and the leading 16 bits 0xAC44 are 44100.
  out += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);  // 44100 as an 80-bit float
  out += "SSND";
  Put(out, 8 + data, 4);
  Put(out, 0, 4);  // offset
  Put(out, 0, 4);  // block size
  out += std::string(data, '\0');
  return out;
}

std::string Mp4Shell() {
  std::string out;
  // The ftyp box is 20 bytes: size, type, brand, minor version and one compatible brand, four
  // each. The moov box of 8 bytes is a header with nothing in it.
  Put(out, 20, 4);
  out += "ftypM4A ";
  Put(out, 0, 4);
  out += "M4A ";
  Put(out, 8, 4);
  out += "moov";
  return out;
}

// Returns an empty text when both programs are found, otherwise the reason, which a caller can
// show. The output paths count only in the first case, since flac may be set before lame is
// missed.
std::string FindFlacAndLame(std::string& flac, std::string& lame) {
  if (kWindows) {
    const std::string pf = ProgramFolder();
    flac = pf + "FLAC\\flac.exe";
    lame = pf + "Lame\\lame.exe";
    const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
    if (!fs->FileExists(flac) || !fs->FileExists(lame)) {
      return "the Windows tools are not built (" + flac + ", " + lame + ")";
    }
    return {};
  }
  // The pairs hold the addresses of the output parameters, so storing through `path` fills flac
  // and lame directly.
  for (const auto& [name, path] : {std::pair{"flac", &flac}, std::pair{"lame", &lame}}) {
    const std::optional<std::string> found = FindProgramOnPath(name);
    if (!found) return std::string(name) + " is not installed";
    *path = *found;
  }
  return {};
}

}  // namespace korvane::testing
