// The verification of a whole mirror: which output track stands for which
// input track, and the checks spread over worker threads, with a decoder
// that gives each file the facts its name asks for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mirror_verify.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

// Damaged when the file's name begins with "bad", else whole; notes each
// file it checks, in one list for all its copies.
class NamedFactsDecoder final : public Mp3Decoder {
 public:
  // Keeps references, not copies, so the mutex and the list must outlive each decoder built on
  // them.
  NamedFactsDecoder(std::mutex& mutex, std::multiset<std::string>& checked)
      : mutex_(mutex), checked_(checked) {}
  // The depth is ignored, so kFull and kQuick get the same facts from this decoder.
  Mp3Facts Check(const std::string& path, CheckDepth /*depth*/) override {
    {
      // The lock covers just the insert into the shared list; the rest reads nothing but the
      // argument, so workers need not wait for each other there.
      const std::lock_guard lock(mutex_);
      checked_.insert(path);
    }
    // The folders are cut off first, so that just the file's own name decides: "Out/bad1.mp3" is
    // tested as "bad1.mp3". Without a separator npos + 1 wraps to 0 and the whole path is tested.
    if (path.substr(path.find_last_of(PathSeparator()) + 1).starts_with("bad")) {
      return {"ends early", std::nullopt};
    }
    return {"", AudioLength{1000, 44100}};
  }

 private:
  std::mutex& mutex_;
  std::multiset<std::string>& checked_;
};

// Holds an input and an output tree on disk and, apart from them, the entry list that MirrorTracks
// is given. A test has to fill both: a file made in the tree is not in the list until Entry adds
// it.
class MirrorVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Folder("In/Sub");
    tree_.Folder("Out/Sub");
    // Both roots end in the separator, because the tests build full paths as root + entry with
    // nothing between.
    in_ = tree_.Path("In") + PathSeparator();
    out_ = tree_.Path("Out") + PathSeparator();
  }
  void Entry(const std::string& rel, bool folder = false) {
    input_.Add(rel, folder ? EntryKind::kFolder : EntryKind::kFile, folder);
  }
  // Entries are spelled with the system's separator, unlike the "/" paths given to tree_.File.
  static std::string Sub(const std::string& name) {
    return std::string("Sub") + PathSeparator() + name;
  }

  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  EntryList input_;
  std::string in_;
  std::string out_;
};

// Seven files give four tracks: besides c.ogg and the second d, notes.txt drops out although its
// output exists, as it is no audio track.
TEST_F(MirrorVerifyTest, EachTrackIsPairedWithTheOutputItsTransferWrites) {
  for (const char* name : {"a.flac", "b.mp3", "c.ogg", "notes.txt", "d.flac", "d.mp3"}) {
    tree_.File(std::string("In/") + name, name);
  }
  tree_.File("In/Sub/e.ape", "e");
  for (const char* rel :
       {"Out/a.mp3", "Out/b.mp3", "Out/notes.txt", "Out/d.mp3", "Out/Sub/e.mp3"}) {
    tree_.File(rel, "out");
  }
  // c.ogg has no output yet; d.flac and d.mp3 share one.
  for (const char* name : {"a.flac", "b.mp3", "c.ogg", "d.flac", "d.mp3", "notes.txt"}) Entry(name);
  Entry("Sub", true);
  Entry(Sub("e.ape"));
  const std::vector<MirrorTrack> tracks =
      MirrorTracks(*fs_, in_, out_, input_, false, ExtraFiles{});
  // Fatal on a mismatch, since the loop below indexes tracks by the expected count.
  ASSERT_EQ(tracks.size(), 4U);
  struct Expected {
    std::string entry;
    std::string output;
    std::optional<TagSource> converted;
  };
  const std::vector<Expected> expected = {{"a.flac", "a.mp3", TagSource::kFlac},
                                          {"b.mp3", "b.mp3", std::nullopt},
                                          {"d.flac", "d.mp3", TagSource::kFlac},
                                          {Sub("e.ape"), Sub("e.mp3"), TagSource::kApe}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].entry);
    EXPECT_EQ(tracks[k].entry, expected[k].entry);
    EXPECT_EQ(tracks[k].source, in_ + expected[k].entry);
    EXPECT_EQ(tracks[k].output, out_ + expected[k].output);
    EXPECT_EQ(tracks[k].converted, expected[k].converted);
    // The 3 bytes of "out"; no source here has that size, so a size taken from the source would
    // show.
    EXPECT_EQ(tracks[k].output_file.size, 3U);
  }
}

TEST_F(MirrorVerifyTest, FatNamesFindTheOutputUnderItsMappedName) {
  tree_.File("In/Live: 1999.flac", "x");
  tree_.File("Out/Live_ 1999.mp3", "x");
  Entry("Live: 1999.flac");
  const std::vector<MirrorTrack> fat = MirrorTracks(*fs_, in_, out_, input_, true, ExtraFiles{});
  ASSERT_EQ(fat.size(), 1U);
  EXPECT_EQ(fat[0].output, out_ + "Live_ 1999.mp3");
  // Without the mapping its output would be another file, which is not there.
  EXPECT_TRUE(MirrorTracks(*fs_, in_, out_, input_, false, ExtraFiles{}).empty());
}

// Twelve converted tracks and one plain copy are verified by one job and then by four, with the
// same results expected of both.
TEST_F(MirrorVerifyTest, EveryTrackIsCheckedOnceAtAnyJobsAndItsFindingsKeepTheirOrder) {
  std::vector<std::string> names;
  for (int k = 0; k < 12; ++k) {
    // Makes 1, 5 and 9 bad and the other nine good.
    const std::string stem = (k % 4 == 1 ? "bad" : "good") + std::to_string(k);
    tree_.File("In/" + stem + ".flac", "source");
    // Sizes run from 100 to 111 bytes; with the 14 of copy.mp3 the outputs come to 1280.
    tree_.File("Out/" + stem + ".mp3", std::string(100 + k, 'm'));
    names.push_back(stem + ".flac");
  }
  tree_.File("In/copy.mp3", "the same bytes");
  // Same length as its source and different in the last letter, so comparing sizes would not find
  // it.
  tree_.File("Out/copy.mp3", "the same bytez");
  names.emplace_back("copy.mp3");
  for (const std::string& name : names) Entry(name);
  const std::vector<MirrorTrack> tracks =
      MirrorTracks(*fs_, in_, out_, input_, false, ExtraFiles{});
  ASSERT_EQ(tracks.size(), names.size());
  std::uint64_t bytes = 0;
  for (const MirrorTrack& t : tracks) bytes += t.output_file.size;

  for (const std::size_t jobs : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(jobs);
    // Fresh for each round, or the files checked by one job would be counted again with four.
    std::mutex mutex;
    std::multiset<std::string> checked;
    const VerifyTools tools{
        .make_decoder = [&] { return std::make_unique<NamedFactsDecoder>(mutex, checked); }};
    std::vector<std::size_t> dones;
    std::uint64_t last_bytes = 0;
    const std::atomic<bool> stop{false};
    // The progress function changes dones and last_bytes without a lock, so it relies on its calls
    // coming one at a time.
    const VerifyResult result = VerifyMirror(
        tracks, jobs, CheckDepth::kFull, tools,
        [&](std::size_t done, std::size_t total, std::uint64_t read) {
          EXPECT_EQ(total, tracks.size());
          dones.push_back(done);
          last_bytes = read;
        },
        stop);
    std::multiset<std::string> converted;
    for (const MirrorTrack& t : tracks) {
      if (t.converted) converted.insert(t.output);
    }
    // A multiset keeps repeats, so a track checked twice fails here as one left out does. copy.mp3
    // is not among them: it has no conversion, and its bytes are compared instead.
    EXPECT_EQ(checked, converted);
    ASSERT_EQ(dones.size(), tracks.size());
    for (std::size_t k = 0; k < dones.size(); ++k) EXPECT_EQ(dones[k], k + 1);
    EXPECT_EQ(last_bytes, bytes);
    // Whole but keeping no identity: foreign.
    EXPECT_EQ(result.Count(TrackState::kForeign), 9U);
    // The three bad files and copy.mp3; with the nine foreign ones that accounts for all 13
    // tracks.
    EXPECT_EQ(result.Count(TrackState::kDamaged), 4U);
    ASSERT_EQ(result.findings.size(), 4U);
    for (std::size_t k = 0; k < 3; ++k) {
      // bad1, bad5, bad9: the order of the entries, whichever worker finishes first.
      EXPECT_EQ(result.findings[k].track.entry, "bad" + std::to_string(4 * k + 1) + ".flac");
      EXPECT_EQ(result.findings[k].verdict, (TrackVerdict{TrackState::kDamaged, "ends early"}));
    }
    EXPECT_EQ(result.findings[3].track.entry, "copy.mp3");
    EXPECT_EQ(result.findings[3].verdict.cause, "bytes differ from its source");
  }
}

TEST_F(MirrorVerifyTest, StopLeavesTheTracksNotBegunUnchecked) {
  tree_.File("In/a.flac", "x");
  tree_.File("Out/a.mp3", "x");
  Entry("a.flac");
  std::mutex mutex;
  std::multiset<std::string> checked;
  const VerifyTools tools{
      .make_decoder = [&] { return std::make_unique<NamedFactsDecoder>(mutex, checked); }};
  // Set before the call, so the result does not hang on how fast the workers start.
  const std::atomic<bool> stop{true};
  const VerifyResult result =
      VerifyMirror(MirrorTracks(*fs_, in_, out_, input_, false, ExtraFiles{}), 2,
                   CheckDepth::kQuick, tools, {}, stop);
  EXPECT_TRUE(checked.empty());
  // A track not begun is counted under none of the four states, not even as damaged.
  EXPECT_EQ(result.counts, (std::array<std::size_t, 4>{}));
}

}  // namespace
}  // namespace korvane
