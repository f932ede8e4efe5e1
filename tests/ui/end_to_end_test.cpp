// A whole synchronisation with the real decoders and encoder: the program's
// converter, the native file and process services, a recording window and
// shell. Skipped when one of the tools is not installed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/pipeline_converter.h"
#include "convert/mirror_update.h"
#include "convert/source_identity.h"
#include "convert/tags.h"
#include "convert/tool_runner.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/recording_display.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"
#include "tests/ui/stub_services.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::RecordingDisplay;
using testing::RecordingShell;
using testing::TempTree;

// The file's lines, each of which must end in CR LF.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

const std::vector<std::string> kQuietRunLog = {
    "1/5: Analyzing folders structure...",
    "",
    "2/5: Removing folders from destination...",
    "",
    "3/5: Creating output directory tree...",
    "",
    "4/5: Deleting output files...",
    "",
    "5/5: Adding new files...",
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"flac", "oggenc", "oggdec", "lame", "ffmpeg"}) {
      const std::optional<std::string> path = FindProgramOnPath(name);
      if (!path) GTEST_SKIP() << name << " is not installed";
      tools_[name] = *path;
    }
  }

  // Runs a real tool; true when it ended with status 0.
  bool Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), tools_.at(name));
    return runner_->RunAndWait(PlainArguments(args)) == 0;
  }

  // Every file below the output root with its content.
  std::map<std::string, std::string> OutputFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& rel : tree_.List("MP3 mirror")) {
      files[rel] = rel.back() == '/' ? "<folder>" : tree_.Read(rel);
    }
    return files;
  }

  // The program folder "prog/" with the named tools linked where a build
  // puts them.
  std::string ProgramFolder(std::initializer_list<const char*> names) {
    static const std::map<std::string, std::string> kPlaces = {
        {"flac", "prog/FLAC/flac"}, {"oggdec", "prog/OGG/oggdec"}, {"lame", "prog/Lame/lame"}};
    for (const char* name : names) tree_.Link(kPlaces.at(name), tools_.at(name));
    return tree_.Path("prog/");
  }

  TempTree tree_;
  std::map<std::string, std::string> tools_;
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

TEST_F(EndToEndTest, ConvertsAndCopiesEveryTrackThenHasNothingLeftToDo) {
  // The program folder, its tools linked as a build links them.
  const std::string pf = tree_.Path("Program Files/Korvane/");
  tree_.Link("Program Files/Korvane/FLAC/flac", tools_.at("flac"));
  tree_.Link("Program Files/Korvane/OGG/oggdec", tools_.at("oggdec"));
  tree_.Link("Program Files/Korvane/Lame/lame", tools_.at("lame"));
  tree_.Link("Program Files/Korvane/APE/mac", KORVANE_DECODE_ADAPTER_PATH);

  const std::string in = tree_.Path("Music lib/");
  const std::string out = tree_.Path("MP3 mirror/");
  const std::string wav = tree_.Path("tone.wav");
  tree_.File("tone.wav", testing::WavBytes(300));
  tree_.Folder("Music lib/Artist/Album");
  tree_.Folder("Music lib/Vol. 2");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "01.flac", wav}));
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Artist/Album/01 Song.flac", wav}));
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Vol. 2/Track.flac", wav}));
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-o", in + "Artist/Album/02 \"Quoted\" Song.ogg", wav}));
  ASSERT_TRUE(Tool("lame", {"--quiet", wav, in + "Artist/Song.mp3"}));
  tree_.File("Music lib/Artist/Other.wma", tree_.Read("Music lib/Artist/Song.mp3"));
  // Nothing installed writes Monkey's Audio; the adapter's ffmpeg goes by the
  // content, so WAV data under an .ape name takes the whole APE road.
  tree_.File("Music lib/Live.At.Home.ape", testing::WavBytes(300));
  tree_.File("Music lib/cover.jpg", "not a track");
  // Output that no input stands for.
  tree_.File("MP3 mirror/stale.mp3", "old");
  tree_.File("MP3 mirror/Gone/old.mp3", "old");

  // Input entry -> its file in the output tree; "" for no transfer.
  const std::map<std::string, std::string> transfers = {
      {"01.flac", "01.mp3"},
      {"Artist/Album/01 Song.flac", "Artist/Album/01 Song.mp3"},
      {"Vol. 2/Track.flac", "Vol. 2/Track.mp3"},
      {"Artist/Album/02 \"Quoted\" Song.ogg", "Artist/Album/02 \"Quoted\" Song.mp3"},
      {"Artist/Song.mp3", "Artist/Song.mp3"},
      {"Artist/Other.wma", "Artist/Other.wma"},
      {"Live.At.Home.ape", "Live.At.Home.mp3"},
      {"cover.jpg", ""},
  };

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);

  // The log, line by line, in the order in which the scan met the items.
  std::vector<std::string> expected = {
      "1/5: Analyzing folders structure...",
      "",
      "2/5: Removing folders from destination...",
      "Removing: Gone",
      "",
      "3/5: Creating output directory tree...",
  };
  const EntryList& entries = sync.InputStrings();
  std::vector<std::string> transfer_lines;
  std::size_t files = 0;
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    const std::string entry(entries[i]);
    if (entries.IsFolder(i)) {
      expected.push_back("Creating: " + entry.substr(0, entry.size() - kFolderMarker.size()));
      continue;
    }
    ++files;
    const std::string& target = transfers.at(entry);
    if (target.empty()) continue;
    std::string line = "Transfering: " + in;
    line += entry;
    line += " to ";
    line += out;
    line += target;
    transfer_lines.push_back(line);
  }
  ASSERT_EQ(files, transfers.size());
  for (const char* line : {"", "4/5: Deleting output files..."}) expected.emplace_back(line);
  expected.push_back("Deleting: " + out + "stale.mp3");
  for (const char* line : {"", "5/5: Adding new files..."}) expected.emplace_back(line);
  expected.insert(expected.end(), transfer_lines.begin(), transfer_lines.end());
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), expected);
  // Set-up and stage 2: 6 lines, 3 folders created, stage 4: 5 lines, 7 transfers.
  EXPECT_EQ(expected.size(), 6u + 3u + 5u + 7u);

  EXPECT_TRUE(display.messages.empty()) << display.messages.front();
  EXPECT_EQ(shell.opened, std::vector<std::string>{pf + "logfile.txt"});
  EXPECT_FALSE(tree_.Exists("Program Files/Korvane/Temp.wav"));

  const std::vector<std::string> listing = {
      "MP3 mirror/01.mp3",
      "MP3 mirror/Artist/",
      "MP3 mirror/Artist/Album/",
      "MP3 mirror/Artist/Album/01 Song.mp3",
      "MP3 mirror/Artist/Album/02 \"Quoted\" Song.mp3",
      "MP3 mirror/Artist/Other.wma",
      "MP3 mirror/Artist/Song.mp3",
      "MP3 mirror/Live.At.Home.mp3",
      "MP3 mirror/Vol. 2/",
      "MP3 mirror/Vol. 2/Track.mp3",
  };
  EXPECT_EQ(tree_.List("MP3 mirror"), listing);
  EXPECT_EQ(tree_.Read("MP3 mirror/Artist/Other.wma"), tree_.Read("Music lib/Artist/Other.wma"));
  for (const char* mp3 :
       {"01.mp3", "Artist/Album/01 Song.mp3", "Artist/Album/02 \"Quoted\" Song.mp3",
        "Vol. 2/Track.mp3", "Live.At.Home.mp3", "Artist/Song.mp3"}) {
    SCOPED_TRACE(mp3);
    const std::string check = tree_.Path("check.wav");
    std::filesystem::remove(check);
    EXPECT_TRUE(Tool("lame", {"--quiet", "--decode", out + mp3, check}));
    EXPECT_GT(ReadFile(check).size(), 44u * 100);  // far more than a WAV header
  }

  // The second run finds every counterpart: nothing to transfer or delete.
  const std::map<std::string, std::string> before = OutputFiles();
  RecordingDisplay display2;
  RecordingShell shell2;
  Synchronizer again(RunServices{*fs_, display2, converter, shell2, pf});
  ASSERT_EQ(again.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), kQuietRunLog);
  EXPECT_EQ(OutputFiles(), before);
  EXPECT_TRUE(display2.messages.empty());
}

TEST_F(EndToEndTest, MissingEncoderEndsTheRunWithItsCommandLineAndTheNextRunDeletesTempWav) {
  const std::string pf = ProgramFolder({"flac"});  // no Lame/lame
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.File("tone.wav", testing::WavBytes(100));
  tree_.Folder("in");
  tree_.Folder("out");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "a.flac", tree_.Path("tone.wav")}));

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  // The encoder was to write the file made for it beside the MP3, handed
  // to it open.
  const std::string impossible_line = "Impossible: \"\"" + pf +
                                      "Lame/lame\" -m j -p -q 0 -V 0 --vbr-new \"" + pf +
                                      "Temp.wav\" \"/dev/fd/3\"\"";
  std::string impossible;
  try {
    sync.Run(in, out);
    FAIL() << "the run should end with the tool-start error";
  } catch (const ToolStartError& e) {
    impossible = e.what();
  }
  EXPECT_EQ(impossible, impossible_line);
  const std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), impossible);
  EXPECT_EQ(log[log.size() - 2], "5/5: Adding new files...") << "no transfer line";
  EXPECT_TRUE(tree_.Exists("prog/Temp.wav"));
  EXPECT_FALSE(tree_.Exists("out/a.mp3"));
  EXPECT_TRUE(display.confirmations.empty());

  // The next run has nothing to convert; the Temp.wav left behind goes all
  // the same, without a word.
  std::filesystem::remove(in + "a.flac");
  RecordingDisplay display2;
  Synchronizer again(RunServices{*fs_, display2, converter, shell, pf});
  ASSERT_EQ(again.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_FALSE(tree_.Exists("prog/Temp.wav"));
  EXPECT_TRUE(display2.messages.empty());
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), kQuietRunLog);
}

// An album that is MP3 already, linked into the mirror to save space: the
// run keeps the link and must neither delete nor write anything behind it,
// in the collection itself.
TEST_F(EndToEndTest, OutputLinkToAnInputAlbumLeavesTheCollectionUntouched) {
  const std::string pf = ProgramFolder({"flac", "lame"});
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  const std::string wav = tree_.Path("tone.wav");
  tree_.File("tone.wav", testing::WavBytes(100));
  tree_.Folder("in/Artist/Album");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Artist/Album/01.flac", wav}));
  ASSERT_TRUE(Tool("lame", {"--quiet", wav, in + "Artist/Album/02.mp3"}));
  tree_.File("in/Artist/Album/cover.jpg", "jpeg");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Single.flac", wav}));
  tree_.Link("out/Artist/Album", in + "Artist/Album");
  // Each item of the collection with its size and a hash of its bytes.
  const auto fingerprints = [&] {
    std::map<std::string, std::string> items;
    for (const std::string& rel : tree_.List("in")) {
      const std::string bytes = tree_.Read(rel);
      items[rel] =
          std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return items;
  };
  const std::map<std::string, std::string> collection = fingerprints();

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  display.confirm_answers = {false};
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);

  EXPECT_EQ(fingerprints(), collection);
  const std::string skipped =
      "Failed to create: " + out + "Artist/Album (a link of that name is in the way)";
  EXPECT_EQ(display.messages, std::vector<std::string>{skipped});
  EXPECT_EQ(
      LogLines(ReadFile(pf + "logfile.txt")),
      (std::vector<std::string>{"1/5: Analyzing folders structure...", "",
                                "2/5: Removing folders from destination...", "",
                                "3/5: Creating output directory tree...", skipped, "",
                                "4/5: Deleting output files...", "", "5/5: Adding new files...",
                                "Transfering: " + in + "Single.flac to " + out + "Single.mp3"}));
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/Artist/", "out/Artist/Album", "out/Single.mp3"}));
  EXPECT_TRUE(std::filesystem::is_symlink(out + "Artist/Album"));
}

TEST_F(EndToEndTest, TrackTheDecoderRejectsIsReportedAndTriedAgainNextRun) {
  const std::string pf = ProgramFolder({"flac", "oggdec", "lame"});
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.File("in/broken.flac", "this is no FLAC stream");
  tree_.File("in/broken.ogg", "nor is this Ogg Vorbis");
  tree_.Folder("out");

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RecordingDisplay display;
    display.confirm_answers = {false};
    RecordingShell shell;
    Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
    ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);
    std::vector<std::string> failures = display.messages;
    std::sort(failures.begin(), failures.end());
    const std::vector<std::string> want = {"Failed to convert: " + in + "broken.flac",
                                           "Failed to convert: " + in + "broken.ogg"};
    EXPECT_EQ(failures, want);
    std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
    std::vector<std::string> tail(log.end() - 2, log.end());
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, want);
    EXPECT_TRUE(tree_.List("out").empty()) << "no MP3 is left for a failed track";
    EXPECT_FALSE(tree_.Exists("prog/Temp.wav"));
    EXPECT_TRUE(shell.opened.empty());
  }
}

// Opens each FIFO for writing and closes it again, over and over, once
// `after` has passed and until it is destroyed: a tool that waits on one
// gets its end of file, so a run that hands a FIFO to a tool ends (and the
// test fails) instead of hanging with its tool.
class FifoUnblocker {
 public:
  FifoUnblocker(std::vector<std::string> fifos, std::chrono::seconds after)
      : thread_([this, fifos = std::move(fifos), after] {
          const auto deadline = std::chrono::steady_clock::now() + after;
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (std::chrono::steady_clock::now() >= deadline) {
              for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                  ::close(fd);
                  unblocked_ = true;
                }
              }
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100));
          }
        }) {}
  ~FifoUnblocker() { Stop(); }
  FifoUnblocker(const FifoUnblocker&) = delete;
  FifoUnblocker& operator=(const FifoUnblocker&) = delete;

  // True when a reader had to be freed.
  bool Stop() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return unblocked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool unblocked_ = false;
  std::thread thread_;
};

// A FIFO named like a track: a decoder would wait on it for a writer for
// ever, and the run with it.
TEST_F(EndToEndTest, EntryThatIsNoRegularFileIsReportedAtOnceAndNoToolWaitsOnIt) {
  const std::string pf = ProgramFolder({"flac", "oggdec", "lame"});
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.Folder("in");
  tree_.Folder("out");
  std::vector<std::string> fifos;
  for (const char* name : {"x.flac", "y.ogg", "z.mp3"}) {
    fifos.push_back(in + name);
    ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0644), 0) << name;
  }
  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  display.confirm_answers = {false};
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  FifoUnblocker unblocker(fifos, std::chrono::seconds(10));
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_FALSE(unblocker.Stop()) << "a tool waited on a FIFO";
  std::vector<std::string> failures = display.messages;
  std::sort(failures.begin(), failures.end());
  const std::vector<std::string> want = {"Failed to convert: " + in + "x.flac",
                                         "Failed to convert: " + in + "y.ogg",
                                         "Failed to copy: " + in + "z.mp3"};
  EXPECT_EQ(failures, want);
  std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
  std::vector<std::string> tail(log.end() - 3, log.end());
  std::sort(tail.begin(), tail.end());
  EXPECT_EQ(tail, want);
  EXPECT_TRUE(tree_.List("out").empty());
  EXPECT_FALSE(tree_.Exists("prog/Temp.wav"));
}

// A tagged album through the real tools (FLAC, Ogg Vorbis and Monkey's
// Audio): the MP3s carry the fields, the cover and the source's identity,
// and every MP3 has its source's time; a track whose tag is damaged is still
// converted (without tags) and reported, and an MP3 of the input is copied
// with its own tag untouched.
TEST_F(EndToEndTest, ConvertedTracksKeepTheirTagsAndADamagedTagCostsOnlyTheTags) {
  for (const char* name : {"ffprobe", "vorbiscomment"}) {
    const std::optional<std::string> path = FindProgramOnPath(name);
    if (!path) GTEST_SKIP() << name << " is not installed";
    tools_[name] = *path;
  }
  const std::string pf = ProgramFolder({"flac", "oggdec", "lame"});
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  const std::string wav = tree_.Path("tone.wav");
  tree_.File("tone.wav", testing::WavBytes(300));
  tree_.Folder("in/Album");
  tree_.Folder("out");
  ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v",
                              "1", tree_.Path("front.png")}));
  const std::vector<std::string> flac_tags = {"--tag=TITLE=\xD0\x9E\xD0\xB4\xD0\xB8\xD0\xBD",
                                              "--tag=ARTIST=Ann",
                                              "--tag=ALBUM=Album",
                                              "--tag=TRACKNUMBER=1",
                                              "--tag=TRACKTOTAL=3",
                                              "--picture=3|image/png|||" + tree_.Path("front.png")};
  std::vector<std::string> args = {"--silent"};
  args.insert(args.end(), flac_tags.begin(), flac_tags.end());
  std::vector<std::string> first = args;
  first.insert(first.end(), {"-o", in + "Album/01 One.flac", wav});
  ASSERT_TRUE(Tool("flac", first));
  std::vector<std::string> third = args;
  third.insert(third.end(), {"-o", in + "Album/03 Damaged.flac", wav});
  ASSERT_TRUE(Tool("flac", third));
  testing::DamageFlacComment(in + "Album/03 Damaged.flac");
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-o", in + "Album/02 Two.ogg", wav}));
  ASSERT_TRUE(Tool("vorbiscomment", {"-w", "-t", "TITLE=\xE4\xBA\x8C", "-t", "TRACKNUMBER=2",
                                     in + "Album/02 Two.ogg"}));
  ASSERT_TRUE(
      Tool("lame", {"--quiet", "--tt", "Own tag", "--id3v1-only", wav, in + "Album/04.mp3"}));
  tree_.File("in/Album/05 Five.ape", testing::WavBytes(300));
  testing::WriteApeTag(in + "Album/05 Five.ape", {{"Title", "Five"}, {"Track", "5/5"}},
                       {{"Cover Art (Front)", "front.png", tree_.Read("front.png")}});
  tree_.Link("prog/APE/mac", KORVANE_DECODE_ADAPTER_PATH);

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  display.confirm_answers = {false};
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);

  const std::string damaged = "Tags not copied: " + in + "Album/03 Damaged.flac";
  EXPECT_EQ(display.messages, std::vector<std::string>{damaged});
  const std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
  const auto line =
      std::find(log.begin(), log.end(),
                "Transfering: " + in + "Album/03 Damaged.flac to " + out + "Album/03 Damaged.mp3");
  ASSERT_NE(line, log.end());
  ASSERT_NE(line + 1, log.end());
  EXPECT_EQ(*(line + 1), damaged);

  // Each converted MP3 carries the identity of its source (the FLAC
  // stream's signature, else the file's size and time) and has its time.
  const auto identity = [&](const std::string& entry, TagSource kind) {
    const std::optional<FileStat> source = fs_->Stat(in + entry);
    EXPECT_TRUE(source.has_value()) << entry;
    return IdentityText(
        IdentityOf(*CreateTagCopier(), kind, in + entry, source.value_or(FileStat{})));
  };
  EXPECT_TRUE(identity("Album/01 One.flac", TagSource::kFlac).starts_with("md5:"));
  EXPECT_TRUE(identity("Album/02 Two.ogg", TagSource::kOgg).starts_with("size:"));
  for (const auto& [entry, mp3] : std::vector<std::pair<std::string, std::string>>{
           {"Album/01 One.flac", "Album/01 One.mp3"},
           {"Album/02 Two.ogg", "Album/02 Two.mp3"},
           {"Album/03 Damaged.flac", "Album/03 Damaged.mp3"},
           {"Album/04.mp3", "Album/04.mp3"},
           {"Album/05 Five.ape", "Album/05 Five.mp3"}}) {
    EXPECT_EQ(fs_->Stat(out + mp3)->modified, fs_->Stat(in + entry)->modified) << mp3;
  }
  const std::string& ffprobe = tools_.at("ffprobe");
  EXPECT_EQ(
      testing::ProbeTags(*runner_, ffprobe, out + "Album/01 One.mp3", tree_.Path("probe.txt")),
      (std::map<std::string, std::string>{
          {"title", "\xD0\x9E\xD0\xB4\xD0\xB8\xD0\xBD"},
          {"artist", "Ann"},
          {"album", "Album"},
          {"track", "1/3"},
          {"KORVANE_SOURCE", identity("Album/01 One.flac", TagSource::kFlac)}}));
  EXPECT_EQ(testing::ExtractCover(*runner_, tools_.at("ffmpeg"), out + "Album/01 One.mp3",
                                  tree_.Path("cover.bin")),
            tree_.Read("front.png"));
  EXPECT_EQ(
      testing::ProbeTags(*runner_, ffprobe, out + "Album/02 Two.mp3", tree_.Path("probe.txt")),
      (std::map<std::string, std::string>{
          {"title", "\xE4\xBA\x8C"},
          {"track", "2"},
          {"KORVANE_SOURCE", identity("Album/02 Two.ogg", TagSource::kOgg)}}));
  EXPECT_EQ(
      testing::ProbeTags(*runner_, ffprobe, out + "Album/05 Five.mp3", tree_.Path("probe.txt")),
      (std::map<std::string, std::string>{
          {"title", "Five"},
          {"track", "5/5"},
          {"KORVANE_SOURCE", identity("Album/05 Five.ape", TagSource::kApe)}}));
  EXPECT_EQ(testing::ExtractCover(*runner_, tools_.at("ffmpeg"), out + "Album/05 Five.mp3",
                                  tree_.Path("cover.bin")),
            tree_.Read("front.png"));
  // The damaged track's MP3 is there, whole and without a tag.
  const std::string damaged_mp3 = tree_.Read("out/Album/03 Damaged.mp3");
  ASSERT_GT(damaged_mp3.size(), 1000U);
  EXPECT_NE(damaged_mp3.substr(0, 3), "ID3");
  EXPECT_TRUE(
      testing::ProbeTags(*runner_, ffprobe, out + "Album/03 Damaged.mp3", tree_.Path("probe.txt"))
          .empty());
  EXPECT_EQ(tree_.Read("out/Album/04.mp3"), tree_.Read("in/Album/04.mp3"));
  EXPECT_FALSE(tree_.Exists("prog/Temp.wav"));

  // Nothing is converted again, the damaged track included.
  RecordingDisplay display2;
  display2.confirm_answers = {false};
  Synchronizer again(RunServices{*fs_, display2, converter, shell, pf});
  ASSERT_EQ(again.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(display2.messages.empty());
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), kQuietRunLog);
}

// Odd names take the whole road: blanks, quotes and a leading "-" reach the
// tools intact, and a name that is not UTF-8 keeps its bytes on disk while
// the log, in both paths of its line, shows U+FFFD for them.
TEST_F(EndToEndTest, OddNamesAreMirroredAndLoggedAsUtf8) {
  const std::string pf = ProgramFolder({"flac", "oggdec", "lame"});
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.Folder("out");
  tree_.File("tone.wav", testing::WavBytes(200));
  const std::string wav = tree_.Path("tone.wav");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", tree_.Path("tone.flac"), wav}));
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-o", tree_.Path("tone.ogg"), wav}));
  ASSERT_TRUE(Tool("lame", {"--quiet", wav, tree_.Path("tone.mp3")}));

  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Item {
    std::string entry;      // relative, as on disk; a folder ends in "/"
    std::string shown;      // as the log shows it
    std::string output;     // the output file, as on disk; "" for a folder
    std::string out_shown;  // the output file as the log shows it
  };
  const std::vector<Item> items = {
      {"-Intro.flac", "-Intro.flac", "-Intro.mp3", "-Intro.mp3"},
      {"-Live/", "-Live", "", ""},
      {"-Live/-01 \"Encore\".ogg", "-Live/-01 \"Encore\".ogg", "-Live/-01 \"Encore\".mp3",
       "-Live/-01 \"Encore\".mp3"},
      {" Two  blanks /", " Two  blanks ", "", ""},
      {" Two  blanks /It's  me .mp3", " Two  blanks /It's  me .mp3", " Two  blanks /It's  me .mp3",
       " Two  blanks /It's  me .mp3"},
      {"Caf\xC3\xA9 \xC3\x86r\xC3\xB8/", "Café Ærø", "", ""},
      {"Caf\xC3\xA9 \xC3\x86r\xC3\xB8/\xE2\x99\xAA \xD0\x96.flac", "Café Ærø/♪ Ж.flac",
       "Caf\xC3\xA9 \xC3\x86r\xC3\xB8/\xE2\x99\xAA \xD0\x96.mp3", "Café Ærø/♪ Ж.mp3"},
      {"Alb\xE9um/", "Alb" + R + "um", "", ""},
      {"Alb\xE9um/caf\xE9 \xE2\x82.flac", "Alb" + R + "um/caf" + R + " " + R + R + ".flac",
       "Alb\xE9um/caf\xE9 \xE2\x82.mp3", "Alb" + R + "um/caf" + R + " " + R + R + ".mp3"},
      {"Alb\xE9um/\xC0\xAF.wma", "Alb" + R + "um/" + R + R + ".wma", "Alb\xE9um/\xC0\xAF.wma",
       "Alb" + R + "um/" + R + R + ".wma"},
  };
  std::map<std::string, const Item*> by_entry;  // keyed as the entry list holds it
  std::vector<std::string> listing;
  for (const Item& item : items) {
    const bool folder = item.entry.back() == '/';
    by_entry[folder ? item.entry.substr(0, item.entry.size() - 1) + std::string(kFolderMarker)
                    : item.entry] = &item;
    if (folder) {
      tree_.Folder("in/" + item.entry);
      listing.push_back("out/" + item.entry);
      continue;
    }
    const std::string ext = item.entry.substr(item.entry.rfind('.'));
    tree_.File("in/" + item.entry, tree_.Read(ext == ".wma" ? "tone.mp3" : "tone" + ext));
    listing.push_back("out/" + item.output);
  }
  std::sort(listing.begin(), listing.end());

  PipelineConverter converter(*fs_, *runner_, pf, pf);
  RecordingDisplay display;
  display.confirm_answers = {false};
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(display.messages.empty()) << display.messages.front();

  // The log in the order in which the scan met the items. Every expected
  // line is UTF-8, so a log equal to them is UTF-8 throughout.
  std::vector<std::string> expected(kQuietRunLog.begin(), kQuietRunLog.begin() + 5);
  std::vector<std::string> transfers;
  const EntryList& entries = sync.InputStrings();
  ASSERT_EQ(entries.Count(), items.size());
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    const std::string entry(entries[i]);
    ASSERT_EQ(by_entry.count(entry), 1u) << entry;
    const Item& item = *by_entry.at(entry);
    if (item.output.empty()) {
      expected.push_back("Creating: " + item.shown);
    } else {
      transfers.push_back("Transfering: " + in + item.shown + " to " + out + item.out_shown);
    }
  }
  expected.insert(expected.end(), kQuietRunLog.begin() + 5, kQuietRunLog.end());
  expected.insert(expected.end(), transfers.begin(), transfers.end());
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), expected);

  // The names on disk are the input's own bytes, and every MP3 decodes.
  EXPECT_EQ(tree_.List("out"), listing);
  for (const Item& item : items) {
    if (item.output.empty() || item.output.substr(item.output.size() - 4) != ".mp3") continue;
    SCOPED_TRACE(item.out_shown);
    const std::string check = tree_.Path("check.wav");
    std::filesystem::remove(check);
    EXPECT_TRUE(Tool("lame", {"--quiet", "--decode", out + item.output, check}));
    EXPECT_GT(ReadFile(check).size(), 44u * 100);
  }

  // The next run finds every counterpart by those bytes.
  RecordingDisplay display2;
  display2.confirm_answers = {false};
  RecordingShell shell2;
  Synchronizer again(RunServices{*fs_, display2, converter, shell2, pf});
  ASSERT_EQ(again.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), kQuietRunLog);
  EXPECT_EQ(tree_.List("out"), listing);
}

}  // namespace
}  // namespace korvane
