// The TagLib tag copier on real files, on Linux: tagged sources made with
// the real tools (FLAC, Ogg Vorbis) or made by ffmpeg and tagged by TagLib
// as a tagger would (MP4 with ALAC and AAC, WavPack, Opus; WAV, AIFF,
// Monkey's Audio and Musepack as tags_containers_test makes them), an MP3
// made by the real encoder in a held file as a pipeline hands it over, and
// the result read back by ffprobe and ffmpeg (never by our writer) and by a
// walk over the ID3v2.3 frames; and a full disk under the MP3.
#include <taglib/flacpicture.h>
#include <taglib/opusfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/tags.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/support/small_disk.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using testing::Id3Frames;
using testing::ReadFile;
using testing::TempTree;
using testing::WriteFile;
using Tags = std::map<std::string, std::string>;
using Frames = std::multimap<std::string, std::string>;
using testing::Fields;

struct Picture {
  int type;  // as FLAC numbers them: 3 front cover, 4 back cover
  std::string mime;
  std::string file;  // in the test's tree
};

// A source's tags in neutral form, for the cases that name few fields.
// Empty texts are not written.
struct SourceTags {
  std::string title;
  std::vector<std::string> artists;
  std::string album, album_artist, date, genre, composer, comment;
  std::string track, track_total, disc, disc_total;
  Fields extra;  // written under these names as they are
  std::vector<Picture> pictures;
};

Fields VorbisFields(const SourceTags& t) {
  Fields f = {{"TITLE", t.title},     {"ALBUM", t.album},         {"ALBUMARTIST", t.album_artist},
              {"DATE", t.date},       {"GENRE", t.genre},         {"COMPOSER", t.composer},
              {"COMMENT", t.comment}, {"TRACKNUMBER", t.track},   {"TRACKTOTAL", t.track_total},
              {"DISCNUMBER", t.disc}, {"DISCTOTAL", t.disc_total}};
  for (const std::string& a : t.artists) f.emplace_back("ARTIST", a);
  f.insert(f.end(), t.extra.begin(), t.extra.end());
  std::erase_if(f, [](const auto& kv) { return kv.second.empty(); });
  return f;
}

TagLib::ByteVector Bytes(const std::string& s) {
  return {s.data(), static_cast<unsigned>(s.size())};
}

class TagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"flac", "oggenc", "vorbiscomment", "lame", "ffprobe", "ffmpeg"}) {
      const std::optional<std::string> path = FindProgramOnPath(name);
      if (!path) GTEST_SKIP() << name << " is not installed";
      tools_[name] = *path;
    }
    tree_.File("tone.wav", testing::WavBytes(300));
    ASSERT_TRUE(
        Tool("lame", {"--quiet", "-V", "5", tree_.Path("tone.wav"), tree_.Path("plain.mp3")}));
    plain_mp3_ = tree_.Read("plain.mp3");
    ASSERT_NE(plain_mp3_.substr(0, 3), "ID3") << "the encoder writes no tag of its own";
    // Real pictures, so that every tool takes them as pictures.
    ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8",
                                "-frames:v", "1", tree_.Path("front.png")}));
    ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=8x8",
                                "-frames:v", "1", tree_.Path("back.jpg")}));
  }

  bool Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), tools_.at(name));
    return runner_->RunAndWait(PlainArguments(args)) == std::optional<int>(0);
  }

  // ffmpeg's encoding of tone.wav into `name`, without tags of its own.
  void Encode(const std::string& name, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-v", "error", "-y", "-i", tree_.Path("tone.wav")};
    args.insert(args.end(), codec.begin(), codec.end());
    args.insert(args.end(), {"-fflags", "+bitexact", "-map_metadata", "-1", tree_.Path(name)});
    EXPECT_TRUE(Tool("ffmpeg", args)) << name;
  }

  std::string MakeFlac(const std::string& name, const Fields& fields,
                       const std::vector<Picture>& pictures) {
    std::vector<std::string> args = {"--silent", "-f"};
    for (const auto& [key, value] : fields) args.push_back("--tag=" + key + "=" + value);
    for (const Picture& p : pictures) {
      args.push_back("--picture=" + std::to_string(p.type) + "|" + p.mime + "||" + "|" +
                     tree_.Path(p.file));
    }
    args.insert(args.end(), {"-o", tree_.Path(name), tree_.Path("tone.wav")});
    EXPECT_TRUE(Tool("flac", args));
    return tree_.Path(name);
  }

  // vorbiscomment takes pictures as METADATA_BLOCK_PICTURE fields: a FLAC
  // picture block in base64.
  std::string MakeOgg(const std::string& name, const Fields& fields,
                      const std::vector<Picture>& pictures) {
    EXPECT_TRUE(Tool("oggenc", {"--quiet", "-o", tree_.Path(name), tree_.Path("tone.wav")}));
    std::vector<std::string> args = {"-w"};
    for (const auto& [key, value] : fields) args.insert(args.end(), {"-t", key + "=" + value});
    for (const Picture& p : pictures) {
      const TagLib::ByteVector base64 = PictureBlock(p)->render().toBase64();
      args.insert(args.end(),
                  {"-t", "METADATA_BLOCK_PICTURE=" + std::string(base64.data(), base64.size())});
    }
    args.push_back(tree_.Path(name));
    EXPECT_TRUE(Tool("vorbiscomment", args));
    return tree_.Path(name);
  }

  std::unique_ptr<TagLib::FLAC::Picture> PictureBlock(const Picture& p) {
    auto block = std::make_unique<TagLib::FLAC::Picture>();
    block->setType(static_cast<TagLib::FLAC::Picture::Type>(p.type));
    block->setMimeType(p.mime);
    block->setWidth(8);
    block->setHeight(8);
    block->setColorDepth(24);
    block->setData(Bytes(tree_.Read(p.file)));
    return block;
  }

  // Opus by ffmpeg, its comment written by TagLib (ffmpeg names the encoder
  // in it, which is dropped).
  std::string MakeOpus(const std::string& name, const Fields& fields,
                       const std::vector<Picture>& pictures) {
    Encode(name, {"-c:a", "libopus"});
    TagLib::Ogg::Opus::File file(tree_.Path(name).c_str());
    TagLib::Ogg::XiphComment& comment = *file.tag();
    comment.removeAllFields();
    for (const auto& [key, value] : fields) {
      comment.addField(key, TagLib::String(value, TagLib::String::UTF8), false);
    }
    for (const Picture& p : pictures)
      comment.addPicture(PictureBlock(p).release());  // the comment owns it
    EXPECT_TRUE(file.save()) << name;
    return tree_.Path(name);
  }

  // The APEv2 tag of Monkey's Audio, WavPack and Musepack (see WriteApeTag).
  std::string WithApeTag(const std::string& name, const Fields& fields,
                         const std::vector<Picture>& pictures) {
    std::vector<testing::ApeCoverItem> covers;
    for (const Picture& p : pictures) {
      covers.push_back(
          {p.type == 3 ? "Cover Art (Front)" : "Cover Art (Back)", p.file, tree_.Read(p.file)});
    }
    testing::WriteApeTag(tree_.Path(name), testing::ApeFields(fields), covers);
    return tree_.Path(name);
  }

  // MP4 by ffmpeg with the front picture (else the first) as its cover;
  // the fields that TagLib maps to atoms written as atoms, any other as a
  // freeform atom under the name as it is given, as iTunes-style taggers
  // write ReplayGain.
  std::string MakeMp4(const std::string& name, const std::string& codec, const Fields& fields,
                      const std::vector<Picture>& pictures) {
    const Picture* cover = pictures.empty() ? nullptr : &pictures.front();
    for (const Picture& p : pictures) {
      if (p.type == 3) cover = &p;
    }
    std::vector<std::string> args;
    if (cover != nullptr) {
      args = {"-i",   tree_.Path(cover->file), "-map",        "0", "-map", "1", "-c:v",
              "copy", "-disposition:v",        "attached_pic"};
    }
    args.insert(args.end(), {"-c:a", codec});
    Encode(name, args);
    testing::WriteMp4Tags(tree_.Path(name), fields, "");
    return tree_.Path(name);
  }

  // WAV and AIFF keep their tags in an ID3v2 chunk (see WriteId3Chunk).
  std::string WithId3Chunk(const std::string& name, bool aiff, const Fields& fields,
                           const std::vector<Picture>& pictures) {
    std::vector<testing::TagPicture> frames;
    for (const Picture& p : pictures) frames.push_back({p.type, p.mime, tree_.Read(p.file)});
    testing::WriteId3Chunk(tree_.Path(name), aiff, fields, frames);
    return tree_.Path(name);
  }

  std::string Make(TagSource kind, const std::string& stem, const Fields& fields,
                   const std::vector<Picture>& pictures, const std::string& mp4_codec = "alac") {
    switch (kind) {
      case TagSource::kFlac:
        return MakeFlac(stem + ".flac", fields, pictures);
      case TagSource::kOgg:
        return MakeOgg(stem + ".ogg", fields, pictures);
      case TagSource::kOpus:
        return MakeOpus(stem + ".opus", fields, pictures);
      case TagSource::kApe:
        tree_.File(stem + ".ape", testing::WavBytes(300));
        return WithApeTag(stem + ".ape", fields, pictures);
      case TagSource::kMusepack:
        tree_.File(stem + ".mpc", testing::WavBytes(300));
        return WithApeTag(stem + ".mpc", fields, pictures);
      case TagSource::kWavPack:
        Encode(stem + ".wv", {"-c:a", "wavpack"});
        return WithApeTag(stem + ".wv", fields, pictures);
      case TagSource::kMp4:
        return MakeMp4(stem + ".m4a", mp4_codec, fields, pictures);
      case TagSource::kWav:
        tree_.File(stem + ".wav", testing::WavBytes(300));
        return WithId3Chunk(stem + ".wav", false, fields, pictures);
      case TagSource::kAiff:
        tree_.File(stem + ".aiff", testing::AiffBytes(300));
        return WithId3Chunk(stem + ".aiff", true, fields, pictures);
    }
    return {};
  }
  std::string Make(TagSource kind, const std::string& stem, const SourceTags& t) {
    return Make(kind, stem, VorbisFields(t), t.pictures);
  }

  // A fresh copy of the encoder's tagless MP3, in a held file beside `name`
  // in the tree, as a pipeline hands the encoder's file to the copier.
  std::unique_ptr<HeldFile> Mp3(const std::string& name, const std::string& content) {
    FileSystem::HeldFileResult made = fs_->CreateHeldFile(tree_.Path(name));
    EXPECT_EQ(made.outcome, FileOutcome::kDone);
    if (made.file) WriteFile(made.file->path(), content);
    return std::move(made.file);
  }
  std::unique_ptr<HeldFile> Mp3(const std::string& name) { return Mp3(name, plain_mp3_); }

  Tags Probe(const std::string& mp3) {
    return testing::ProbeTags(*runner_, tools_.at("ffprobe"), mp3, tree_.Path("probe.txt"));
  }

  // The picture ffmpeg finds in the MP3, byte for byte, or "<none>".
  std::string Cover(const std::string& mp3) {
    return testing::ExtractCover(*runner_, tools_.at("ffmpeg"), mp3, tree_.Path("cover.bin"))
        .value_or("<none>");
  }

  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<TagCopier> copier_ = CreateTagCopier();
  std::map<std::string, std::string> tools_;
  std::string plain_mp3_;
};

// A back cover before the front one.
std::vector<Picture> BothPictures() {
  return {{4, "image/jpeg", "back.jpg"}, {3, "image/png", "front.png"}};
}

TEST_F(TagsTest, EveryFieldOfASourceMadeByTheToolsBecomesItsFrameAndTheFrontPictureTheCover) {
  struct Case {
    const char* what;
    TagSource kind;
    const char* mp4_codec;
  };
  const Case cases[] = {
      {"FLAC", TagSource::kFlac, ""},        {"Ogg Vorbis", TagSource::kOgg, ""},
      {"Opus", TagSource::kOpus, ""},        {"WavPack", TagSource::kWavPack, ""},
      {"MP4 ALAC", TagSource::kMp4, "alac"}, {"MP4 AAC", TagSource::kMp4, "aac"},
  };
  const std::vector<Picture> pictures = BothPictures();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "full" + std::to_string(n++);
    const std::string source = Make(c.kind, stem, testing::RowFields(), pictures, c.mp4_codec);
    const std::unique_ptr<HeldFile> held = Mp3(stem + ".mp3");
    const std::string mp3 = held->path();

    ASSERT_EQ(copier_->CopyTags(c.kind, source, *held, std::nullopt), TagOutcome::kCopied);

    const std::string bytes = ReadFile(mp3);
    const Id3Frames id3 = testing::WalkId3v2(bytes);
    EXPECT_EQ(id3.version, 3);
    EXPECT_EQ(testing::Id3Texts(id3), testing::RowFrames());
    // Text in UTF-16 (encoding 1) where it is not ASCII, else Latin-1 (0).
    for (const auto& [id, encoding] : std::vector<std::pair<std::string, char>>{
             {"TIT2", 1}, {"TPE1", 1}, {"TALB", 0}, {"TXXX", 0}, {"COMM", 0}}) {
      const auto frame = id3.frames.find(id);
      ASSERT_NE(frame, id3.frames.end()) << id;
      EXPECT_EQ(frame->second.at(0), encoding) << id;
    }
    ASSERT_EQ(id3.frames.count("APIC"), 1U);
    const std::string& apic = id3.frames.find("APIC")->second;
    // Encoding, "image/png", a zero byte, the picture type: front cover.
    EXPECT_EQ(apic.substr(0, 12), std::string("\0image/png\0\x03", 12));
    EXPECT_EQ(Cover(mp3), tree_.Read("front.png"));
    // The audio is the encoder's, and there is no ID3v1 tag at the end.
    EXPECT_TRUE(bytes.substr(id3.end) == plain_mp3_);
  }
}

// ffprobe, another reader, finds the fields under the names players use.
TEST_F(TagsTest, AnotherReaderFindsTheFieldsAndReplayGain) {
  const std::string source = Make(TagSource::kFlac, "probe", testing::RowFields(), {});
  const std::unique_ptr<HeldFile> held = Mp3("probe.mp3");
  ASSERT_EQ(copier_->CopyTags(TagSource::kFlac, source, *held, std::nullopt), TagOutcome::kCopied);
  const Tags read = Probe(held->path());
  for (const auto& [name, value] : Tags{{"title", testing::FieldRows().front().value},
                                        {"artist", "Ann/B\xF0\x9F\x98\x80"},
                                        {"album_artist", "Various"},
                                        {"date", "2021-03-04"},
                                        {"track", "3/12"},
                                        {"disc", "1/2"},
                                        {"comment", "Live"},
                                        {"artist-sort", "Ann, The"},
                                        {"compilation", "1"},
                                        {"REPLAYGAIN_TRACK_GAIN", "-6.52 dB"},
                                        {"REPLAYGAIN_ALBUM_PEAK", "1.000000"},
                                        {"MOOD", "calm"}}) {
    const auto it = read.find(name);
    ASSERT_NE(it, read.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST_F(TagsTest, MissingFieldsStayMissingAndAPictureThatIsNotTheFrontOneIsTheCover) {
  struct Case {
    const char* what;
    TagSource kind;
    SourceTags tags;
    Tags read;
    std::string cover;  // file of the expected cover, or empty for none
  };
  SourceTags few;
  few.title = "Only a title";
  few.track = "7";  // no total
  few.disc = "A";   // not a number: left out
  few.date = "1999";
  few.pictures = {{4, "image/jpeg", "back.jpg"}, {0, "image/png", "front.png"}};
  const Tags few_read = {{"title", "Only a title"}, {"track", "7"}, {"date", "1999"}};
  SourceTags total_in_number;
  total_in_number.track = "5/9";
  total_in_number.date = "March 2000";  // no year first: left out
  // Both names of the album artist, as some taggers write them, and the
  // track total under its other name.
  SourceTags aliases;
  aliases.album_artist = "Various";
  aliases.track = "3";
  aliases.extra = {{"ALBUM ARTIST", "Various"}, {"TOTALTRACKS", "12"}};
  SourceTags ape_aliases;
  ape_aliases.album_artist = "Various";
  ape_aliases.extra = {{"AlbumArtist", "Various"}};
  SourceTags ffmpeg_alias;  // as ffmpeg names it in APEv2
  ffmpeg_alias.extra = {{"ALBUM_ARTIST", "Various"}};
  SourceTags mp4_few;  // MP4 keeps a total of 0 with a number without one
  mp4_few.title = "Only a title";
  mp4_few.track = "7";
  SourceTags mp4_own_notes = mp4_few;  // what iTunes notes of the MP4's encoding
  mp4_own_notes.extra = {{"iTunSMPB", " 00000000 00000840 000001C0"}, {"iTunNORM", " 0000031A"}};
  SourceTags back_only;
  back_only.artists = {"Ann"};
  back_only.pictures = {{4, "image/jpeg", "back.jpg"}};
  const Case cases[] = {
      {"flac, few fields, first picture", TagSource::kFlac, few, few_read, "back.jpg"},
      {"ogg, few fields, first picture", TagSource::kOgg, few, few_read, "back.jpg"},
      {"opus, few fields, first picture", TagSource::kOpus, few, few_read, "back.jpg"},
      {"wav, few fields, first picture", TagSource::kWav, few, few_read, "back.jpg"},
      {"mp4, a number without a total",
       TagSource::kMp4,
       mp4_few,
       {{"title", "Only a title"}, {"track", "7"}},
       ""},
      {"mp4, iTunes' notes on its own encoding are left out",
       TagSource::kMp4,
       mp4_own_notes,
       {{"title", "Only a title"}, {"track", "7"}},
       ""},
      {"wavpack, ffmpeg's name of the album artist",
       TagSource::kWavPack,
       ffmpeg_alias,
       {{"album_artist", "Various"}},
       ""},
      {"flac, track total in the number",
       TagSource::kFlac,
       total_in_number,
       {{"track", "5/9"}},
       ""},
      {"ape, only a back cover", TagSource::kApe, back_only, {{"artist", "Ann"}}, "back.jpg"},
      {"ogg, two names for one field",
       TagSource::kOgg,
       aliases,
       {{"album_artist", "Various"}, {"track", "3/12"}},
       ""},
      {"ape, two names for one field",
       TagSource::kApe,
       ape_aliases,
       {{"album_artist", "Various"}},
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "case" + std::to_string(n++);
    const std::string source = Make(c.kind, stem, c.tags);
    const std::unique_ptr<HeldFile> held = Mp3(stem + ".mp3");
    const std::string mp3 = held->path();
    ASSERT_EQ(copier_->CopyTags(c.kind, source, *held, std::nullopt), TagOutcome::kCopied);
    EXPECT_EQ(Probe(mp3), c.read);
    EXPECT_EQ(Cover(mp3), c.cover.empty() ? "<none>" : tree_.Read(c.cover));
    if (!c.cover.empty()) {
      const Id3Frames id3 = testing::WalkId3v2(ReadFile(mp3));
      ASSERT_EQ(id3.frames.count("APIC"), 1U);
      const std::string& apic = id3.frames.find("APIC")->second;
      EXPECT_EQ(apic.at(apic.find('\0', 1) + 1), '\x03') << "written as the front cover";
    }
  }
}

// ffmpeg writes a WAV file's tags as RIFF INFO chunks; a tagger may add an
// ID3v2 chunk, whose fields win.
TEST_F(TagsTest, WavInfoChunksBecomeFramesAndAnId3ChunkWinsOverThem) {
  std::vector<std::string> args = {"-v",      "error",    "-i", tree_.Path("tone.wav"),
                                   "-fflags", "+bitexact"};
  for (const char* field :
       {"title=Info title", "artist=Ann", "album=Album", "date=2021-03-04", "track=3/12",
        "genre=Rock", "comment=Live", "copyright=(c) 2021", "ISBJ=Subject"}) {
    args.insert(args.end(), {"-metadata", field});
  }
  args.push_back(tree_.Path("info.wav"));
  ASSERT_TRUE(Tool("ffmpeg", args));
  Frames frames = {{"TIT2", "Info title"},  {"TPE1", "Ann"},       {"TALB", "Album"},
                   {"TYER", "2021"},        {"TDAT", "0403"},      {"TRCK", "3/12"},
                   {"TCON", "Rock"},        {"COMM:eng:", "Live"}, {"TCOP", "(c) 2021"},
                   {"TXXX:ISBJ", "Subject"}};
  const auto copied = [&](const std::string& name) {
    const std::unique_ptr<HeldFile> mp3 = Mp3(name);
    EXPECT_EQ(copier_->CopyTags(TagSource::kWav, tree_.Path("info.wav"), *mp3, std::nullopt),
              TagOutcome::kCopied);
    return testing::Id3Texts(testing::WalkId3v2(ReadFile(mp3->path())));
  };
  EXPECT_EQ(copied("info.mp3"), frames);

  {
    TagLib::RIFF::WAV::File file(tree_.Path("info.wav").c_str());
    ASSERT_TRUE(file.hasInfoTag());
    file.ID3v2Tag()->setTitle("ID3 title");
    ASSERT_TRUE(file.save());
  }
  frames.find("TIT2")->second = "ID3 title";
  EXPECT_EQ(copied("both.mp3"), frames);
}

constexpr TagSource kAllKinds[] = {
    TagSource::kFlac, TagSource::kOgg,  TagSource::kApe,  TagSource::kMp4,      TagSource::kWavPack,
    TagSource::kWav,  TagSource::kAiff, TagSource::kOpus, TagSource::kMusepack,
};

TEST_F(TagsTest, SourceWithoutTagsLeavesTheMp3AsItIs) {
  for (const TagSource kind : kAllKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string stem = "bare" + std::to_string(static_cast<int>(kind));
    const std::string source = Make(kind, stem, SourceTags{});
    const std::unique_ptr<HeldFile> mp3 = Mp3(stem + ".mp3");
    EXPECT_EQ(copier_->CopyTags(kind, source, *mp3, std::nullopt), TagOutcome::kCopied);
    EXPECT_EQ(ReadFile(mp3->path()), plain_mp3_);
  }
}

// What an update does to an MP3 that has its tag already: the new tag holds
// the source's fields as they are now, and nothing of the old one.
TEST_F(TagsTest, TagOfAnMp3ThatHasOneIsReplacedWhole) {
  const std::unique_ptr<HeldFile> mp3 = Mp3("again.mp3");
  const std::string rich = Make(TagSource::kFlac, "rich", testing::RowFields(), BothPictures());
  ASSERT_EQ(copier_->CopyTags(TagSource::kFlac, rich, *mp3, std::nullopt), TagOutcome::kCopied);
  const std::string fewer = Make(TagSource::kFlac, "fewer",
                                 {{"TITLE", "New"}, {"replaygain_track_gain", "-1.00 dB"}}, {});
  ASSERT_EQ(copier_->CopyTags(TagSource::kFlac, fewer, *mp3, std::nullopt), TagOutcome::kCopied);
  const Id3Frames id3 = testing::WalkId3v2(ReadFile(mp3->path()));
  EXPECT_EQ(testing::Id3Texts(id3),
            (Frames{{"TIT2", "New"}, {"TXXX:REPLAYGAIN_TRACK_GAIN", "-1.00 dB"}}));
  EXPECT_EQ(id3.frames.count("APIC"), 0U);

  const std::string bare = Make(TagSource::kFlac, "bare", Fields{}, {});
  ASSERT_EQ(copier_->CopyTags(TagSource::kFlac, bare, *mp3, std::nullopt), TagOutcome::kCopied);
  EXPECT_TRUE(ReadFile(mp3->path()) == plain_mp3_) << "no tag at all";
}

TEST_F(TagsTest, DamagedOrMissingSourceIsAFailureAndTheMp3IsNotTouched) {
  struct Case {
    const char* what;
    TagSource kind;
    std::function<std::string(const std::string& source)> damage;  // gives the damaged file
  };
  const Case cases[] = {
      {"flac: a comment reaching past its block", TagSource::kFlac,
       [](const std::string& s) {
         testing::DamageFlacComment(s);
         return s;
       }},
      {"flac: a picture block that cannot be parsed", TagSource::kFlac,
       [](const std::string& s) {
         testing::Poke(s, testing::FlacBlock(s, 6) + 4 + 4, 0xFFFFFF,
                       true);  // the media type's length
         return s;
       }},
      {"ogg: a picture field that is no picture block", TagSource::kOgg,
       [this](const std::string& s) {
         EXPECT_TRUE(Tool("vorbiscomment", {"-a", "-t", "METADATA_BLOCK_PICTURE=AAAA", s}));
         return s;
       }},
      {"ape: a footer announcing more items than there are", TagSource::kApe,
       [](const std::string& s) {
         const std::size_t footer = ReadFile(s).size() - 32;
         testing::Poke(s, footer + 16, 99, false);
         return s;
       }},
      {"wavpack: a footer announcing more items than there are", TagSource::kWavPack,
       [](const std::string& s) {
         const std::size_t footer = ReadFile(s).size() - 32;
         testing::Poke(s, footer + 16, 99, false);
         return s;
       }},
      {"opus: a picture field that is no picture block", TagSource::kOpus,
       [](const std::string& s) {
         TagLib::Ogg::Opus::File file(s.c_str());
         file.tag()->addField("METADATA_BLOCK_PICTURE", "AAAA", false);
         EXPECT_TRUE(file.save());
         return s;
       }},
      {"a source that is not there", TagSource::kFlac,
       [this](const std::string&) { return tree_.Path("missing.flac"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "damaged" + std::to_string(n++);
    const std::string source = c.damage(Make(c.kind, stem, testing::RowFields(), BothPictures()));
    const std::unique_ptr<HeldFile> mp3 = Mp3(stem + ".mp3");
    EXPECT_EQ(copier_->CopyTags(c.kind, source, *mp3, std::nullopt), TagOutcome::kNotCopied);
    EXPECT_EQ(ReadFile(mp3->path()), plain_mp3_);
  }
}

TEST_F(TagsTest, MP3ThatIsNoMpegAudioIsNotWritten) {
  const std::string source = Make(TagSource::kFlac, "good", testing::RowFields(), BothPictures());
  for (const std::string& content : {std::string(), std::string("not audio at all")}) {
    const std::unique_ptr<HeldFile> odd = Mp3("odd.mp3", content);
    EXPECT_EQ(copier_->CopyTags(TagSource::kFlac, source, *odd, std::nullopt),
              TagOutcome::kNotCopied);
    EXPECT_EQ(ReadFile(odd->path()), content);
  }
}

// A full disk under the MP3: TagLib takes every failed write for a good one
// (its save() says true), which left a file whose tag claims more bytes than
// the disk took, and no audio. The copier reads the file back and tells it
// is no longer whole; a tag that fits in the room left is copied as ever.
TEST_F(TagsTest, TagThatTheDiskHasNoRoomForLeavesAFileThatIsToldNotWhole) {
  const testing::SmallDisk disk(tree_.Path("stick"), 1024);
  if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
  // A cover of about 1.5 MB: noise does not compress.
  ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                              "nullsrc=s=700x700,geq=random(1)*255:random(2)*255:random(3)*255",
                              "-frames:v", "1", tree_.Path("big.png")}));
  ASSERT_GT(tree_.Read("big.png").size(), 1024U * 1024U);
  const std::string small_source =
      Make(TagSource::kFlac, "small", testing::RowFields(), BothPictures());
  const std::string big_source =
      Make(TagSource::kFlac, "big", testing::RowFields(), {{3, "image/png", "big.png"}});
  struct Case {
    const char* what;
    std::string source;
    TagOutcome outcome;
  };
  const Case cases[] = {
      {"the tag fits in the room left", small_source, TagOutcome::kCopied},
      {"the tag does not fit", big_source, TagOutcome::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree_.Path("stick/filler"));
    const std::unique_ptr<HeldFile> mp3 = Mp3("stick/a.mp3");
    disk.Fill(64 * 1024);
    EXPECT_EQ(copier_->CopyTags(TagSource::kFlac, c.source, *mp3, std::nullopt), c.outcome);
    const std::string bytes = ReadFile(mp3->path());
    if (c.outcome == TagOutcome::kCopied) {
      EXPECT_EQ(Probe(mp3->path()).at("title"), testing::FieldRows().front().value);
      EXPECT_EQ(bytes.substr(bytes.size() - plain_mp3_.size()), plain_mp3_);
    } else {
      // What TagLib left: its tag's size does not match the file's.
      EXPECT_NE(bytes.find(plain_mp3_), bytes.size() - plain_mp3_.size());
      EXPECT_TRUE(mp3->OutOfRoom());
    }
    std::filesystem::remove(mp3->path());
  }
}

}  // namespace
}  // namespace korvane
