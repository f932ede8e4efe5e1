// The parallel converter against stand-in tools: at any number of jobs the
// window's command lines with a pipe (or a WAV file of its own) in place of
// Temp.wav, which it never touches; each job copies tags with a copier of
// its own before its held-back rename, a refused rename and a passed-over
// track leave nothing, a tool that cannot start ends the run at its own
// track, and a stop leaves no file that no call took.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/forwarding_file_system.h"
#include "app/parallel_converter.h"
#include "app/pipeline_converter.h"
#include "convert/tool_runner.h"
#include "convert/tools.h"
#include "platform/file_system.h"
#include "platform/stoppable_process.h"
#include "tests/support/recording_display.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::Native;
using testing::ProgramFile;
using testing::StandIn;
using testing::TempTree;
using Argvs = std::vector<std::vector<std::string>>;

// Tag copiers that note each call: its thread, its source, and the name and
// content of the MP3 it is given at that moment. One fails for sources
// ending in `fail_suffix`.
struct CopierLog {
  struct Call {
    const void* copier;
    std::thread::id thread;
    std::string source;
    std::string mp3;
    std::string content;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  std::size_t made = 0;
  std::string fail_suffix;  // empty: none fails

  ParallelConverter::TagCopierFactory Factory() {
    return [this] {
      const std::lock_guard lock(mutex);
      ++made;
      return std::make_unique<Copier>(*this);
    };
  }

 private:
  class Copier final : public TagCopier {
   public:
    explicit Copier(CopierLog& log) : log_(log) {}
    TagOutcome CopyTags(TagSource /*kind*/, const std::string& source, const HeldFile& mp3,
                        const std::optional<SourceIdentity>& /*identity*/) override {
      const std::lock_guard lock(log_.mutex);
      log_.calls.push_back(
          {this, std::this_thread::get_id(), source, mp3.path(), testing::ReadFile(mp3.path())});
      return log_.fail_suffix.empty() || !source.ends_with(log_.fail_suffix)
                 ? TagOutcome::kCopied
                 : TagOutcome::kNotCopied;
    }
    // The stand-ins' files are no FLAC streams and carry no identity.
    std::optional<AudioMd5> AudioSignature(TagSource /*kind*/,
                                           const std::string& /*source*/) override {
      return std::nullopt;
    }
    std::optional<SourceIdentity> StoredIdentity(const std::string& /*mp3*/) override {
      return std::nullopt;
    }

   private:
    CopierLog& log_;
  };
};

// MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz) with `fill` as their
// bodies: what a tag library takes for an MP3's audio.
std::string MpegFrames(char fill) {
  std::string frame = "\xFF\xFB\x90\x64";
  frame.resize(417, fill);
  std::string frames;
  for (int k = 0; k < 8; ++k) frames += frame;
  return frames;
}

// An ID3v2.3 tag that holds nothing but 10 bytes of padding.
std::string EmptyId3Tag() {
  return std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
}

// A copier for updates: sources and MP3s carry the identities it is given
// by name; each CopyTags puts an empty ID3v2 tag before the MP3's audio, as
// a tag writer does, and is noted with its thread.
class UpdateCopier final : public TagCopier {
 public:
  struct Call {
    std::thread::id thread;
    std::string source;
    std::string mp3;
  };
  UpdateCopier(std::map<std::string, AudioMd5> sources, std::map<std::string, AudioMd5> mp3s,
               std::mutex& mutex, std::vector<Call>& calls)
      : sources_(std::move(sources)), mp3s_(std::move(mp3s)), mutex_(mutex), calls_(calls) {}

  TagOutcome CopyTags(TagSource /*kind*/, const std::string& source, const HeldFile& mp3,
                      const std::optional<SourceIdentity>& /*identity*/) override {
    testing::WriteFile(mp3.path(), EmptyId3Tag() + testing::ReadFile(mp3.path()));
    const std::lock_guard lock(mutex_);
    calls_.push_back({std::this_thread::get_id(), source, mp3.path()});
    return TagOutcome::kCopied;
  }
  std::optional<AudioMd5> AudioSignature(TagSource /*kind*/, const std::string& source) override {
    return Find(sources_, source);
  }
  std::optional<SourceIdentity> StoredIdentity(const std::string& mp3) override {
    const std::optional<AudioMd5> md5 = Find(mp3s_, mp3);
    if (!md5) return std::nullopt;
    return *md5;
  }

 private:
  static std::optional<AudioMd5> Find(const std::map<std::string, AudioMd5>& by_name,
                                      const std::string& path) {
    for (const auto& [name, md5] : by_name) {
      if (path.ends_with(Native("/") + name)) return md5;
    }
    return std::nullopt;
  }
  std::map<std::string, AudioMd5> sources_;
  std::map<std::string, AudioMd5> mp3s_;
  std::mutex& mutex_;
  std::vector<Call>& calls_;
};

// A tool of the program folder below `folder`, as this system names it.
std::string ToolFile(const std::string& folder, const std::string& name) {
  return Native(folder + "/") + ProgramFile(name);
}

// Whether the stand-in started as `argv0` stood for the tool `name`.
bool IsTool(const std::string& argv0, const std::string& name) {
  return argv0.ends_with(Native("/") + ProgramFile(name));
}

// The temporary names differ from call to call by their random digits.
Argvs Normalised(Argvs argvs) {
  const std::regex counter(R"(\.korvane-[0-9a-f]{16}\.tmp)");
  for (auto& argv : argvs) {
    for (std::string& a : argv) a = std::regex_replace(a, counter, ".korvane-N.tmp");
  }
  return argvs;
}

class ParallelConverterTest : public ::testing::Test {
 protected:
  ParallelConverterTest() {
    tree_.Folder("Music");
    tree_.Folder("MP3");
    tree_.Folder("Prog");
    for (const auto& [folder, name] :
         {std::pair{"FLAC", "flac"}, {"APE", "mac"}, {"Lame", "lame"}}) {
      StandIn::Install(pf_ + ToolFile(folder, name));
    }
    // The decoding adapter of the kinds beyond the window's (on Windows it
    // is APE\MAC.exe).
    if (!testing::kWindows) StandIn::Install(pf_ + ToolFile("FFmpeg", "decode"));
    stand_in_.Behave("flac", "fresh write=4");
    stand_in_.Behave("oggdec", "fresh write=2");
    // Our Monkey's Audio adapter writes over the file it is given, as the
    // WAV file of a conversion's own is made before the decoder starts.
    stand_in_.Behave("mac", "write=2");
    stand_in_.Behave("decode", "write=2");
    // Reads what a pipe brings it, as the encoder does ("-" as its input).
    stand_in_.Behave("lame", "drain write=-1");
  }

  PlannedConversion Track(TrackKind kind, const std::string& name) {
    const std::string ext(RowOf(kind).extension);
    tree_.File("Music/" + name + ext, "track");
    return {kind, in_ + name + ext, out_ + name + ".mp3", std::nullopt};
  }

  ConversionOutcome Convert(TrackConverter& converter, const PlannedConversion& c) {
    return converter.Convert(c, display_);
  }

  std::vector<std::string> OutputFiles() const { return tree_.List("MP3"); }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string pf_ = Native(tree_.Path("Prog/"));
  std::string in_ = Native(tree_.Path("Music/"));
  std::string out_ = Native(tree_.Path("MP3/"));
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<StoppableProcessRunner> runner_ = CreateStoppableProcessRunner();
  testing::RecordingDisplay display_;
};

TEST_F(ParallelConverterTest, AnyNumberOfJobsPipesWhereTheToolsAllowAndNeverTouchesTempWav) {
  StandIn::Install(pf_ + ToolFile("OGG", "oggdec"));
  // The own WAV file's name, as the decoder and the encoder are given it.
  const std::string own = out_ + ".korvane-N.tmp";
  const std::string own_for_decoder = testing::PerSystem<std::string>("/dev/fd/3", own);
  for (const TrackKindRow& row : TrackKindRows()) {
    if (!row.converted) continue;
    const TrackKind kind = row.kind;
    SCOPED_TRACE(row.extension);
    const PlannedConversion track = Track(kind, "01 Song");
    PipelineConverter window(*fs_, *runner_, pf_, pf_);
    stand_in_.Forget();
    // The stand-in's MP3 holds no audio: the real tag copier refuses it
    // where the source has tags to copy. Each converter says the same.
    const ConversionOutcome outcome = Convert(window, track);
    ASSERT_NE(outcome, ConversionOutcome::kFailed);
    const Argvs window_argvs = Normalised(stand_in_.Argvs());
    ASSERT_EQ(window_argvs.size(), 2U);
    fs_->DeleteFile(track.output_file);

    // The window's command lines with "-" for the WAV file where the decoder
    // writes to the encoder through a pipe, else with a file of its own
    // beside the output. A window's Temp.wav in the same program folder is
    // left alone, at one job as at three.
    Argvs expected = window_argvs;
    const bool piped = DecoderOf(RowOf(kind)).pipes;
    for (auto& argv : expected) {
      const bool decoder = !IsTool(argv[0], "lame");
      std::replace(argv.begin(), argv.end(), pf_ + "Temp.wav",
                   piped ? "-" : (decoder ? own_for_decoder : own));
    }
    std::sort(expected.begin(), expected.end());
    for (const std::size_t jobs : {1U, 3U}) {
      SCOPED_TRACE(jobs);
      tree_.File("Prog/Temp.wav", "a window's");
      ParallelConverter parallel(*fs_, *runner_, pf_, jobs);
      stand_in_.Forget();
      parallel.DiscardLeftovers();
      parallel.Plan({track});
      ASSERT_EQ(Convert(parallel, track), outcome);
      // Both tools of a pipe start at once: either may record first.
      Argvs argvs = Normalised(stand_in_.Argvs());
      std::sort(argvs.begin(), argvs.end());
      EXPECT_EQ(argvs, expected);
      EXPECT_EQ(tree_.Read("MP3/01 Song.mp3"), StandIn::kOutput);
      fs_->DeleteFile(track.output_file);
      EXPECT_EQ(OutputFiles(), std::vector<std::string>());
      EXPECT_EQ(tree_.Read("Prog/Temp.wav"), "a window's");
    }
  }
}

TEST_F(ParallelConverterTest, PipedTrackReachesItsNameOnlyWhenBothToolsEndWell) {
  if (!DecoderOf(RowOf(TrackKind::kFlac)).pipes)
    GTEST_SKIP() << "the FLAC tool of this system writes a WAV file";
  struct Case {
    const char* what;
    const char* flac;
    const char* lame;
    ConversionOutcome outcome;
  };
  const std::string long_pour = "pour=" + std::to_string(4 * 1024 * 1024);
  const Case cases[] = {
      // The encoder's file holds exactly the stream that the decoder wrote.
      {"both end well", long_pour.c_str(), "drink=-1", ConversionOutcome::kConverted},
      {"decoder fails after writing part of the stream", "pour=70000 exit=1", "drink=-1",
       ConversionOutcome::kFailed},
      {"decoder is killed mid-stream", "pour=70000 kill", "drink=-1", ConversionOutcome::kFailed},
      // The decoder's next write breaks: it ends rather than wait for ever.
      {"encoder fails without reading", long_pour.c_str(), "write=-1 exit=2",
       ConversionOutcome::kFailed},
      {"encoder is killed after writing a part", long_pour.c_str(), "write=-1 kill",
       ConversionOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in_.Behave("flac", c.flac);
    stand_in_.Behave("lame", c.lame);
    CopierLog copiers;
    const PlannedConversion track = Track(TrackKind::kFlac, "a");
    const auto start = std::chrono::steady_clock::now();
    {
      ParallelConverter converter(*fs_, *runner_, pf_, 2, copiers.Factory());
      converter.Plan({track});
      EXPECT_EQ(Convert(converter, track), c.outcome);
      if (c.outcome == ConversionOutcome::kConverted) {
        EXPECT_EQ(tree_.Read("MP3/a.mp3"), StandIn::Poured(4 * 1024 * 1024));
        fs_->DeleteFile(track.output_file);
      }
      // Nothing is left at once, not only when the converter ends.
      EXPECT_EQ(OutputFiles(), std::vector<std::string>());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(copiers.calls.size(), c.outcome == ConversionOutcome::kConverted ? 1U : 0U);
  }
}

TEST_F(ParallelConverterTest, EachJobCopiesTagsWithItsOwnCopierBeforeItsFileTakesItsName) {
  CopierLog copiers;
  copiers.fail_suffix = "c.flac";
  std::vector<PlannedConversion> plan;
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    plan.push_back(Track(TrackKind::kFlac, name));
  {
    ParallelConverter converter(*fs_, *runner_, pf_, 4, copiers.Factory());
    converter.Plan(plan);
    for (const PlannedConversion& track : plan) {
      SCOPED_TRACE(track.input_file);
      EXPECT_EQ(Convert(converter, track), track.input_file.ends_with("c.flac")
                                               ? ConversionOutcome::kConvertedWithoutTags
                                               : ConversionOutcome::kConverted);
      EXPECT_EQ(tree_.Read("MP3/" + track.output_file.substr(out_.size())), StandIn::kOutput);
    }
  }
  EXPECT_EQ(copiers.made, 5U) << "one for each of 4 workers, one for the calling thread";
  ASSERT_EQ(copiers.calls.size(), plan.size());
  std::vector<std::string> sources;
  for (const CopierLog::Call& call : copiers.calls) {
    sources.push_back(call.source);
    // The encoder's whole file, still under its temporary name.
    EXPECT_EQ(call.mp3.rfind(out_ + ".korvane-", 0), 0U) << call.mp3;
    EXPECT_EQ(call.content, StandIn::kOutput);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    // A copier is never used from two threads.
    for (const CopierLog::Call& other : copiers.calls) {
      if (other.copier == call.copier) {
        EXPECT_EQ(other.thread, call.thread);
      }
    }
  }
  std::sort(sources.begin(), sources.end());
  std::vector<std::string> planned;
  for (const PlannedConversion& track : plan) planned.push_back(track.input_file);
  EXPECT_EQ(sources, planned);
}

// The native file services, with the rename to a chosen name refused as a
// file system would refuse it; safe from any thread, as the native ones are.
class RefusedRename final : public ForwardingFileSystem {
 public:
  RefusedRename(FileSystem& inner, std::string suffix, FileOutcome outcome)
      : ForwardingFileSystem(inner), suffix_(std::move(suffix)), outcome_(outcome) {}
  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override {
    if (to.ends_with(suffix_)) return outcome_;
    return ForwardingFileSystem::ReplaceFile(from, to);
  }

 private:
  std::string suffix_;
  FileOutcome outcome_;
};

TEST_F(ParallelConverterTest, HeldBackRenameThatFailsLeavesNothingAndSaysWhy) {
  struct Case {
    FileOutcome renamed;
    ConversionOutcome outcome;
  };
  for (const Case c : {Case{FileOutcome::kNameRefused, ConversionOutcome::kNameRefused},
                       Case{FileOutcome::kDiskFull, ConversionOutcome::kDiskFull},
                       Case{FileOutcome::kFailed, ConversionOutcome::kFailed}}) {
    SCOPED_TRACE(static_cast<int>(c.renamed));
    RefusedRename fs(*fs_, Native("/b.mp3"), c.renamed);
    CopierLog copiers;
    const std::vector<PlannedConversion> plan = {Track(TrackKind::kFlac, "a"),
                                                 Track(TrackKind::kFlac, "b")};
    ParallelConverter converter(fs, *runner_, pf_, 2, copiers.Factory());
    converter.Plan(plan);
    EXPECT_EQ(Convert(converter, plan[0]), ConversionOutcome::kConverted);
    EXPECT_EQ(Convert(converter, plan[1]), c.outcome);
    // Its finished file is gone at once, not only when the converter ends.
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"MP3/a.mp3"});
    fs_->DeleteFile(plan[0].output_file);
  }
}

TEST_F(ParallelConverterTest, PlannedTracksTheCallsPassOverNeverReachTheirNames) {
  // a is being decoded when the run asks for c, b has not started: a's
  // files go once it ends, b is never started, c is converted.
  stand_in_.Behave("flac", "sleep=300 fresh write=4");
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kFlac, "a"), Track(TrackKind::kFlac, "b"), Track(TrackKind::kFlac, "c")};
  CopierLog copiers;
  std::atomic<std::size_t> ended{0};
  ParallelConverter converter(*fs_, *runner_, pf_, 1, copiers.Factory());
  converter.OnProgress([&ended](std::size_t done, std::size_t /*planned*/) { ended = done; });
  converter.Plan(plan);
  while (stand_in_.Argvs().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Convert(converter, plan[2]), ConversionOutcome::kConverted);
  while (ended < plan.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Before any shutdown: the worker removed what it made for a.
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"MP3/c.mp3"});
  EXPECT_FALSE(tree_.Exists("Prog/Temp.wav"));
  std::vector<std::string> decoded;
  for (const auto& argv : stand_in_.Argvs()) {
    if (IsTool(argv[0], "flac")) decoded.push_back(argv.at(2));
  }
  EXPECT_EQ(decoded, (std::vector<std::string>{plan[0].input_file, plan[2].input_file}));
}

TEST_F(ParallelConverterTest, ToolThatCannotStartEndsTheRunAtItsTrackAndNothingAfterItStays) {
  // No Ogg Vorbis decoder in the program folder.
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kFlac, "a"), Track(TrackKind::kOgg, "b"), Track(TrackKind::kFlac, "c"),
      Track(TrackKind::kFlac, "d")};
  std::string command;
  {
    ParallelConverter converter(*fs_, *runner_, pf_, 4);
    converter.Plan(plan);
    EXPECT_EQ(Convert(converter, plan[0]), ConversionOutcome::kConvertedWithoutTags);
    try {
      Convert(converter, plan[1]);
      ADD_FAILURE() << "no error";
    } catch (const ToolStartError& e) {
      command = e.command();
    }
  }
  EXPECT_EQ(command.rfind("\"" + pf_ + ToolFile("OGG", "oggdec") + "\"", 0), 0U) << command;
  // What the tracks after it made is gone with the converter.
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"MP3/a.mp3"});
}

TEST_F(ParallelConverterTest, PipedEncoderThatCannotStartStopsItsDecoderAndLeavesNothing) {
  if (!DecoderOf(RowOf(TrackKind::kFlac)).pipes)
    GTEST_SKIP() << "the FLAC tool of this system writes a WAV file";
  fs_->DeleteFile(pf_ + ToolFile("Lame", "lame"));
  stand_in_.Behave("flac", "sleep=20000 pour=10");  // stopped, or the test takes 20 s
  const PlannedConversion track = Track(TrackKind::kFlac, "a");
  const auto start = std::chrono::steady_clock::now();
  std::string command;
  {
    ParallelConverter converter(*fs_, *runner_, pf_, 2);
    converter.Plan({track});
    try {
      Convert(converter, track);
      ADD_FAILURE() << "no error";
    } catch (const ToolStartError& e) {
      command = e.command();
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Normalised({{command}}),
            Argvs{{"\"" + pf_ + ToolFile("Lame", "lame") + "\" -m j -p -q 0 -V 0 --vbr-new - \"" +
                   testing::PerSystem<std::string>("/dev/fd/3", out_ + ".korvane-N.tmp") + "\""}});
  EXPECT_EQ(OutputFiles(), std::vector<std::string>());
}

TEST_F(ParallelConverterTest, TrackAskedForPastOneWhoseToolCannotStartIsConvertedInTheCall) {
  // A run that passes over the failed track (as it does for one it does not
  // transfer after all) and asks for the next one gets it, with no wait
  // without end for a worker that will never start it.
  const std::vector<PlannedConversion> plan = {Track(TrackKind::kOgg, "b"),
                                               Track(TrackKind::kFlac, "c")};
  ParallelConverter converter(*fs_, *runner_, pf_, 1);
  converter.Plan(plan);
  EXPECT_EQ(Convert(converter, plan[1]), ConversionOutcome::kConvertedWithoutTags);
  EXPECT_EQ(tree_.Read("MP3/c.mp3"), StandIn::kOutput);
}

// A re-tagged track's update takes no tool: a worker rewrites the tags of
// a copy of the old MP3 while the others convert, and the copy takes the
// MP3's name only when the run takes the update; a stop before leaves the
// old MP3 and nothing else. A track whose audio changed, or whose MP3 keeps
// no identity, is converted again.
TEST_F(ParallelConverterTest, TagOnlyUpdatesTakeNoToolAndRunBesideTheConversions) {
  const AudioMd5 same{1};
  const AudioMd5 other{2};
  std::mutex mutex;
  std::vector<UpdateCopier::Call> calls;
  const auto copiers = [&] {
    return std::make_unique<UpdateCopier>(
        std::map<std::string, AudioMd5>{{"a.flac", same}, {"c.flac", other}},
        std::map<std::string, AudioMd5>{{"a.mp3", same}, {"c.mp3", same}}, mutex, calls);
  };
  const auto update = [&](TrackKind kind, const std::string& name) {
    PlannedConversion c = Track(kind, name);
    tree_.File("MP3/" + name + ".mp3", MpegFrames('o'));
    c.update = fs_->Stat(c.input_file);
    return c;
  };
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kFlac, "b"), update(TrackKind::kFlac, "a"), update(TrackKind::kFlac, "c"),
      update(TrackKind::kOgg, "d")};
  StandIn::Install(pf_ + ToolFile("OGG", "oggdec"));
  const auto started_for = [&](const std::string& name) {
    std::size_t n = 0;
    for (const auto& argv : stand_in_.Argvs()) {
      for (const std::string& arg : argv) n += arg.find(Native("/") + name) != std::string::npos;
    }
    return n;
  };

  {
    // b's decoder sleeps; a's update is done meanwhile, on a worker, and
    // held back until the stop.
    stand_in_.Behave("flac", "sleep=20000 fresh write=4");
    ParallelConverter converter(*fs_, *runner_, pf_, 2, copiers);
    converter.Plan({plan[0], plan[1]});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && started_for("b.flac") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (std::chrono::steady_clock::now() < deadline) {
      const std::lock_guard lock(mutex);
      if (!calls.empty()) break;
    }
    {
      const std::lock_guard lock(mutex);
      ASSERT_EQ(calls.size(), 1U);
      EXPECT_EQ(calls[0].source, plan[1].input_file);
      EXPECT_EQ(calls[0].mp3.rfind(out_ + ".korvane-", 0), 0U) << calls[0].mp3;
      EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(tree_.Read("MP3/a.mp3"), MpegFrames('o'));
    EXPECT_EQ(started_for("a.flac"), 0U);
    EXPECT_EQ(started_for("b.flac"), 1U) << "b's decoder is still on";
    converter.Stop();
    runner_->StopAll();
    converter.Shutdown();
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"MP3/a.mp3", "MP3/c.mp3", "MP3/d.mp3"}));
    EXPECT_EQ(tree_.Read("MP3/a.mp3"), MpegFrames('o'));
  }

  stand_in_.Behave("flac", "fresh write=4");
  stand_in_.Forget();
  calls.clear();
  const std::unique_ptr<StoppableProcessRunner> runner = CreateStoppableProcessRunner();
  ParallelConverter converter(*fs_, *runner, pf_, 3, copiers);
  converter.Plan(plan);
  const ConversionOutcome expected[] = {
      ConversionOutcome::kConverted, ConversionOutcome::kTagsUpdated, ConversionOutcome::kConverted,
      ConversionOutcome::kConverted};
  for (std::size_t k = 0; k < plan.size(); ++k) {
    SCOPED_TRACE(plan[k].input_file);
    EXPECT_EQ(Convert(converter, plan[k]), expected[k]);
  }
  // Every MP3 has its tags; only a's has its old audio.
  const std::string tag = EmptyId3Tag();
  EXPECT_EQ(tree_.Read("MP3/a.mp3"), tag + MpegFrames('o'));
  for (const char* name : {"b", "c", "d"}) {
    EXPECT_EQ(tree_.Read(std::string("MP3/") + name + ".mp3"), tag + StandIn::kOutput) << name;
  }
  EXPECT_EQ(started_for("a.flac"), 0U);
  EXPECT_EQ(started_for("c.flac"), 1U);
  EXPECT_EQ(started_for("d.ogg"), 1U);
  EXPECT_EQ(OutputFiles(),
            (std::vector<std::string>{"MP3/a.mp3", "MP3/b.mp3", "MP3/c.mp3", "MP3/d.mp3"}));
}

// An update by content (the output keeps no times) of a source whose
// identity is its MP3's leaves the MP3 as it is, tags and all, with no tool;
// one whose identity changed is converted again.
TEST_F(ParallelConverterTest, UpdatesByContentLeaveTheMp3OfAnUnchangedSourceAlone) {
  const AudioMd5 same{1};
  std::mutex mutex;
  std::vector<UpdateCopier::Call> calls;
  const auto copiers = [&] {
    return std::make_unique<UpdateCopier>(
        std::map<std::string, AudioMd5>{{"a.flac", same}, {"c.flac", AudioMd5{2}}},
        std::map<std::string, AudioMd5>{{"a.mp3", same}, {"c.mp3", same}}, mutex, calls);
  };
  const auto update = [&](const std::string& name) {
    PlannedConversion c = Track(TrackKind::kFlac, name);
    tree_.File("MP3/" + name + ".mp3", MpegFrames('o'));
    c.update = fs_->Stat(c.input_file);
    c.by_content = true;
    return c;
  };
  const std::vector<PlannedConversion> plan = {update("a"), update("c")};
  stand_in_.Behave("flac", "fresh write=4");
  const std::unique_ptr<StoppableProcessRunner> runner = CreateStoppableProcessRunner();
  ParallelConverter converter(*fs_, *runner, pf_, 2, copiers);
  converter.Plan(plan);
  EXPECT_EQ(Convert(converter, plan[0]), ConversionOutcome::kUnchanged);
  EXPECT_EQ(Convert(converter, plan[1]), ConversionOutcome::kConverted);
  EXPECT_EQ(tree_.Read("MP3/a.mp3"), MpegFrames('o')) << "not even its tags rewritten";
  EXPECT_EQ(tree_.Read("MP3/c.mp3"), EmptyId3Tag() + StandIn::kOutput);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"MP3/a.mp3", "MP3/c.mp3"}));
}

TEST_F(ParallelConverterTest, StopEndsTheWaitStopsTheToolsAndRemovesWhatNoCallTook) {
  StandIn::Install(pf_ + ToolFile("OGG", "oggdec"));
  stand_in_.Behave("oggdec", "sleep=20000 fresh write=2");
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kOgg, "a"), Track(TrackKind::kFlac, "b"), Track(TrackKind::kFlac, "c")};
  const auto start = std::chrono::steady_clock::now();
  ParallelConverter converter(*fs_, *runner_, pf_, 3);
  converter.Plan(plan);
  // b and c are converted while a's decoder sleeps; then the user stops.
  std::thread user([&] {
    std::size_t encoders = 0;
    while (encoders < 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      encoders = 0;
      for (const auto& argv : stand_in_.Argvs()) encoders += IsTool(argv[0], "lame") ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    converter.Stop();
    runner_->StopAll();
  });
  EXPECT_THROW(Convert(converter, plan[0]), RunInterrupted);
  user.join();
  converter.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(OutputFiles(), std::vector<std::string>());
  EXPECT_THROW(Convert(converter, plan[1]), RunInterrupted);
}

}  // namespace
}  // namespace korvane
