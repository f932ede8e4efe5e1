// The TagLib tag copier on real files: tagged FLAC, Ogg Vorbis and Monkey's
// Audio sources made with the real tools, an MP3 made by the real encoder
// in a held file as a pipeline hands it over, and the result read back by
// ffprobe and ffmpeg (never by our writer) and by a walk over the ID3v2.3
// frames for what ffprobe does not show; and a full disk under the MP3.
#include <taglib/flacpicture.h>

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

struct Picture {
  int type;  // as FLAC numbers them: 3 front cover, 4 back cover
  std::string mime;
  std::string file;  // in the test's tree
};

// A source's tags in neutral form; each maker writes them under its format's
// names. Empty texts are not written.
struct SourceTags {
  std::string title;
  std::vector<std::string> artists;
  std::string album, album_artist, date, genre, composer, comment;
  std::string track, track_total, disc, disc_total;
  std::vector<std::pair<std::string, std::string>> extra;  // written under these names as they are
  std::vector<Picture> pictures;
};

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

  static std::vector<std::pair<std::string, std::string>> VorbisFields(const SourceTags& t) {
    std::vector<std::pair<std::string, std::string>> f = {
        {"TITLE", t.title},     {"ALBUM", t.album},         {"ALBUMARTIST", t.album_artist},
        {"DATE", t.date},       {"GENRE", t.genre},         {"COMPOSER", t.composer},
        {"COMMENT", t.comment}, {"TRACKNUMBER", t.track},   {"TRACKTOTAL", t.track_total},
        {"DISCNUMBER", t.disc}, {"DISCTOTAL", t.disc_total}};
    for (const std::string& a : t.artists) f.emplace_back("ARTIST", a);
    f.insert(f.end(), t.extra.begin(), t.extra.end());
    std::erase_if(f, [](const auto& kv) { return kv.second.empty(); });
    return f;
  }

  std::string MakeFlac(const std::string& name, const SourceTags& t) {
    std::vector<std::string> args = {"--silent", "-f"};
    for (const auto& [key, value] : VorbisFields(t)) args.push_back("--tag=" + key + "=" + value);
    for (const Picture& p : t.pictures) {
      args.push_back("--picture=" + std::to_string(p.type) + "|" + p.mime + "||" + "|" +
                     tree_.Path(p.file));
    }
    args.insert(args.end(), {"-o", tree_.Path(name), tree_.Path("tone.wav")});
    EXPECT_TRUE(Tool("flac", args));
    return tree_.Path(name);
  }

  // vorbiscomment takes pictures as METADATA_BLOCK_PICTURE fields: a FLAC
  // picture block in base64.
  std::string MakeOgg(const std::string& name, const SourceTags& t) {
    EXPECT_TRUE(Tool("oggenc", {"--quiet", "-o", tree_.Path(name), tree_.Path("tone.wav")}));
    std::vector<std::string> args = {"-w"};
    for (const auto& [key, value] : VorbisFields(t))
      args.insert(args.end(), {"-t", key + "=" + value});
    for (const Picture& p : t.pictures) {
      args.insert(args.end(), {"-t", "METADATA_BLOCK_PICTURE=" + PictureBlockBase64(p)});
    }
    args.push_back(tree_.Path(name));
    EXPECT_TRUE(Tool("vorbiscomment", args));
    return tree_.Path(name);
  }

  std::string PictureBlockBase64(const Picture& p) {
    TagLib::FLAC::Picture block;
    block.setType(static_cast<TagLib::FLAC::Picture::Type>(p.type));
    block.setMimeType(p.mime);
    block.setWidth(8);
    block.setHeight(8);
    block.setColorDepth(24);
    const std::string data = tree_.Read(p.file);
    block.setData(TagLib::ByteVector(data.data(), static_cast<unsigned>(data.size())));
    const TagLib::ByteVector base64 = block.render().toBase64();
    return {base64.data(), base64.size()};
  }

  // WAV data under an .ape name with an APEv2 tag (see WriteApeTag).
  std::string MakeApe(const std::string& name, const SourceTags& t) {
    tree_.File(name, testing::WavBytes(300));
    std::vector<std::pair<std::string, std::string>> text = {
        {"Title", t.title},
        {"Album", t.album},
        {"Album Artist", t.album_artist},
        {"Year", t.date},
        {"Genre", t.genre},
        {"Composer", t.composer},
        {"Comment", t.comment},
        {"Track", t.track_total.empty() ? t.track : t.track + "/" + t.track_total},
        {"Disc", t.disc_total.empty() ? t.disc : t.disc + "/" + t.disc_total}};
    for (const std::string& a : t.artists) text.emplace_back("Artist", a);
    text.insert(text.end(), t.extra.begin(), t.extra.end());
    std::erase_if(text, [](const auto& kv) { return kv.second.empty(); });
    std::vector<testing::ApeCoverItem> covers;
    for (const Picture& p : t.pictures) {
      covers.push_back(
          {p.type == 3 ? "Cover Art (Front)" : "Cover Art (Back)", p.file, tree_.Read(p.file)});
    }
    testing::WriteApeTag(tree_.Path(name), text, covers);
    return tree_.Path(name);
  }

  std::string Make(TagSource kind, const std::string& stem, const SourceTags& t) {
    switch (kind) {
      case TagSource::kFlac:
        return MakeFlac(stem + ".flac", t);
      case TagSource::kOgg:
        return MakeOgg(stem + ".ogg", t);
      case TagSource::kApe:
        return MakeApe(stem + ".ape", t);
    }
    return {};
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

// Text in three scripts and an emoji, several artists, an unknown field,
// and a back cover before the front one.
SourceTags FullTags() {
  SourceTags t;
  t.title = "Песня о \xE6\x97\xA5\xE6\x9C\xAC";  // Cyrillic and CJK
  t.artists = {"Ann", "B\xF0\x9F\x98\x80"};      // the second with an emoji
  t.album = "Album";
  t.album_artist = "Various";
  t.date = "2021-03-04";
  t.genre = "Rock";
  t.composer = "J. S. Bach";
  t.comment = "Live";
  t.track = "3";
  t.track_total = "12";
  t.disc = "1";
  t.disc_total = "2";
  t.extra = {{"MOOD", "calm"}};
  t.pictures = {{4, "image/jpeg", "back.jpg"}, {3, "image/png", "front.png"}};
  return t;
}

const Tags kFullTagsRead = {
    {"title", "Песня о \xE6\x97\xA5\xE6\x9C\xAC"},
    {"artist", "Ann/B\xF0\x9F\x98\x80"},
    {"album", "Album"},
    {"album_artist", "Various"},
    {"date", "2021-03-04"},
    {"genre", "Rock"},
    {"composer", "J. S. Bach"},
    {"comment", "Live"},
    {"track", "3/12"},
    {"disc", "1/2"},
};

TEST_F(TagsTest, EveryFieldAndTheFrontCoverReachTheMp3AsId3v23) {
  for (const TagSource kind : {TagSource::kFlac, TagSource::kOgg, TagSource::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string stem = "full" + std::to_string(static_cast<int>(kind));
    const std::string source = Make(kind, stem, FullTags());
    const std::unique_ptr<HeldFile> held = Mp3(stem + ".mp3");
    const std::string mp3 = held->path();

    ASSERT_EQ(copier_->CopyTags(kind, source, *held, std::nullopt), TagOutcome::kCopied);

    EXPECT_EQ(Probe(mp3), kFullTagsRead);  // MOOD is left out
    EXPECT_EQ(Cover(mp3), tree_.Read("front.png"));
    const std::string bytes = ReadFile(mp3);
    const Id3Frames id3 = testing::WalkId3v2(bytes);
    EXPECT_EQ(id3.version, 3);
    // Text in UTF-16 (encoding 1) where it is not ASCII, else Latin-1 (0).
    for (const auto& [id, encoding] :
         std::vector<std::pair<std::string, char>>{{"TIT2", 1}, {"TPE1", 1}, {"TALB", 0}}) {
      const auto frame = id3.frames.find(id);
      ASSERT_NE(frame, id3.frames.end()) << id;
      EXPECT_EQ(frame->second.at(0), encoding) << id;
    }
    ASSERT_EQ(id3.frames.count("APIC"), 1U);
    const std::string& apic = id3.frames.find("APIC")->second;
    // Encoding, "image/png", a zero byte, the picture type: front cover.
    EXPECT_EQ(apic.substr(0, 12), std::string("\0image/png\0\x03", 12));
    // The audio is the encoder's, and there is no ID3v1 tag at the end.
    ASSERT_GE(bytes.size(), plain_mp3_.size());
    EXPECT_EQ(bytes.substr(bytes.size() - plain_mp3_.size()), plain_mp3_);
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
  SourceTags back_only;
  back_only.artists = {"Ann"};
  back_only.pictures = {{4, "image/jpeg", "back.jpg"}};
  const Case cases[] = {
      {"flac, few fields, first picture", TagSource::kFlac, few, few_read, "back.jpg"},
      {"ogg, few fields, first picture", TagSource::kOgg, few, few_read, "back.jpg"},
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

TEST_F(TagsTest, SourceWithoutTagsLeavesTheMp3AsItIs) {
  for (const TagSource kind : {TagSource::kFlac, TagSource::kOgg, TagSource::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string stem = "bare" + std::to_string(static_cast<int>(kind));
    const std::string source = Make(kind, stem, SourceTags{});
    const std::unique_ptr<HeldFile> mp3 = Mp3(stem + ".mp3");
    EXPECT_EQ(copier_->CopyTags(kind, source, *mp3, std::nullopt), TagOutcome::kCopied);
    EXPECT_EQ(ReadFile(mp3->path()), plain_mp3_);
  }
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
      {"a source that is not there", TagSource::kFlac,
       [this](const std::string&) { return tree_.Path("missing.flac"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = "damaged" + std::to_string(n++);
    const std::string source = c.damage(Make(c.kind, stem, FullTags()));
    const std::unique_ptr<HeldFile> mp3 = Mp3(stem + ".mp3");
    EXPECT_EQ(copier_->CopyTags(c.kind, source, *mp3, std::nullopt), TagOutcome::kNotCopied);
    EXPECT_EQ(ReadFile(mp3->path()), plain_mp3_);
  }
}

TEST_F(TagsTest, MP3ThatIsNoMpegAudioIsNotWritten) {
  const std::string source = Make(TagSource::kFlac, "good", FullTags());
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
  SourceTags big = FullTags();
  big.pictures = {{3, "image/png", "big.png"}};
  const std::string small_source = Make(TagSource::kFlac, "small", FullTags());
  const std::string big_source = Make(TagSource::kFlac, "big", big);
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
      EXPECT_EQ(Probe(mp3->path()).at("title"), kFullTagsRead.at("title"));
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
