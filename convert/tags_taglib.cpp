// The tag copier on TagLib: each kind of source's fields read as TagLib's
// property map and written through the ID3v2 tag's property interface as
// ID3v2.3 frames, what is done beyond TagLib's mapping (numbering, dates,
// second names, several values of one field), which picture becomes the
// cover, and when a source's tag counts as damaged; and the reading of a
// FLAC stream's audio signature and of the identity an MP3 keeps.
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "convert/tag_stream.h"
#include "convert/tags.h"

namespace korvane {
namespace {

using TagLib::ByteVector;
using TagLib::String;
using TagLib::StringList;

// Fields that TagLib maps to ID3v2.4 frames which ID3v2.3 lacks: it drops
// TMOO (MOOD), TPRO, TDRL and TDTG from a 2.3 tag, and writes TDEN
// (ENCODINGTIME) into one, which 2.3 readers do not know. These fields are
// kept in TXXX frames of their names instead.
constexpr const char* kOnlyIn24[] = {"MOOD", "PRODUCEDNOTICE", "RELEASEDATE", "TAGGINGDATE",
                                     "ENCODINGTIME"};

// Second names in common use for one field, and the name TagLib maps. Of a
// field a source carries under both, the first one's values win (taggers
// often write both).
struct Alias {
  const char* alias;
  const char* name;
};
constexpr Alias kAliases[] = {
    {"ALBUM ARTIST", "ALBUMARTIST"}, {"ALBUM_ARTIST", "ALBUMARTIST"}, {"TOTALTRACKS", "TRACKTOTAL"},
    {"TOTALDISCS", "DISCTOTAL"},     {"UNSYNCEDLYRICS", "LYRICS"},
};

// TagLib writes the MusicBrainz and AcoustID TXXX frames it knows in upper
// case; taggers and players use these spellings.
constexpr const char* kTxxxSpellings[] = {
    "MusicBrainz Album Id",         "MusicBrainz Artist Id",
    "MusicBrainz Album Artist Id",  "MusicBrainz Album Release Country",
    "MusicBrainz Album Status",     "MusicBrainz Album Type",
    "MusicBrainz Release Group Id", "MusicBrainz Release Track Id",
    "MusicBrainz Work Id",          "Acoustid Id",
    "Acoustid Fingerprint",         "MusicIP PUID",
};

// RIFF INFO chunks of a WAV file under the names TagLib maps; a chunk not
// named here keeps its own ID as its name.
struct InfoName {
  const char* id;
  const char* name;
};
constexpr InfoName kInfoNames[] = {
    {"INAM", "TITLE"},     {"IART", "ARTIST"},    {"IPRD", "ALBUM"},       {"ICMT", "COMMENT"},
    {"IGNR", "GENRE"},     {"ICRD", "DATE"},      {"IPRT", "TRACKNUMBER"}, {"ITRK", "TRACKNUMBER"},
    {"ICOP", "COPYRIGHT"}, {"ITCH", "ENCODEDBY"}, {"ISFT", "ENCODING"},    {"IENG", "ENGINEER"},
    {"ILNG", "LANGUAGE"},  {"IMUS", "COMPOSER"},  {"IWRI", "LYRICIST"},
};

struct Cover {
  String mime;
  String description;
  ByteVector data;
};

// A source's fields by TagLib's names, in upper case (Vorbis comment,
// APEv2 and MP4 freeform names ignore case), each with its values in the
// source's order.
struct TrackTags {
  TagLib::PropertyMap fields;
  std::optional<Cover> cover;

  bool Empty() const { return fields.isEmpty() && !cover; }
};

// ---- Reading ----------------------------------------------------------

// The field `name` (in upper case) with `values`, unless `fields` has it
// already: of two sources of one field, the first one's values win.
void Add(TagLib::PropertyMap& fields, const String& name, const StringList& values) {
  if (name.isEmpty() || values.isEmpty()) return;
  const String key = name.upper();
  if (!fields.contains(key)) fields.insert(key, values);
}

// Every field of a TagLib property map; what TagLib cannot map (pictures,
// binary items) stays out.
void AddAll(TagLib::PropertyMap& fields, const TagLib::PropertyMap& from) {
  for (const auto& [name, values] : from) Add(fields, name, values);
}

// The picture marked front cover, else the first; links ("-->") and empty
// pictures are no pictures.
std::optional<Cover> CoverOf(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  const TagLib::FLAC::Picture* chosen = nullptr;
  for (const TagLib::FLAC::Picture* p : pictures) {
    if (p->mimeType() == "-->" || p->data().isEmpty()) continue;
    if (chosen == nullptr) chosen = p;
    if (p->type() == TagLib::FLAC::Picture::FrontCover) {
      chosen = p;
      break;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  return Cover{chosen->mimeType(), chosen->description(), chosen->data()};
}

// The number of picture fields in the bytes of a Vorbis comment, or nullopt
// when its lengths do not add up (a field reaching past the end). TagLib
// reads such a comment without complaint, losing the fields from the broken
// one on, and drops a picture it cannot parse: comparing what it read with
// these counts tells a damaged tag from a short one.
std::optional<unsigned> PictureFieldsIfWhole(const ByteVector& data) {
  const std::uint64_t size = data.size();
  const auto length_at = [&](std::uint64_t at) -> std::optional<std::uint64_t> {
    if (at + 4 > size) return std::nullopt;
    return data.toUInt(static_cast<unsigned>(at), false);
  };
  const std::optional<std::uint64_t> vendor = length_at(0);
  if (!vendor) return std::nullopt;
  std::uint64_t pos = 4 + *vendor;
  const std::optional<std::uint64_t> count = length_at(pos);
  if (!count) return std::nullopt;
  pos += 4;
  unsigned pictures = 0;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::optional<std::uint64_t> length = length_at(pos);
    if (!length || pos + 4 + *length > size) return std::nullopt;
    const ByteVector field =
        data.mid(static_cast<unsigned>(pos + 4), static_cast<unsigned>(*length));
    const int equals = field.find("=");
    const String key = String(equals < 0 ? field : field.mid(0, equals), String::UTF8).upper();
    if (key == "METADATA_BLOCK_PICTURE" || key == "COVERART") ++pictures;
    pos += 4 + *length;
  }
  return pictures;
}

// Walks the metadata blocks of a FLAC stream that TagLib found valid: the
// number of PICTURE blocks, or nullopt when the Vorbis comment block is
// damaged.
std::optional<unsigned> FlacPictureBlocksIfWhole(TagLib::FLAC::File& file) {
  constexpr unsigned kVorbisComment = 4;
  constexpr unsigned kPicture = 6;
  const long start = file.find("fLaC");
  if (start < 0) return std::nullopt;
  long offset = start + 4;
  unsigned pictures = 0;
  for (;;) {
    file.seek(offset);
    const ByteVector header = file.readBlock(4);
    if (header.size() != 4) return std::nullopt;
    const unsigned type = static_cast<unsigned char>(header[0]) & 0x7FU;
    const unsigned length = header.toUInt(1, 3, true);
    if (type == kVorbisComment) {
      const ByteVector block = file.readBlock(length);
      if (block.size() != length || !PictureFieldsIfWhole(block)) return std::nullopt;
    } else if (type == kPicture) {
      ++pictures;
    }
    if ((static_cast<unsigned char>(header[0]) & 0x80U) != 0) return pictures;
    offset += 4 + static_cast<long>(length);
  }
}

// The picture of an ID3v2 tag (of a WAV or AIFF file) marked front cover,
// else the first; empty pictures are no pictures.
std::optional<Cover> Id3Cover(const TagLib::ID3v2::Tag& tag) {
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (const TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
    const auto* p = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (p == nullptr || p->picture().isEmpty()) continue;
    if (chosen == nullptr) chosen = p;
    if (p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      chosen = p;
      break;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  return Cover{chosen->mimeType(), chosen->description(), chosen->picture()};
}

std::optional<TrackTags> ReadFlac(TagLib::IOStream* stream) {
  TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid()) return std::nullopt;
  const std::optional<unsigned> picture_blocks = FlacPictureBlocksIfWhole(file);
  const TagLib::List<TagLib::FLAC::Picture*> pictures = file.pictureList();
  if (!picture_blocks || *picture_blocks != pictures.size()) return std::nullopt;
  TrackTags tags;
  if (const TagLib::Ogg::XiphComment* comment = file.xiphComment(false)) {
    AddAll(tags.fields, comment->properties());
  }
  tags.cover = CoverOf(pictures);
  return tags;
}

// Ogg Vorbis and Opus: the comment header is the stream's second packet,
// after the codec's magic (a framing bit follows Vorbis's).
template <typename OggFile>
std::optional<TrackTags> ReadXiph(TagLib::IOStream* stream, const char* magic) {
  OggFile file(stream, false);
  if (!file.isValid() || file.tag() == nullptr) return std::nullopt;
  const ByteVector packet = file.packet(1);
  if (!packet.startsWith(magic)) return std::nullopt;
  const std::optional<unsigned> picture_fields =
      PictureFieldsIfWhole(packet.mid(static_cast<unsigned>(ByteVector(magic).size())));
  const TagLib::List<TagLib::FLAC::Picture*> pictures = file.tag()->pictureList();
  if (!picture_fields || *picture_fields != pictures.size()) return std::nullopt;
  TrackTags tags;
  AddAll(tags.fields, file.tag()->properties());
  tags.cover = CoverOf(pictures);
  return tags;
}

// A cover item's media type, from its bytes or else its file name.
String ImageType(const ByteVector& data, const String& file_name) {
  if (data.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (data.startsWith("\x89PNG")) return "image/png";
  if (data.startsWith("GIF8")) return "image/gif";
  if (data.startsWith("BM")) return "image/bmp";
  const int dot = file_name.rfind(".");
  const String ext = dot < 0 ? String() : file_name.substr(static_cast<unsigned>(dot) + 1).upper();
  if (ext == "JPG" || ext == "JPEG") return "image/jpeg";
  if (ext == "PNG") return "image/png";
  return "image/";  // ID3v2.3: the type is unknown
}

// APEv2 cover items are named "Cover Art (Front)", "Cover Art (Back)" and so
// on; each holds a file name, a zero byte and the picture. The front one is
// taken, else the first in key order (TagLib keeps no other order).
std::optional<Cover> ApeCover(const TagLib::APE::ItemListMap& items) {
  std::optional<Cover> chosen;
  for (const auto& [key, item] : items) {
    if (!key.startsWith("COVER ART (") || item.type() != TagLib::APE::Item::Binary) continue;
    const ByteVector value = item.binaryData();
    const int zero = value.find(ByteVector(1, '\0'));
    if (zero < 0 || static_cast<unsigned>(zero) + 1 >= value.size()) continue;
    const String name(value.mid(0, static_cast<unsigned>(zero)), String::UTF8);
    const ByteVector data = value.mid(static_cast<unsigned>(zero) + 1);
    if (key == "COVER ART (FRONT)") return Cover{ImageType(data, name), String(), data};
    if (!chosen) chosen = Cover{ImageType(data, name), String(), data};
  }
  return chosen;
}

// Monkey's Audio, WavPack and Musepack keep their tags in an APEv2 tag.
template <typename ApeTaggedFile>
std::optional<TrackTags> ReadApeTag(TagLib::IOStream* stream) {
  ApeTaggedFile file(stream, false);
  if (!file.isValid()) return std::nullopt;
  TrackTags tags;
  if (!file.hasAPETag()) return tags;
  const TagLib::APE::Tag* tag = file.APETag(false);
  // TagLib stops at the first item it cannot parse, and reads nothing when
  // the footer's size is impossible.
  if (tag->itemListMap().size() < tag->footer()->itemCount()) return std::nullopt;
  AddAll(tags.fields, tag->properties());
  tags.cover = ApeCover(tag->itemListMap());
  return tags;
}

// MP4 keeps fields that TagLib does not map in freeform atoms,
// "----:<owner>:<name>" (ReplayGain among them, often in lower case): each
// is taken under its name.
std::optional<TrackTags> ReadMp4(TagLib::IOStream* stream) {
  TagLib::MP4::File file(stream, false);
  if (!file.isValid()) return std::nullopt;
  TrackTags tags;
  const TagLib::MP4::Tag* tag = file.tag();
  if (tag == nullptr) return tags;
  const TagLib::PropertyMap mapped = tag->properties();
  AddAll(tags.fields, mapped);
  for (const String& atom : mapped.unsupportedData()) {
    if (!atom.startsWith("----:")) continue;
    const int colon = atom.find(":", 5);
    if (colon < 0) continue;
    const String name = atom.substr(static_cast<unsigned>(colon) + 1);
    // iTunes' notes on the file's own encoding (iTunSMPB, its gapless
    // padding; iTunNORM, its loudness) are untrue of an MP3 made from it.
    if (name.isEmpty() || name.upper().startsWith("ITUN")) continue;
    Add(tags.fields, name, tag->item(atom).toStringList());
  }
  if (tag->contains("covr")) {
    for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
      if (art.data().isEmpty()) continue;
      String mime;
      switch (art.format()) {
        case TagLib::MP4::CoverArt::JPEG:
          mime = "image/jpeg";
          break;
        case TagLib::MP4::CoverArt::PNG:
          mime = "image/png";
          break;
        default:
          mime = ImageType(art.data(), String());
      }
      tags.cover = Cover{mime, String(), art.data()};  // MP4 does not say which is the front
      break;
    }
  }
  return tags;
}

// WAV: an ID3v2 tag (an "id3 " chunk) and RIFF INFO chunks; of a field in
// both, the ID3v2 tag's.
std::optional<TrackTags> ReadWav(TagLib::IOStream* stream) {
  TagLib::RIFF::WAV::File file(stream, false);
  if (!file.isValid()) return std::nullopt;
  TrackTags tags;
  if (file.hasID3v2Tag()) {
    AddAll(tags.fields, file.ID3v2Tag()->properties());
    tags.cover = Id3Cover(*file.ID3v2Tag());
  }
  if (file.hasInfoTag()) {
    for (const auto& [id, text] : file.InfoTag()->fieldListMap()) {
      String name(id, String::Latin1);
      for (const InfoName& info : kInfoNames) {
        if (id == info.id) name = info.name;
      }
      if (!text.isEmpty()) Add(tags.fields, name, StringList(text));
    }
  }
  return tags;
}

std::optional<TrackTags> ReadAiff(TagLib::IOStream* stream) {
  TagLib::RIFF::AIFF::File file(stream, false);
  if (!file.isValid()) return std::nullopt;
  TrackTags tags;
  if (file.hasID3v2Tag()) {
    AddAll(tags.fields, file.tag()->properties());
    tags.cover = Id3Cover(*file.tag());
  }
  return tags;
}

// The names TagLib does not know under the one it maps (the first name's
// values win), and no identity frame of ours: the MP3 gets its own.
void Normalise(TagLib::PropertyMap& fields) {
  for (const Alias& a : kAliases) {
    if (!fields.contains(a.alias)) continue;
    if (!fields.contains(a.name)) fields.insert(a.name, fields[a.alias]);
    fields.erase(a.alias);
  }
  fields.erase(String(std::string(kSourceFrame)));
}

std::optional<TrackTags> ReadKind(TagSource kind, TagLib::IOStream* stream) {
  switch (kind) {
    case TagSource::kFlac:
      return ReadFlac(stream);
    case TagSource::kOgg:
      return ReadXiph<TagLib::Ogg::Vorbis::File>(stream, "\x03vorbis");
    case TagSource::kOpus:
      return ReadXiph<TagLib::Ogg::Opus::File>(stream, "OpusTags");
    case TagSource::kApe:
      return ReadApeTag<TagLib::APE::File>(stream);
    case TagSource::kWavPack:
      return ReadApeTag<TagLib::WavPack::File>(stream);
    case TagSource::kMusepack:
      return ReadApeTag<TagLib::MPC::File>(stream);
    case TagSource::kMp4:
      return ReadMp4(stream);
    case TagSource::kWav:
      return ReadWav(stream);
    case TagSource::kAiff:
      return ReadAiff(stream);
  }
  return std::nullopt;
}

std::optional<TrackTags> ReadTags(TagSource kind, const std::string& path) {
  const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(path, true);
  if (!stream->isOpen()) return std::nullopt;
  std::optional<TrackTags> tags = ReadKind(kind, stream.get());
  if (tags) Normalise(tags->fields);
  return tags;
}

// ---- Writing ----------------------------------------------------------

// ID3v2.3 knows Latin-1 and UTF-16: ASCII text is written in Latin-1, which
// every reader takes, anything else in UTF-16.
String::Type EncodingFor(const StringList& texts) {
  for (const String& text : texts) {
    for (const wchar_t c : text) {
      if (static_cast<std::uint32_t>(c) > 0x7FU) return String::UTF16;
    }
  }
  return String::Latin1;
}
String::Type EncodingFor(const String& text) { return EncodingFor(StringList(text)); }

// Several values of one field in one frame: ID3v2.3 separates several
// artists or composers with "/", and has no list form for any other text
// field, so every field's values are joined so. Empty values are dropped,
// and a value the field has already (an APEv2 tag with both "Album Artist"
// and "AlbumArtist", which TagLib reads as one field).
String Joined(const StringList& values) {
  String text;
  StringList seen;
  for (const String& v : values) {
    if (v.isEmpty() || seen.contains(v)) continue;
    seen.append(v);
    if (!text.isEmpty()) text += "/";
    text += v;
  }
  return text;
}

bool IsNumber(const String& s) {
  if (s.isEmpty()) return false;
  for (const wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// "n/total", or "n" without a usable total, for TRCK and TPOS; empty when
// the source's number is not a decimal number (such as vinyl's "A1"). The
// number may carry its total itself ("3/12").
String Position(const StringList& numbers, const StringList& totals) {
  if (numbers.isEmpty()) return {};
  String number = numbers.front();
  String total = totals.isEmpty() ? String() : totals.front().stripWhiteSpace();
  const int slash = number.find("/");
  if (slash >= 0) {
    if (total.isEmpty()) total = number.substr(static_cast<unsigned>(slash) + 1).stripWhiteSpace();
    number = number.substr(0, static_cast<unsigned>(slash));
  }
  number = number.stripWhiteSpace();
  if (!IsNumber(number)) return {};
  // A total of 0 is none (MP4 keeps one with every number).
  return IsNumber(total) && total.toInt() != 0 ? number + "/" + total : number;
}

void AddText(TagLib::ID3v2::Tag& tag, const char* id, const String& text) {
  if (text.isEmpty()) return;
  auto frame =
      std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(ByteVector(id), EncodingFor(text));
  frame->setText(text);
  tag.addFrame(frame.release());  // the tag owns its frames
}

// ID3v2.3 keeps the year (TYER) apart from day and month (TDAT, "DDMM"). A
// date that does not start with a four-digit year is left out.
void AddDate(TagLib::ID3v2::Tag& tag, const StringList& dates) {
  if (dates.isEmpty()) return;
  const String date = dates.front().stripWhiteSpace();
  if (date.size() < 4 || !IsNumber(date.substr(0, 4))) return;
  AddText(tag, "TYER", date.substr(0, 4));
  if (date.size() >= 10 && date[4] == L'-' && date[7] == L'-' && IsNumber(date.substr(5, 2)) &&
      IsNumber(date.substr(8, 2))) {
    AddText(tag, "TDAT", date.substr(8, 2) + date.substr(5, 2));
  }
}

// Takes the values of `name` out of `fields` (none when it has none).
StringList Take(TagLib::PropertyMap& fields, const char* name) {
  if (!fields.contains(name)) return {};
  const StringList values = fields[name];
  fields.erase(name);
  return values;
}

// TagLib makes its frames in UTF-8, which ID3v2.3 lacks (it writes them in
// UTF-16 then), its comment and lyrics frames in no language and the
// lyrics frame with the description "LYRICS", and some TXXX descriptions in
// upper case only (kTxxxSpellings).
void FitForId3v23(TagLib::ID3v2::Tag& tag) {
  for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
    if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
      for (const char* spelling : kTxxxSpellings) {
        if (user->description() == String(spelling).upper()) user->setDescription(spelling);
      }
    }
    if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
      text->setTextEncoding(EncodingFor(text->fieldList()));
    } else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
      comment->setTextEncoding(
          EncodingFor(StringList(comment->description()).append(comment->text())));
      comment->setLanguage("eng");
    } else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
      if (lyrics->description() == "LYRICS") lyrics->setDescription(String());
      lyrics->setTextEncoding(
          EncodingFor(StringList(lyrics->description()).append(lyrics->text())));
      lyrics->setLanguage("eng");
    } else if (auto* link = dynamic_cast<TagLib::ID3v2::UserUrlLinkFrame*>(frame)) {
      link->setTextEncoding(EncodingFor(link->description()));
    }
  }
}

// Every field by TagLib's mapping (TagLib's ID3v2 property interface), with
// the numbering, the date and the fields of 2.4 frames done here, and
// several values of one field joined (Joined).
void AddFields(TagLib::ID3v2::Tag& tag, TagLib::PropertyMap fields) {
  const StringList track = Take(fields, "TRACKNUMBER");
  const StringList tracks = Take(fields, "TRACKTOTAL");
  const StringList disc = Take(fields, "DISCNUMBER");
  const StringList discs = Take(fields, "DISCTOTAL");
  const StringList date = Take(fields, "DATE");
  TagLib::PropertyMap own;
  for (const char* name : kOnlyIn24) {
    const String text = Joined(Take(fields, name));
    if (!text.isEmpty()) own.insert(name, StringList(text));
  }
  TagLib::PropertyMap mapped;
  for (const auto& [name, values] : fields) {
    const String text = Joined(values);
    if (!text.isEmpty()) mapped.insert(name, StringList(text));
  }
  tag.setProperties(mapped);
  for (const auto& [name, values] : own) {
    tag.addFrame(
        std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(name, values, String::UTF8)
            .release());
  }
  AddText(tag, "TRCK", Position(track, tracks));
  AddText(tag, "TPOS", Position(disc, discs));
  AddDate(tag, date);
}

// The identity is the program's own ASCII text (IdentityText).
void AddIdentity(TagLib::ID3v2::Tag& tag, const SourceIdentity& identity) {
  const std::string text = IdentityText(identity);
  tag.addFrame(std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(
                   String(std::string(kSourceFrame)), StringList(String(text)), String::Latin1)
                   .release());
}

void AddCover(TagLib::ID3v2::Tag& tag, const Cover& cover) {
  auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
  frame->setTextEncoding(EncodingFor(cover.description));
  frame->setMimeType(cover.mime);
  frame->setDescription(cover.description);
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(cover.data);
  tag.addFrame(frame.release());
}

// ---- Checking ---------------------------------------------------------

// The complete size of the ID3v2 tag at the start of `stream` (its header
// and, in version 2.4, its footer included); 0 without one.
long LeadingTagSize(TagLib::IOStream& stream) {
  stream.seek(0);
  const ByteVector header = stream.readBlock(10);
  if (header.size() < 10 || !header.startsWith("ID3")) return 0;
  long size = 0;
  // Four bytes of seven bits each ("synchsafe"), the highest first.
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(header[i]) & 0x7F);
  const bool footer = (static_cast<unsigned char>(header[5]) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

// Where the audio of an MP3 lies: from the end of its leading tag up to its
// trailing tags, and how it begins.
struct AudioSpan {
  long length = 0;
  ByteVector head;
};

constexpr long kHeadBytes = 4096;

AudioSpan AudioOf(TagLib::MPEG::File& file, TagLib::IOStream& stream) {
  long trailing = file.hasID3v1Tag() ? 128 : 0;
  if (file.hasAPETag()) trailing += static_cast<long>(file.APETag()->footer()->completeTagSize());
  const long start = LeadingTagSize(stream);
  AudioSpan span;
  span.length = stream.length() - start - trailing;
  stream.seek(start);
  span.head = stream.readBlock(static_cast<unsigned long>(std::min(span.length, kHeadBytes)));
  return span;
}

// True when `mp3`, read afresh, is its leading tag followed by the whole of
// `audio` and nothing else: the size the rewrite must give, and the audio
// starting right after the tag as it started before.
bool Whole(const HeldFile& mp3, const AudioSpan& audio) {
  const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(mp3);
  if (!stream->isOpen()) return false;
  const long start = LeadingTagSize(*stream);
  if (stream->length() != start + audio.length) return false;
  stream->seek(start);
  return stream->readBlock(audio.head.size()) == audio.head;
}

// ---- Writing ----------------------------------------------------------

TagOutcome WriteId3v23(const HeldFile& mp3, const TrackTags& tags,
                       const std::optional<SourceIdentity>& identity) {
  if (tags.Empty() && !identity) {
    // Nothing to write: an MP3 without a tag (the encoder's) is left as it
    // is; an older tag (in an update's copy) is removed below.
    const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(mp3);
    if (stream->isOpen() && LeadingTagSize(*stream) == 0) return TagOutcome::kCopied;
  }
  AudioSpan audio;
  bool saved = false;
  {
    // The stream (and the file buffers it writes through) is closed before
    // the file is read back.
    const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(mp3);
    if (!stream->isOpen() || stream->readOnly()) return TagOutcome::kNotCopied;
    TagLib::MPEG::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    // A file without MPEG audio (an encoder that wrote something else) gets
    // no tag, which would make it look like an MP3.
    if (!file.isValid() || file.firstFrameOffset() < 0) return TagOutcome::kNotCopied;
    audio = AudioOf(file, *stream);
    try {
      TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
      // No copy of the frame list: TagLib's lists share their data, and a
      // list that is changed while shared is detached without deleting its
      // frames.
      while (!tag.frameList().isEmpty()) tag.removeFrame(tag.frameList().front());

      AddFields(tag, tags.fields);
      if (tags.cover) AddCover(tag, *tags.cover);
      if (identity) AddIdentity(tag, *identity);
      FitForId3v23(tag);

      saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                        TagLib::File::DoNotDuplicate);
      if (!saved) file.strip(TagLib::MPEG::File::AllTags);
    } catch (const std::exception&) {
      saved = false;  // what the file now holds is judged below
    }
  }
  if (!Whole(mp3, audio)) return TagOutcome::kDamaged;
  return saved ? TagOutcome::kCopied : TagOutcome::kNotCopied;
}

// ---- Identities -------------------------------------------------------

std::optional<AudioMd5> ReadAudioSignature(const std::string& path) {
  const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(path, true);
  if (!stream->isOpen()) return std::nullopt;
  TagLib::FLAC::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), true,
                          TagLib::AudioProperties::Fast);
  if (!file.isValid() || file.audioProperties() == nullptr) return std::nullopt;
  const ByteVector signature = file.audioProperties()->signature();
  AudioMd5 md5{};
  if (signature.size() != md5.size()) return std::nullopt;
  bool all_zero = true;
  for (std::size_t i = 0; i < md5.size(); ++i) {
    md5[i] = static_cast<std::uint8_t>(signature[static_cast<int>(i)]);
    all_zero = all_zero && md5[i] == 0;
  }
  if (all_zero) return std::nullopt;  // "not computed", says the FLAC format
  return md5;
}

std::optional<SourceIdentity> ReadStoredIdentity(const std::string& path) {
  const std::unique_ptr<TagLib::IOStream> stream = OpenTagStream(path, true);
  if (!stream->isOpen()) return std::nullopt;
  TagLib::MPEG::File file(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return std::nullopt;
  const TagLib::ID3v2::UserTextIdentificationFrame* frame =
      TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(false),
                                                       String(std::string(kSourceFrame)));
  if (frame == nullptr) return std::nullopt;
  // The description, then the values: ours has exactly one.
  const StringList fields = frame->fieldList();
  if (fields.size() != 2) return std::nullopt;
  return ParseIdentity(fields[1].to8Bit(true));
}

class TagLibCopier final : public TagCopier {
 public:
  TagOutcome CopyTags(TagSource kind, const std::string& source, const HeldFile& mp3,
                      const std::optional<SourceIdentity>& identity) override {
    // A tag library may throw on a damaged file (an allocation for a length
    // read from it); that costs the tags, never the track.
    std::optional<TrackTags> tags;
    try {
      tags = ReadTags(kind, source);
    } catch (const std::exception&) {
      return TagOutcome::kNotCopied;
    }
    if (!tags) return TagOutcome::kNotCopied;
    try {
      return WriteId3v23(mp3, *tags, identity);
    } catch (const std::exception&) {
      return TagOutcome::kDamaged;  // a failure while the file was checked
    }
  }

  std::optional<AudioMd5> AudioSignature(TagSource kind, const std::string& source) override {
    if (kind != TagSource::kFlac) return std::nullopt;
    try {
      return ReadAudioSignature(source);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  std::optional<SourceIdentity> StoredIdentity(const std::string& mp3) override {
    try {
      return ReadStoredIdentity(mp3);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
};

}  // namespace

std::unique_ptr<TagCopier> CreateTagCopier() {
  // TagLib fills a table of its own on its first use without a guard (the
  // ID3v2 names of involved people), so copiers that start work on several
  // threads at once race to fill it and lose part of it. It is filled here,
  // once, on the thread that makes the copiers, before any of them works.
  static std::once_flag filled;
  std::call_once(filled, [] { TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap(); });
  return std::make_unique<TagLibCopier>();
}

}  // namespace korvane
