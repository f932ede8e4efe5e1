// The pieces of a mirror's update on real files, on both systems: FLAC
// tracks made by the real FLAC tool (and re-tagged by metaflac where there
// is one), MP3s made by the real encoder, read back by a walk over the
// ID3v2.3 frames and, on Linux, by ffprobe. A source's identity, the
// identity and time a converted MP3 takes, and the rewrite of an MP3's tags
// without a new encode, with the faults that must leave the old MP3 as it
// was.
#include <chrono>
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

#include "convert/mirror_update.h"
#include "convert/mpeg_audio.h"
#include "convert/source_identity.h"
#include "convert/tags.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/system.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using testing::Id3Frames;
using testing::ReadFile;
using testing::TempTree;
using testing::WriteFile;
using Fields = std::vector<std::pair<std::string, std::string>>;
using Tags = std::map<std::string, std::string>;

// A PNG of one pixel. The big cover is the same picture with bytes after
// its end (readers ignore them), so that a tag holding it no longer fits in
// the old one's place and the tag writer must move the audio.
const std::string kPng(
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89\0\0\0\nIDATx"
    "\x9C\x63\0\x01\0\0\x05\0\x01\r\n-\xB4\0\0\0\0IEND\xAE\x42\x60\x82",
    67);

// A path for the standard library, which the tests use behind the file
// services' back: UTF-8 on both systems.
std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The frame that holds `identity`, as an ID3v2.3 TXXX frame's data:
// Latin-1, the description, a zero byte, the text.
std::string IdentityFrame(const SourceIdentity& identity) {
  return std::string("\0KORVANE_SOURCE\0", 16) + IdentityText(identity);
}

// A text frame's data as the copier writes plain ASCII: Latin-1, the text.
std::string TextFrame(const std::string& text) { return std::string(1, '\0') + text; }

class MirrorUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools of the program folder on Windows, which the tests' programs
    // share; the system's elsewhere.
    if (const std::string why = testing::FindFlacAndLame(flac_, lame_); !why.empty()) {
      GTEST_SKIP() << why;
    }
    if (!testing::kWindows) {
      for (const char* name : {"metaflac", "ffprobe", "oggenc", "vorbiscomment"}) {
        if (const std::optional<std::string> found = FindProgramOnPath(name))
          optional_[name] = *found;
      }
    }
    tree_.File("tone.wav", testing::WavBytes(300));
    tree_.File("other.wav", testing::WavBytes(400));
    tree_.File("small.png", kPng);
    tree_.File("big.png", kPng + std::string(20'000, 'x'));
    ASSERT_TRUE(
        Run({lame_, "--quiet", "-V", "5", tree_.Path("tone.wav"), tree_.Path("plain.mp3")}));
    plain_mp3_ = tree_.Read("plain.mp3");
    ASSERT_GT(plain_mp3_.size(), 1000U);
    ASSERT_NE(plain_mp3_.substr(0, 3), "ID3") << "the encoder writes no tag of its own";
  }

  bool Run(const std::vector<std::string>& argv) {
    return runner_->RunAndWait(PlainArguments(argv)) == std::optional<int>(0);
  }

  bool Has(const std::string& tool) const { return optional_.contains(tool); }

  // A FLAC stream of `wav` with these Vorbis comment fields and, unless
  // empty, a front cover from the file `cover` of the tree.
  std::string MakeFlac(const std::string& rel, const std::string& wav, const Fields& fields,
                       const std::string& cover) {
    if (rel.find('/') != std::string::npos) tree_.Folder(rel.substr(0, rel.rfind('/')));
    std::vector<std::string> argv = {flac_, "--silent", "-f"};
    for (const auto& [key, value] : fields) argv.push_back("--tag=" + key + "=" + value);
    if (!cover.empty()) argv.push_back("--picture=3|image/png||1x1x32|" + tree_.Path(cover));
    argv.insert(argv.end(), {"-o", tree_.Path(rel), tree_.Path(wav)});
    EXPECT_TRUE(Run(argv)) << rel;
    return tree_.Path(rel);
  }

  // New fields and cover for the FLAC stream `rel` made from tone.wav, its
  // audio untouched: metaflac's work where it is installed, else the same
  // audio encoded again with them.
  void Retag(const std::string& rel, const Fields& fields, const std::string& cover) {
    if (!Has("metaflac")) {
      MakeFlac(rel, "tone.wav", fields, cover);
      return;
    }
    const std::string& metaflac = optional_.at("metaflac");
    ASSERT_TRUE(Run({metaflac, "--remove", "--block-type=PICTURE", tree_.Path(rel)})) << rel;
    std::vector<std::string> argv = {metaflac, "--remove-all-tags"};
    for (const auto& [key, value] : fields) argv.push_back("--set-tag=" + key + "=" + value);
    if (!cover.empty())
      argv.push_back("--import-picture-from=3|image/png||1x1x32|" + tree_.Path(cover));
    argv.push_back(tree_.Path(rel));
    ASSERT_TRUE(Run(argv)) << rel;
  }

  // The encoder's tagless MP3 at `rel`.
  std::string PlainMp3(const std::string& rel) {
    tree_.File(rel, plain_mp3_);
    return tree_.Path(rel);
  }

  // An MP3 at `rel` as a pipeline makes one: the encoder's tagless file in
  // a held file beside it, given `touch`, then put in place.
  std::string MadeMp3(const std::string& rel, const std::function<void(const HeldFile&)>& touch) {
    const std::string mp3 = PlainMp3(rel);  // its folder made, and replaced below
    FileSystem::HeldFileResult made = fs_->CreateHeldFile(mp3);
    EXPECT_EQ(made.outcome, FileOutcome::kDone) << rel;
    if (!made.file) return mp3;
    const std::string held = made.file->path();
    WriteFile(held, plain_mp3_);
    touch(*made.file);
    made.file.reset();
    EXPECT_EQ(fs_->ReplaceFile(held, mp3), FileOutcome::kDone) << rel;
    return mp3;
  }

  // An MP3 at `rel` converted from `source`: the encoder's file with the
  // last touches of a conversion.
  std::string ConvertedMp3(const std::string& rel, TagSource kind, const std::string& source) {
    return MadeMp3(rel, [&](const HeldFile& mp3) {
      EXPECT_EQ(FinishConvertedMp3(*copier_, *fs_, kind, source, mp3,
                                   FindSource(*copier_, *fs_, kind, source)),
                TagOutcome::kCopied);
    });
  }

  SourceIdentity IdentityNow(TagSource kind, const std::string& source) {
    const std::optional<FileStat> file = fs_->Stat(source);
    EXPECT_TRUE(file.has_value()) << source;
    return IdentityOf(*copier_, kind, source, file.value_or(FileStat{}));
  }

  FileTime TimeOf(const std::string& path) {
    const std::optional<FileStat> file = fs_->Stat(path);
    EXPECT_TRUE(file.has_value()) << path;
    return file.value_or(FileStat{}).modified;
  }

  // A time of its own for `path`, `hours` back from now, in whole seconds
  // (FAT's steps are coarser, but the tests' drives keep them).
  FileTime Touch(const std::string& path, int hours) {
    const FileTime when =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
        std::chrono::hours(hours);
    EXPECT_TRUE(fs_->SetModificationTime(path, when));
    return when;
  }

  // The MP3's tags as ffprobe reads them; only where ffprobe is installed.
  std::optional<Tags> Probe(const std::string& mp3) {
    if (!Has("ffprobe")) return std::nullopt;
    return testing::ProbeTags(*runner_, optional_.at("ffprobe"), mp3, tree_.Path("probe.txt"));
  }

  // The signature that metaflac shows, as the identity's hexadecimal digits.
  std::string MetaflacMd5(const std::string& flac) {
    const std::string out = tree_.Path("md5.txt");
    EXPECT_TRUE(Run({"/bin/sh", "-c", "exec \"$0\" --show-md5sum \"$1\" > \"$2\"",
                     optional_.at("metaflac"), flac, out}));
    std::string md5 = ReadFile(out);
    while (!md5.empty() && (md5.back() == '\n' || md5.back() == '\r')) md5.pop_back();
    return md5;
  }

  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<TagCopier> copier_ = CreateTagCopier();
  std::string flac_, lame_;
  std::map<std::string, std::string> optional_;  // the tools a test may do without
  std::string plain_mp3_;
};

const Fields kOldFields = {{"TITLE", "Old title"}, {"ARTIST", "Ann"}, {"ALBUM", "Album"}};
const Fields kNewFields = {{"TITLE", "New title"}, {"ARTIST", "Bob"}};

TEST_F(MirrorUpdateTest, IdentityOfAFlacFollowsItsAudioAndNotItsTagsOrTime) {
  const std::string flac = MakeFlac("a.flac", "tone.wav", kOldFields, "small.png");
  const SourceIdentity made = IdentityNow(TagSource::kFlac, flac);
  ASSERT_TRUE(std::holds_alternative<AudioMd5>(made)) << IdentityText(made);
  if (Has("metaflac")) {
    EXPECT_EQ(IdentityText(made), "md5:" + MetaflacMd5(flac));
  }

  Retag("a.flac", kNewFields, "big.png");
  Touch(flac, 1);
  EXPECT_EQ(IdentityNow(TagSource::kFlac, flac), made) << "tags and time changed";

  MakeFlac("a.flac", "other.wav", kOldFields, "small.png");
  const SourceIdentity reencoded = IdentityNow(TagSource::kFlac, flac);
  EXPECT_TRUE(std::holds_alternative<AudioMd5>(reencoded));
  EXPECT_NE(reencoded, made) << "the audio changed";
}

TEST_F(MirrorUpdateTest, IdentityOfATrackWithoutASignatureIsItsSizeAndTime) {
  struct Case {
    const char* what;
    TagSource kind;
    std::function<std::string()> make;  // gives the track
    std::function<void(const std::string&)> change;
  };
  std::vector<Case> cases = {
      {"FLAC whose encoder computed no signature", TagSource::kFlac,
       [this] {
         const std::string flac = MakeFlac("zero.flac", "tone.wav", kOldFields, "");
         // STREAMINFO: "fLaC", the block header, 18 bytes, then the MD5.
         for (std::size_t at = 26; at < 42; at += 4) testing::Poke(flac, at, 0, true);
         return flac;
       },
       [this](const std::string& flac) { Touch(flac, 2); }},
      {"a file named .flac that is no FLAC stream", TagSource::kFlac,
       [this] {
         tree_.File("text.flac", "no audio");
         return tree_.Path("text.flac");
       },
       [this](const std::string& path) { Touch(path, 2); }},
      // Monkey's Audio: WAV data under its name, as the other tests make one.
      {"Monkey's Audio", TagSource::kApe,
       [this] {
         tree_.File("a.ape", testing::WavBytes(300));
         testing::WriteApeTag(tree_.Path("a.ape"), {{"Title", "Old"}}, {});
         return tree_.Path("a.ape");
       },
       [](const std::string& ape) {
         testing::WriteApeTag(ape, {{"Title", "A longer title"}}, {});
       }},
  };
  if (Has("oggenc") && Has("vorbiscomment")) {
    cases.push_back(
        {"Ogg Vorbis", TagSource::kOgg,
         [this] {
           EXPECT_TRUE(Run({optional_.at("oggenc"), "--quiet", "-o", tree_.Path("a.ogg"),
                            tree_.Path("tone.wav")}));
           return tree_.Path("a.ogg");
         },
         [this](const std::string& ogg) {
           EXPECT_TRUE(Run({optional_.at("vorbiscomment"), "-w", "-t", "TITLE=New", ogg}));
         }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string track = c.make();
    const FileTime was = Touch(track, 3);
    const std::optional<FileStat> file = fs_->Stat(track);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->modified, was);
    EXPECT_EQ(IdentityNow(c.kind, track), SourceIdentity(*file));
    c.change(track);
    EXPECT_NE(IdentityNow(c.kind, track), SourceIdentity(*file));
  }
}

TEST_F(MirrorUpdateTest, ConvertedMp3CarriesItsSourcesIdentityAndTime) {
  struct Case {
    const char* what;
    TagSource kind;
    std::string source;
    std::map<std::string, std::string> frames;  // each text frame but the identity
  };
  const std::string flac = MakeFlac("in/a.flac", "tone.wav", kOldFields, "small.png");
  const std::string bare = MakeFlac("in/bare.flac", "tone.wav", {}, "");
  tree_.File("in/c.ape", testing::WavBytes(300));
  testing::WriteApeTag(tree_.Path("in/c.ape"), {{"Title", "Third"}}, {});
  const Case cases[] = {
      {"tagged FLAC",
       TagSource::kFlac,
       flac,
       {{"TIT2", TextFrame("Old title")},
        {"TPE1", TextFrame("Ann")},
        {"TALB", TextFrame("Album")}}},
      {"FLAC without tags: the identity alone", TagSource::kFlac, bare, {}},
      {"Monkey's Audio", TagSource::kApe, tree_.Path("in/c.ape"), {{"TIT2", TextFrame("Third")}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileTime when = Touch(c.source, 5);
    const SourceIdentity identity = IdentityNow(c.kind, c.source);
    const std::string mp3 = ConvertedMp3("out/" + std::to_string(n++) + ".mp3", c.kind, c.source);

    EXPECT_EQ(copier_->StoredIdentity(mp3), std::optional(identity));
    EXPECT_EQ(TimeOf(mp3), when);
    const std::string bytes = ReadFile(mp3);
    const Id3Frames id3 = testing::WalkId3v2(bytes);
    EXPECT_EQ(id3.version, 3);
    ASSERT_EQ(id3.frames.count("TXXX"), 1U);
    EXPECT_EQ(id3.frames.find("TXXX")->second, IdentityFrame(identity));
    for (const auto& [id, data] : c.frames) {
      const auto frame = id3.frames.find(id);
      ASSERT_NE(frame, id3.frames.end()) << id;
      EXPECT_EQ(frame->second, data) << id;
    }
    EXPECT_EQ(id3.frames.size(), c.frames.size() + 1 + (c.source == flac ? 1 : 0))  // the cover
        << "no frame beside these";
    EXPECT_TRUE(bytes.substr(id3.end) == plain_mp3_) << "the encoder's audio, whole";
    if (const std::optional<Tags> tags = Probe(mp3)) {
      EXPECT_EQ(tags->at("KORVANE_SOURCE"), IdentityText(identity));
    }
  }
}

TEST_F(MirrorUpdateTest, StoredIdentityIsNoneWhereNoIdentityOfOursIsKept) {
  const std::string flac = MakeFlac("a.flac", "tone.wav", kOldFields, "");
  // The text "md5:" becomes "md6:", a frame of the same length that is no
  // identity of ours.
  const std::string damaged = ConvertedMp3("damaged.mp3", TagSource::kFlac, flac);
  std::string bytes = ReadFile(damaged);
  const std::size_t text = bytes.find("KORVANE_SOURCE");
  ASSERT_NE(text, std::string::npos);
  ASSERT_EQ(bytes.substr(text + 15, 4), "md5:");
  bytes[text + 17] = '6';
  WriteFile(damaged, bytes);
  const std::string untagged = PlainMp3("untagged.mp3");
  const std::string without = MadeMp3("without.mp3", [&](const HeldFile& mp3) {
    EXPECT_EQ(copier_->CopyTags(TagSource::kFlac, flac, mp3, std::nullopt), TagOutcome::kCopied);
  });
  tree_.File("text.mp3", "no audio");
  const std::pair<const char*, std::string> cases[] = {
      {"a frame whose text is not ours", damaged},    {"an MP3 without a tag", untagged},
      {"an MP3 tagged without an identity", without}, {"no MP3", tree_.Path("text.mp3")},
      {"nothing there", tree_.Path("missing.mp3")},
  };
  for (const auto& [what, mp3] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(copier_->StoredIdentity(mp3), std::nullopt);
  }
  EXPECT_NE(testing::WalkId3v2(ReadFile(without)).frames.count("TIT2"), 0U);
}

TEST_F(MirrorUpdateTest, SameMpegAudioComparesTheAudioWhateverTheTags) {
  const std::string flac = MakeFlac("a.flac", "tone.wav", kOldFields, "big.png");
  const std::string plain = PlainMp3("plain.mp3");
  const std::string tagged = ConvertedMp3("tagged.mp3", TagSource::kFlac, flac);
  // An ID3v1 tag at the end, as an old tagger leaves one.
  tree_.File("v1.mp3", plain_mp3_ + "TAG" + std::string(125, ' '));
  tree_.File("cut.mp3", ReadFile(tagged).substr(0, ReadFile(tagged).size() - 1));
  std::string changed = ReadFile(tagged);
  changed[changed.size() - plain_mp3_.size() / 2] ^= 0x01;
  tree_.File("changed.mp3", changed);
  tree_.File("text.mp3", "no audio at all");
  tree_.File("empty.mp3", "");
  struct Case {
    const char* what;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"itself", plain, true},
      {"the same audio under a tag", tagged, true},
      {"the same audio before an ID3v1 tag", tree_.Path("v1.mp3"), true},
      {"cut short by a byte", tree_.Path("cut.mp3"), false},
      {"a byte of the audio changed", tree_.Path("changed.mp3"), false},
      {"no MPEG audio", tree_.Path("text.mp3"), false},
      {"an empty file", tree_.Path("empty.mp3"), false},
      {"nothing there", tree_.Path("missing.mp3"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameMpegAudio(plain, c.other), c.same);
    EXPECT_EQ(SameMpegAudio(c.other, plain), c.same);
  }
}

// The mirror's MP3 from a FLAC stream, which is then re-tagged: a new title
// and artist, no album, and a cover too big for the old tag's place.
class TagUpdateTest : public MirrorUpdateTest {
 protected:
  void SetUp() override {
    MirrorUpdateTest::SetUp();
    if (IsSkipped()) return;
    flac_file_ = MakeFlac("in/Album/01 Song.flac", "tone.wav", kOldFields, "small.png");
    Touch(flac_file_, 30);
    mp3_ = ConvertedMp3("out/Album/01 Song.mp3", TagSource::kFlac, flac_file_);
    stored_ = copier_->StoredIdentity(mp3_);
    ASSERT_TRUE(stored_.has_value());
    old_mp3_ = ReadFile(mp3_);
    old_time_ = TimeOf(mp3_);
    Retag("in/Album/01 Song.flac", kNewFields, "big.png");
    new_time_ = Touch(flac_file_, 2);
  }

  // The old MP3 is there as it was, and nothing beside it.
  void ExpectOldMp3Kept() {
    EXPECT_TRUE(ReadFile(mp3_) == old_mp3_) << "the old MP3 changed";
    EXPECT_EQ(TimeOf(mp3_), old_time_);
    EXPECT_EQ(tree_.List("out/Album"), std::vector<std::string>{"out/Album/01 Song.mp3"});
  }

  std::string flac_file_;
  std::string mp3_;
  std::optional<SourceIdentity> stored_;
  std::string old_mp3_;
  FileTime old_time_{};
  FileTime new_time_{};
};

TEST_F(TagUpdateTest, RewritesTagsAndCoverAndKeepsTheAudioTheIdentityAndTheSourcesTime) {
  if (!testing::kWindows) std::filesystem::permissions(FsPath(mp3_), std::filesystem::perms(0640));
  ASSERT_EQ(IdentityNow(TagSource::kFlac, flac_file_), *stored_) << "only the tags changed";

  EXPECT_EQ(UpdateTags(*copier_, *fs_, TagSource::kFlac, flac_file_, mp3_),
            TagUpdateOutcome::kUpdated);

  const std::string bytes = ReadFile(mp3_);
  const Id3Frames id3 = testing::WalkId3v2(bytes);
  const std::multimap<std::string, std::string> text_frames = [&] {
    std::multimap<std::string, std::string> frames = id3.frames;
    frames.erase("APIC");
    return frames;
  }();
  EXPECT_EQ(text_frames, (std::multimap<std::string, std::string>{
                             {"TIT2", TextFrame("New title")},
                             {"TPE1", TextFrame("Bob")},
                             {"TXXX", IdentityFrame(*stored_)},
                         }));
  ASSERT_EQ(id3.frames.count("APIC"), 1U);
  EXPECT_TRUE(id3.frames.find("APIC")->second.ends_with(kPng + std::string(20'000, 'x')))
      << "the new cover";
  EXPECT_TRUE(bytes.substr(id3.end) == plain_mp3_) << "the audio, byte for byte";
  EXPECT_EQ(copier_->StoredIdentity(mp3_), stored_);
  EXPECT_EQ(TimeOf(mp3_), new_time_);
  EXPECT_EQ(tree_.List("out/Album"), std::vector<std::string>{"out/Album/01 Song.mp3"});
  if (!testing::kWindows) {
    EXPECT_EQ(std::filesystem::status(FsPath(mp3_)).permissions(), std::filesystem::perms(0640));
  }
  if (const std::optional<Tags> tags = Probe(mp3_)) {
    EXPECT_EQ(*tags, (Tags{{"title", "New title"},
                           {"artist", "Bob"},
                           {"KORVANE_SOURCE", IdentityText(*stored_)}}));
  }
}

// A re-tag that adds fields, changes some and removes others, among them
// fields of TXXX frames: the MP3 holds the new set, nothing of the old.
TEST_F(MirrorUpdateTest, TagUpdateAddsChangesAndRemovesFieldsOfEveryFrame) {
  const std::string flac = MakeFlac("in/b.flac", "tone.wav",
                                    {{"TITLE", "Old title"},
                                     {"COMPOSER", "Carl"},
                                     {"ARTISTSORT", "Ann, The"},
                                     {"REPLAYGAIN_TRACK_GAIN", "-1.00 dB"},
                                     {"MOOD", "calm"}},
                                    "");
  const std::string mp3 = ConvertedMp3("out/b.mp3", TagSource::kFlac, flac);
  const std::optional<SourceIdentity> stored = copier_->StoredIdentity(mp3);
  ASSERT_TRUE(stored.has_value());
  Retag("in/b.flac",
        {{"TITLE", "New title"},
         {"ARTISTSORT", "Ann, The"},
         {"replaygain_track_gain", "-2.00 dB"},
         {"LABEL", "Label"},
         {"ISRC", "GBAYE0000001"}},
        "");

  ASSERT_EQ(UpdateTags(*copier_, *fs_, TagSource::kFlac, flac, mp3), TagUpdateOutcome::kUpdated);

  EXPECT_EQ(testing::Id3Texts(testing::WalkId3v2(ReadFile(mp3))),
            (std::multimap<std::string, std::string>{
                {"TIT2", "New title"},
                {"TSOP", "Ann, The"},
                {"TXXX:REPLAYGAIN_TRACK_GAIN", "-2.00 dB"},
                {"TPUB", "Label"},
                {"TSRC", "GBAYE0000001"},
                {"TXXX:KORVANE_SOURCE", IdentityText(*stored)},
            }));
}

TEST_F(TagUpdateTest, AFileSystemThatRefusesTheTimeStillGetsTheNewTags) {
  testing::FaultyFileSystem refusing;
  refusing.Fail("SetModificationTime", ".tmp");
  EXPECT_EQ(UpdateTags(*copier_, refusing, TagSource::kFlac, flac_file_, mp3_),
            TagUpdateOutcome::kUpdated);
  EXPECT_EQ(testing::WalkId3v2(ReadFile(mp3_)).frames.find("TIT2")->second, TextFrame("New title"));
  EXPECT_NE(TimeOf(mp3_), new_time_);
  EXPECT_EQ(tree_.List("out/Album"), std::vector<std::string>{"out/Album/01 Song.mp3"});
}

// The real copier, followed by what a full disk can do to the file it
// wrote when the writer did not notice.
class DamagingCopier final : public TagCopier {
 public:
  DamagingCopier(TagCopier& real, std::function<void(const std::string&)> damage)
      : real_(real), damage_(std::move(damage)) {}
  TagOutcome CopyTags(TagSource kind, const std::string& source, const HeldFile& mp3,
                      const std::optional<SourceIdentity>& identity) override {
    const TagOutcome copied = real_.CopyTags(kind, source, mp3, identity);
    damage_(mp3.path());
    return copied;
  }
  std::optional<AudioMd5> AudioSignature(TagSource kind, const std::string& source) override {
    return real_.AudioSignature(kind, source);
  }
  std::optional<SourceIdentity> StoredIdentity(const std::string& mp3) override {
    return real_.StoredIdentity(mp3);
  }

 private:
  TagCopier& real_;
  std::function<void(const std::string&)> damage_;
};

TEST_F(TagUpdateTest, AnyFailureLeavesTheOldMp3AsItWasAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> fault;
    std::function<void(const std::string&)> damage;  // of the copy, after its tags
    TagUpdateOutcome outcome;
  };
  const auto none = [](const std::string&) {};
  const Case cases[] = {
      {"the source's tag is damaged",
       [this](testing::FaultyFileSystem&) { testing::DamageFlacComment(flac_file_); }, none,
       TagUpdateOutcome::kTagsNotCopied},
      {"the MP3 cannot be copied",
       [](testing::FaultyFileSystem& fs) { fs.Fail("CopyToTemporary", "01 Song.mp3"); }, none,
       TagUpdateOutcome::kFailed},
      {"the copy's audio is cut short", [](testing::FaultyFileSystem&) {},
       [](const std::string& copy) {
         std::filesystem::resize_file(FsPath(copy),
                                      std::filesystem::file_size(FsPath(copy)) - 1000);
       },
       TagUpdateOutcome::kFailed},
      {"a byte of the copy's audio changed", [](testing::FaultyFileSystem&) {},
       [](const std::string& copy) {
         std::string bytes = ReadFile(copy);
         bytes[bytes.size() - 100] ^= 0x01;
         WriteFile(copy, bytes);
       },
       TagUpdateOutcome::kFailed},
      {"the copy cannot take the MP3's place",
       [](testing::FaultyFileSystem& fs) { fs.Fail("ReplaceFile", "01 Song.mp3"); }, none,
       TagUpdateOutcome::kFailed},
      {"the MP3 is read-only",
       [this](testing::FaultyFileSystem&) {
         std::filesystem::permissions(FsPath(mp3_),
                                      std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                      std::filesystem::perm_options::remove);
       },
       none, TagUpdateOutcome::kFailed},
      {"the source is gone",
       [this](testing::FaultyFileSystem&) { std::filesystem::remove(FsPath(flac_file_)); }, none,
       TagUpdateOutcome::kTagsNotCopied},
  };
  const std::string retagged = ReadFile(flac_file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(flac_file_, retagged);
    testing::FaultyFileSystem fs;
    c.fault(fs);
    DamagingCopier copier(*copier_, c.damage);

    EXPECT_EQ(UpdateTags(copier, fs, TagSource::kFlac, flac_file_, mp3_), c.outcome);

    ExpectOldMp3Kept();
    std::filesystem::permissions(FsPath(mp3_), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  // No MP3 at all: nothing is made.
  WriteFile(flac_file_, retagged);
  std::filesystem::remove(FsPath(mp3_));
  EXPECT_EQ(UpdateTags(*copier_, *fs_, TagSource::kFlac, flac_file_, mp3_),
            TagUpdateOutcome::kFailed);
  EXPECT_TRUE(tree_.List("out/Album").empty());
}

}  // namespace
}  // namespace korvane
