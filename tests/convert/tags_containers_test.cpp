// The TagLib tag copier on both systems (under Wine too, with the TagLib
// built for Windows), for the kinds of source that TagLib itself can tag
// without an encoder: WAV and AIFF with an ID3v2 chunk, Monkey's Audio,
// WavPack and Musepack with an APEv2 tag (on WAV data, see WriteApeTag),
// MP4 (an MP4 file without a track, see Mp4Shell), and FLAC by the real
// encoder. Each gets every field of the table of fields and frames; the
// MP3 is the real encoder's, read back by a walk over its frames.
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
#include "platform/program_folder.h"
#include "tests/support/system.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using testing::ReadFile;

// A PNG of one pixel, and a JPEG's first bytes (enough for a picture of
// another type: nothing decodes it).
const std::string kPng(
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89\0\0\0\nIDATx"
    "\x9C\x63\0\x01\0\0\x05\0\x01\r\n-\xB4\0\0\0\0IEND\xAE\x42\x60\x82",
    67);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);

class TagsContainersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools of the program folder on Windows, which the tests' programs
    // share; the system's elsewhere.
    if (const std::string why = testing::FindFlacAndLame(flac_, lame_); !why.empty()) {
      GTEST_SKIP() << why;
    }
    tree_.File("tone.wav", testing::WavBytes(300));
    ASSERT_TRUE(
        Run({lame_, "--quiet", "-V", "5", tree_.Path("tone.wav"), tree_.Path("plain.mp3")}));
    plain_mp3_ = tree_.Read("plain.mp3");
    ASSERT_NE(plain_mp3_.substr(0, 3), "ID3") << "the encoder writes no tag of its own";
  }

  bool Run(const std::vector<std::string>& argv) {
    return runner_->RunAndWait(PlainArguments(argv)) == std::optional<int>(0);
  }

  // The source `name` of `kind` with every field of the table, a back
  // cover and then the front one (MP4, which has no picture types: the
  // front one).
  std::string Make(TagSource kind, const std::string& name) {
    const testing::Fields fields = testing::RowFields();
    const std::string path = tree_.Path(name);
    switch (kind) {
      case TagSource::kFlac: {
        std::vector<std::string> argv = {flac_, "--silent", "-f"};
        for (const auto& [key, value] : fields) argv.push_back("--tag=" + key + "=" + value);
        tree_.File("back.jpg", kJpeg);
        tree_.File("front.png", kPng);
        argv.push_back("--picture=4|image/jpeg||1x1x24|" + tree_.Path("back.jpg"));
        argv.push_back("--picture=3|image/png||1x1x32|" + tree_.Path("front.png"));
        argv.insert(argv.end(), {"-o", path, tree_.Path("tone.wav")});
        EXPECT_TRUE(Run(argv));
        break;
      }
      case TagSource::kWav:
      case TagSource::kAiff:
        tree_.File(name,
                   kind == TagSource::kWav ? testing::WavBytes(300) : testing::AiffBytes(300));
        testing::WriteId3Chunk(path, kind == TagSource::kAiff, fields,
                               {{4, "image/jpeg", kJpeg}, {3, "image/png", kPng}});
        break;
      case TagSource::kApe:
      case TagSource::kWavPack:
      case TagSource::kMusepack:
        tree_.File(name, testing::WavBytes(300));
        testing::WriteApeTag(
            path, testing::ApeFields(fields),
            {{"Cover Art (Back)", "back.jpg", kJpeg}, {"Cover Art (Front)", "front.png", kPng}});
        break;
      case TagSource::kMp4:
        tree_.File(name, testing::Mp4Shell());
        testing::WriteMp4Tags(path, fields, kPng);
        break;
      case TagSource::kOgg:
      case TagSource::kOpus:
        ADD_FAILURE() << "an encoder makes these (tags_test)";
        break;
    }
    return path;
  }

  testing::TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<TagCopier> copier_ = CreateTagCopier();
  std::string flac_, lame_;
  std::string plain_mp3_;
};

TEST_F(TagsContainersTest, EveryFieldOfEveryContainerBecomesItsFrameAndTheFrontPictureTheCover) {
  struct Case {
    TagSource kind;
    const char* name;
  };
  const Case cases[] = {
      {TagSource::kFlac, "a.flac"}, {TagSource::kWav, "a.wav"},    {TagSource::kAiff, "a.aiff"},
      {TagSource::kApe, "a.ape"},   {TagSource::kWavPack, "a.wv"}, {TagSource::kMusepack, "a.mpc"},
      {TagSource::kMp4, "a.m4a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Make(c.kind, c.name);
    FileSystem::HeldFileResult made = fs_->CreateHeldFile(tree_.Path(std::string(c.name) + ".mp3"));
    ASSERT_EQ(made.outcome, FileOutcome::kDone);
    testing::WriteFile(made.file->path(), plain_mp3_);

    ASSERT_EQ(copier_->CopyTags(c.kind, source, *made.file, std::nullopt), TagOutcome::kCopied);

    const std::string bytes = ReadFile(made.file->path());
    const testing::Id3Frames id3 = testing::WalkId3v2(bytes);
    EXPECT_EQ(id3.version, 3);
    EXPECT_EQ(testing::Id3Texts(id3), testing::RowFrames());
    ASSERT_EQ(id3.frames.count("APIC"), 1U);
    // Encoding, "image/png", a zero byte, the type (front cover), an empty
    // description, the picture.
    EXPECT_TRUE(id3.frames.find("APIC")->second == std::string("\0image/png\0\x03\0", 13) + kPng);
    EXPECT_TRUE(bytes.substr(id3.end) == plain_mp3_) << "the encoder's audio, and no ID3v1 tag";
  }
}

}  // namespace
}  // namespace korvane
