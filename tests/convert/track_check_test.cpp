// The check of a mirror's track: the stream header's reading and the
// verdicts as tables, then a converted MP3 made by the real encoder from a
// FLAC track of the real FLAC tool, damaged every way a stick damages one,
// through the libmpg123 decoder; and copies, with a byte flipped in each
// block the check compares.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/mirror_update.h"
#include "convert/tags.h"
#include "convert/track_check.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "tests/support/system.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using testing::TempTree;

// Tests the track check from its parts up to whole files. Hand-built first frames go through
// ParseStreamHeader and HeaderLength, and ready-made facts go through ClassifyConverted. The
// fixture then encodes one FLAC source and finishes an MP3 from it; its tests alter those bytes or
// the source and compare the verdicts of CheckConverted, mostly at both depths. The last tests
// cover plain copies, where SampledBlocks gives the places that CheckCopy must compare.
std::string BigEndian(std::uint32_t value, int bytes) {
  std::string text;
  for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>((value >> (8 * i)) & 0xFFU);
  return text;
}

// A Layer III frame header and its side information (zeros), `side` bytes.
std::string Frame(const std::string& header, std::size_t side) {
  return header + std::string(side, '\0');
}

// An Info frame's fields after its side information, with a LAME tag.
std::string InfoFields(const char* tag, std::uint32_t frames, std::uint32_t bytes, int delay,
                       int padding) {
  // Delay and padding share three bytes, twelve bits each, so both must stay below 4096: 576 and
  // 1224 are 0x240 and 0x4C8, written as 24 04 C8. The shift binds tighter than the |, so the
  // padding lands in the low half.
  std::string lame = std::string("LAME3.100") + std::string(12, '\0') +
                     BigEndian(static_cast<std::uint32_t>(delay) << 12U | padding, 3);
  // The 15 sets the four low flag bits, which announce the four fields that follow: frames, bytes,
  // the table of 100 bytes and one last number. A reader finds the LAME tag by stepping over them,
  // so their order and sizes must not change.
  return std::string(tag) + BigEndian(15, 4) + BigEndian(frames, 4) + BigEndian(bytes, 4) +
         std::string(100, '\0') + BigEndian(0, 4) + lame;
}

TEST(StreamHeaderTest, FirstFrameGivesRateFrameCountBytesAndTheEncodersDelayAndPadding) {
  // The top two bits of the last byte are the channel mode: 01 in 0x64 is joint stereo, 11 in 0xC4
  // is mono. Mode and version set the length of the side information, 32 bytes for MPEG-1 stereo
  // and 17 for MPEG-1 mono or MPEG-2 stereo, and with it the place where the Info fields must
  // start.
  const std::string mpeg1_stereo("\xFF\xFB\x90\x64", 4);
  const std::string mpeg1_mono("\xFF\xFB\x90\xC4", 4);
  const std::string mpeg2_stereo("\xFF\xF3\x90\x64", 4);  // 22050 Hz
  struct Case {
    const char* what;
    std::string head;
    std::optional<StreamHeader> expected;
    // The frames times the samples per frame, less delay and padding: 1150 * 1152 - 576 - 1224 =
    // 1323000. Without a frame count there is no length.
    std::optional<std::int64_t> length;
  };
  // The cases fall into three groups. A frame with counts gives them all. A frame without them, or
  // cut before them though its flags announce them, still gives its rate and samples per frame.
  // Bytes that form no valid frame header give nothing: 0xF0 holds the forbidden bit rate index
  // 15, and 0xEB holds the reserved version bits 01.
  const std::vector<Case> cases = {
      {"Info, MPEG-1 stereo", Frame(mpeg1_stereo, 32) + InfoFields("Info", 1150, 481070, 576, 1224),
       StreamHeader{44100, 1152, 1150, 481070, 576, 1224}, 1323000},
      {"Xing, MPEG-1 mono", Frame(mpeg1_mono, 17) + InfoFields("Xing", 10, 4000, 576, 100),
       StreamHeader{44100, 1152, 10, 4000, 576, 100}, 11520 - 676},
      {"Xing, MPEG-2 stereo", Frame(mpeg2_stereo, 17) + InfoFields("Xing", 100, 9000, 576, 0),
       StreamHeader{22050, 576, 100, 9000, 576, 0}, 57600 - 576},
      {"VBRI",
       Frame(mpeg1_stereo, 32) + "VBRI" + BigEndian(1, 2) + BigEndian(1105, 2) + BigEndian(75, 2) +
           BigEndian(70000, 4) + BigEndian(200, 4),
       StreamHeader{44100, 1152, 200, 70000, 1105, 0}, 230400 - 1105},
      {"an audio frame counts nothing", Frame(mpeg1_stereo, 200),
       StreamHeader{44100, 1152, std::nullopt, std::nullopt, 0, 0}, std::nullopt},
      {"Info cut before its counts", Frame(mpeg1_stereo, 32) + "Info" + BigEndian(3, 4),
       StreamHeader{44100, 1152, std::nullopt, std::nullopt, 0, 0}, std::nullopt},
      {"an ID3v2 tag is no frame", "ID3\x03" + std::string(60, '\0'), std::nullopt, std::nullopt},
      {"zeros", std::string(64, '\0'), std::nullopt, std::nullopt},
      {"bit rate 15", Frame(std::string("\xFF\xFB\xF0\x64", 4), 32), std::nullopt, std::nullopt},
      {"reserved version", Frame(std::string("\xFF\xEB\x90\x64", 4), 32), std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<StreamHeader> got = ParseStreamHeader(c.head);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    // Past the assertion above both are empty or both are set, so this one test guards the reads
    // of got and of c.expected.
    if (!got) continue;
    EXPECT_EQ(got->rate, c.expected->rate);
    EXPECT_EQ(got->samples_per_frame, c.expected->samples_per_frame);
    EXPECT_EQ(got->frames, c.expected->frames);
    EXPECT_EQ(got->bytes, c.expected->bytes);
    EXPECT_EQ(got->delay, c.expected->delay);
    EXPECT_EQ(got->padding, c.expected->padding);
    EXPECT_EQ(HeaderLength(*got), c.length);
  }
}

TEST(ClassifyConvertedTest, DamageFirstThenTheIdentityThenTheLength) {
  const SourceIdentity current = FileStat{1000, FileTime{}};
  // Differs from current by one in a single field, which is enough to make a stored identity
  // stale.
  const SourceIdentity other = FileStat{1001, FileTime{}};
  const AudioLength source{441000, 44100};
  const auto whole = [](std::int64_t samples, int rate = 44100) {
    // An empty damage text means that the decoder found nothing wrong.
    return Mp3Facts{"", AudioLength{samples, rate}};
  };
  struct Case {
    const char* what;
    Mp3Facts mp3;
    std::optional<AudioLength> source;
    std::optional<SourceIdentity> stored;
    TrackVerdict expected;
  };
  // Lengths are compared as time, not as bare sample counts: 441000 samples at 44100 Hz and 480000
  // at 48000 Hz are both ten seconds, while 240000 at 48000 Hz is five. A difference of exactly
  // kLengthTolerance still passes. Ten samples are good when the source's length is unknown, and
  // they do not count as damage when the identity is stale or absent, since the length is judged
  // last.
  const std::vector<Case> cases = {
      {"same length", whole(441000), source, current, {TrackState::kGood, ""}},
      {"within the tolerance",
       whole(441000 + kLengthTolerance),
       source,
       current,
       {TrackState::kGood, ""}},
      {"one sample short of it",
       whole(441000 - kLengthTolerance - 1),
       source,
       current,
       {TrackState::kDamaged, "shorter than its source"}},
      {"one sample past it",
       whole(441000 + kLengthTolerance + 1),
       source,
       current,
       {TrackState::kDamaged, "longer than its source"}},
      {"resampled to 48 kHz", whole(480000, 48000), source, current, {TrackState::kGood, ""}},
      {"half of it at 48 kHz",
       whole(240000, 48000),
       source,
       current,
       {TrackState::kDamaged, "shorter than its source"}},
      {"no source length", whole(10), std::nullopt, current, {TrackState::kGood, ""}},
      {"a decode error outranks a stale identity",
       {"decode error at frame 3", std::nullopt},
       source,
       other,
       {TrackState::kDamaged, "decode error at frame 3"}},
      {"damaged without an identity",
       {"ends early", std::nullopt},
       source,
       std::nullopt,
       {TrackState::kDamaged, "ends early"}},
      {"stale, of another length", whole(10), source, other, {TrackState::kStale, ""}},
      {"foreign, of another length", whole(10), source, std::nullopt, {TrackState::kForeign, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClassifyConverted(c.mp3, c.source, c.stored, current), c.expected);
  }
}

class TrackCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tools of the program folder on Windows, which the tests' programs
    // share; the system's elsewhere.
    if (const std::string why = testing::FindFlacAndLame(flac_, lame_); !why.empty()) {
      GTEST_SKIP() << why;
    }
    tree_.File("tone.wav", testing::WavBytes(3000));
    // Half as long as tone.wav, so that its MP3 is plainly too short for a.flac.
    tree_.File("other.wav", testing::WavBytes(1500));
    MakeFlac("a.flac", "tone.wav");
    ASSERT_TRUE(Run({lame_, "--quiet", tree_.Path("tone.wav"), tree_.Path("raw.mp3")}));
    ASSERT_TRUE(Run({lame_, "--quiet", tree_.Path("other.wav"), tree_.Path("other.mp3")}));
    // As the conversion leaves it: the source's tags and identity.
    good_ = Converted("raw.mp3", "a.flac");
    // The tests cut and overwrite at this offset, so it must be the first byte after the tag.
    audio_start_ = testing::WalkId3v2(good_).end;
    // Zero would mean that no tag was written, and the cases that keep the tag and change the
    // audio would test nothing.
    ASSERT_GT(audio_start_, 0U);
  }

  // Every result other than exit status 0 counts as a failure, an empty one included.
  bool Run(const std::vector<std::string>& argv) {
    return runner_->RunAndWait(PlainArguments(argv)) == std::optional<int>(0);
  }
  // The -f lets a test replace the a.flac that SetUp made. The return type must stay void, because
  // ASSERT_TRUE leaves the function with a plain return.
  void MakeFlac(const std::string& rel, const std::string& wav) {
    ASSERT_TRUE(Run({flac_, "--silent", "-f", "-o", tree_.Path(rel), tree_.Path(wav)}));
  }
  // The bytes of the encoder's MP3 `raw` once finished from `source` as a
  // conversion finishes it.
  std::string Converted(const std::string& raw, const std::string& source) {
    // Finishing works on a copy, so raw.mp3 stays without tags and identity for the test that
    // needs a foreign MP3.
    const std::unique_ptr<HeldFile> held = fs_->CopyToTemporary(tree_.Path(raw));
    EXPECT_TRUE(held);
    if (!held) return "";
    EXPECT_EQ(FinishConvertedMp3(*tags_, *fs_, TagSource::kFlac, tree_.Path(source), *held,
                                 FindSource(*tags_, *fs_, TagSource::kFlac, tree_.Path(source))),
              TagOutcome::kCopied);
    return testing::ReadFile(held->path());
  }
  // The source is looked at anew on each call, so a test that rewrote a.flac is judged against the
  // new file.
  TrackVerdict Check(const std::string& bytes, CheckDepth depth) {
    tree_.File("check.mp3", bytes);
    const std::optional<FileStat> file = fs_->Stat(tree_.Path("a.flac"));
    EXPECT_TRUE(file);
    return CheckConverted(*decoder_, *tags_, TagSource::kFlac, tree_.Path("a.flac"), *file,
                          tree_.Path("check.mp3"), depth);
  }

  // Declared first and so destroyed last, after the objects that work on its files.
  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<TagCopier> tags_ = CreateTagCopier();
  std::unique_ptr<Mp3Decoder> decoder_ = CreateMp3Decoder();
  std::string flac_;
  std::string lame_;
  std::string good_;
  std::size_t audio_start_ = 0;
};

TEST_F(TrackCheckTest, EachDamageOfAConvertedMp3IsFoundAndNamed) {
  const std::size_t size = good_.size();
  // Overwrites in place and keeps the size, so that the file is not also cut short. The run must
  // lie within the file: past its end, replace() would make the string longer.
  const auto zeroed = [&](std::size_t at, std::size_t count) {
    std::string bytes = good_;
    bytes.replace(at, count, std::string(count, '\0'));
    return bytes;
  };
  const std::string other = testing::ReadFile(tree_.Path("other.mp3"));
  const TrackVerdict good{TrackState::kGood, ""};
  const TrackVerdict short_one{TrackState::kDamaged, "ends early"};
  const TrackVerdict no_frame{TrackState::kDamaged, "no MPEG frame at the start of its audio"};
  // Causes are compared by their beginning, so this one also accepts a text that goes on to name a
  // frame.
  const TrackVerdict decode_error{TrackState::kDamaged, "decode error"};
  const TrackVerdict in_last_frames{TrackState::kDamaged, "decode error in its last frames"};
  const TrackVerdict shorter{TrackState::kDamaged, "shorter than its source"};
  const TrackVerdict no_audio{TrackState::kDamaged, "no MPEG audio"};
  struct Case {
    const char* what;
    std::string bytes;
    TrackVerdict full;
    // What the header and the last frames show; a zeroed run before the
    // last frames is for the full check alone to find.
    TrackVerdict quick;
  };
  // The identity travels in the tag, so the MP3 of other audio still passes for one made from
  // a.flac, and its length alone gives it away. The zeroed run near the end leaves the last 1000
  // bytes whole, so the damage lies inside the last frames and not at the file's end.
  const std::vector<Case> cases = {
      {"whole", good_, good, good},
      {"cut at half", good_.substr(0, size / 2), short_one, short_one},
      {"cut within its last frame", good_.substr(0, size - 100), short_one, short_one},
      {"a run of zeroed bytes after the first frames", zeroed(audio_start_ + 3000, 2000),
       decode_error, good},
      {"a run of zeroed bytes in the last frames", zeroed(size - 3000, 2000), decode_error,
       in_last_frames},
      {"a wrong first frame header", zeroed(audio_start_, 4), no_frame, no_frame},
      {"an MP3 of other audio under its tag", good_.substr(0, audio_start_) + other, shorter,
       shorter},
      {"no audio after its tag", good_.substr(0, audio_start_), no_audio, no_audio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [depth, expected] :
         {std::pair{CheckDepth::kFull, c.full}, std::pair{CheckDepth::kQuick, c.quick}}) {
      SCOPED_TRACE(depth == CheckDepth::kFull ? "full" : "quick");
      const TrackVerdict got = Check(c.bytes, depth);
      EXPECT_EQ(got.state, expected.state);
      // A decode error names its frame, which depends on the encoder.
      EXPECT_TRUE(got.cause.starts_with(expected.cause)) << got.cause;
      // Every string starts with the empty one, so the check above would let any cause pass for a
      // good track.
      if (expected.cause.empty()) {
        EXPECT_EQ(got.cause, "");
      }
    }
  }
}

TEST_F(TrackCheckTest, FullCheckDecodesToTheSourcesLengthAndQuickReadsItFromTheHeader) {
  tree_.File("check.mp3", good_);
  // The lengths here must match exactly, without the tolerance: 3000 ms at 44100 Hz are 132300
  // samples at either depth, the same as the FLAC source gives.
  for (const CheckDepth depth : {CheckDepth::kFull, CheckDepth::kQuick}) {
    const Mp3Facts facts = decoder_->Check(tree_.Path("check.mp3"), depth);
    EXPECT_EQ(facts.damage, "");
    ASSERT_TRUE(facts.length);
    // The encoder's tag lets the decoder take its delay and padding off.
    EXPECT_EQ(facts.length->samples, 3000 * 44100 / 1000);
    EXPECT_EQ(facts.length->rate, 44100);
  }
  const std::optional<AudioLength> source = SourceLength(TagSource::kFlac, tree_.Path("a.flac"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->samples, 3000 * 44100 / 1000);
  // A file that cannot be opened is reported as damage, not thrown.
  EXPECT_EQ(decoder_->Check(tree_.Path("missing.mp3"), CheckDepth::kFull).damage, "cannot be read");
}

TEST_F(TrackCheckTest, NewAudioInTheSourceMakesItStaleAndAnMp3WithoutIdentityForeign) {
  // Other audio: another signature, whatever the length.
  MakeFlac("a.flac", "other.wav");
  // good_ still carries the identity of the first a.flac. Its length is wrong for the new source
  // too, yet the verdict is stale and not damaged.
  EXPECT_EQ(Check(good_, CheckDepth::kFull).state, TrackState::kStale);
  EXPECT_EQ(Check(good_, CheckDepth::kQuick).state, TrackState::kStale);
  // Another program's MP3: checked for damage only.
  const std::string raw = testing::ReadFile(tree_.Path("raw.mp3"));
  // raw.mp3 never went through Converted, so it holds no identity. It is twice as long as the
  // present source, which does not count against a foreign file.
  EXPECT_EQ(Check(raw, CheckDepth::kFull).state, TrackState::kForeign);
  // Damage is still told before the missing identity.
  EXPECT_EQ(Check(raw.substr(0, raw.size() / 2), CheckDepth::kFull),
            (TrackVerdict{TrackState::kDamaged, "ends early"}));
}

TEST(SampledBlocksTest, FirstLastAndBetweenWithinTheFile) {
  // An empty file still gives one block, at offset 0.
  EXPECT_EQ(SampledBlocks(0), std::vector<std::uint64_t>{0});
  EXPECT_EQ(SampledBlocks(kSampleBlock), std::vector<std::uint64_t>{0});
  // The results are byte offsets, not block numbers. One byte more than a block needs a second
  // block starting at offset 1, which overlaps the first but ends exactly at the end of the file.
  EXPECT_EQ(SampledBlocks(kSampleBlock + 1), (std::vector<std::uint64_t>{0, 1}));
  for (const std::uint64_t size : {3 * kSampleBlock + 7, 100 * kSampleBlock + 12345}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint64_t> blocks = SampledBlocks(size);
    ASSERT_GE(blocks.size(), 3U);
    EXPECT_EQ(blocks.front(), 0U);
    EXPECT_EQ(blocks.back(), size - kSampleBlock);
    // Strictly rising offsets mean that no block is read twice.
    for (std::size_t k = 1; k < blocks.size(); ++k) EXPECT_LT(blocks[k - 1], blocks[k]);
  }
}

TEST(CheckCopyTest, AFlippedByteInAnySampledBlockOrAnotherSizeIsFound) {
  TempTree tree;
  std::string source;
  for (std::uint32_t k = 0; k < 5 * kSampleBlock + 999; ++k) {
    // A fixed pattern that changes from byte to byte: the product wraps at 32 bits and its top
    // byte is kept, giving 0x00, 0x9E, 0x3C for k = 0, 1, 2. In a file of equal bytes, a block
    // compared at the wrong offset would go unnoticed.
    source += static_cast<char>((k * 2654435761U) >> 24U);
  }
  tree.File("a.mp3", source);
  const auto check = [&](const std::string& copy, bool newer) {
    tree.File("copy.mp3", copy);
    return CheckCopy(tree.Path("a.mp3"), tree.Path("copy.mp3"), newer);
  };
  EXPECT_EQ(check(source, false), (TrackVerdict{TrackState::kGood, ""}));
  for (const std::uint64_t at : SampledBlocks(source.size())) {
    // The first and the last byte of a block show that it is compared over its whole length. In
    // the last block, the second of them is the last byte of the file.
    for (const std::uint64_t within : {std::uint64_t{0}, kSampleBlock - 1}) {
      SCOPED_TRACE(at + within);
      std::string copy = source;
      // Flipping a bit is sure to change the byte, where writing a fixed value might put back the
      // one already there.
      copy[at + within] = static_cast<char>(copy[at + within] ^ 0x01);
      EXPECT_EQ(check(copy, false),
                (TrackVerdict{TrackState::kDamaged, "bytes differ from its source"}));
      // A source changed since it was copied: the copy is out of date.
      EXPECT_EQ(check(copy, true), (TrackVerdict{TrackState::kStale, ""}));
    }
  }
  // The missing byte is told as a difference in size, not as differing bytes.
  EXPECT_EQ(check(source.substr(0, source.size() - 1), false),
            (TrackVerdict{TrackState::kDamaged, "size differs from its source"}));
  EXPECT_EQ(CheckCopy(tree.Path("a.mp3"), tree.Path("missing.mp3"), false),
            (TrackVerdict{TrackState::kDamaged, "cannot be read"}));
}

}  // namespace
}  // namespace korvane
