// korvane-sync as users start it: a copy of the program in a program folder
// of the test's own with the real tools linked beside it, its output, its
// exit status and what it leaves on the disk. Skipped when a tool is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/pipeline_converter.h"
#include "cli/console_display.h"
#include "cli/run_files.h"
#include "cli/sync_command.h"
#include "engine/fat_names.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/file_time.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/exfat_stick.h"
#include "tests/support/recording_display.h"
#include "tests/support/small_disk.h"
#include "tests/support/tagged_media.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class NoShell : public Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

// The lines of a text, each ended by `end`; a last line without it is marked.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cut = text.find(end, start);
    if (cut == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, cut - start));
    start = cut + end.size();
  }
  return lines;
}

class SyncCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"flac", "oggenc", "oggdec", "lame", "ffmpeg", "ffprobe"}) {
      const std::optional<std::string> path = FindProgramOnPath(name);
      if (!path) GTEST_SKIP() << name << " is not installed";
      tools_[name] = *path;
    }
    // The program finds its tools and its log beside itself, links resolved:
    // a copy of its own keeps tests that run at once apart.
    tree_.Folder("Prog");
    fs::copy_file(KORVANE_SYNC_PATH, pf_ + "korvane-sync");
    tree_.Link("Prog/FLAC/flac", tools_.at("flac"));
    tree_.Link("Prog/OGG/oggdec", tools_.at("oggdec"));
    tree_.Link("Prog/Lame/lame", tools_.at("lame"));
    tree_.Link("Prog/APE/mac", KORVANE_DECODE_ADAPTER_PATH);
    tree_.Link("Prog/FFmpeg/decode", KORVANE_DECODE_ADAPTER_PATH);
    tree_.File("tone.wav", testing::WavBytes(2000));
    tree_.Folder("In");
    tree_.Folder("Out");
  }

  bool Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), tools_.at(name));
    return runner_->RunAndWait(PlainArguments(args)) == 0;
  }
  // A FLAC track; a `title` is written into its Vorbis comment.
  void Flac(const std::string& rel, const std::string& wav = "tone.wav",
            const std::string& title = "") {
    std::vector<std::string> args = {"--silent", "-f"};
    if (!title.empty()) args.insert(args.end(), {"--tag=TITLE=" + title, "--tag=ARTIST=Ann"});
    args.insert(args.end(), {"-o", tree_.Path(rel), tree_.Path(wav)});
    ASSERT_TRUE(Tool("flac", args));
  }
  // The title ffprobe reads from an MP3 of the tree ("" for none).
  std::string Title(const std::string& rel) {
    const auto tags =
        testing::ProbeTags(*runner_, tools_.at("ffprobe"), tree_.Path(rel), tree_.Path("probe"));
    const auto title = tags.find("title");
    return title == tags.end() ? "" : title->second;
  }

  // The tag KORVANE_SOURCE of an MP3 of the tree: the identity of the audio
  // it was made from.
  std::string Identity(const std::string& rel) {
    const auto tags =
        testing::ProbeTags(*runner_, tools_.at("ffprobe"), tree_.Path(rel), tree_.Path("probe"));
    const auto identity = tags.find("KORVANE_SOURCE");
    return identity == tags.end() ? "" : identity->second;
  }
  // The bytes of 16-bit stereo samples that ffmpeg decodes a track of the
  // tree into (MP3s without their encoder's delay and padding); 0 when it
  // cannot.
  std::size_t Decoded(const std::string& rel) {
    const std::string raw = tree_.Path("decoded.raw");
    if (!Tool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", tree_.Path(rel), "-f", "s16le",
                         "-ac", "2", "-ar", "44100", raw})) {
      return 0;
    }
    return tree_.Read("decoded.raw").size();
  }
  // The bytes of an MP3 without its ID3v2 tag: its audio.
  static std::string Audio(const std::string& bytes) {
    return bytes.substr(testing::WalkId3v2(bytes).end);
  }
  std::optional<FileStat> StatOf(const std::string& rel) const {
    return CreateNativeFileSystem()->Stat(tree_.Path(rel));
  }
  void SetTime(const std::string& rel, FileTime time) const {
    ASSERT_TRUE(CreateNativeFileSystem()->SetModificationTime(tree_.Path(rel), time));
  }
  // Puts a script in place of the tool `rel` of the program folder that
  // notes each start's arguments in the file `log` (of the tree) and then
  // runs `program` with them.
  void NoteStarts(const std::string& rel, const std::string& program, const std::string& log) {
    fs::remove(tree_.Path(rel));
    tree_.File(rel, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + tree_.Path(log) + "'\nexec '" +
                        program + "' \"$@\"\n");
    fs::permissions(tree_.Path(rel), fs::perms::owner_all);
  }
  // The lines of standard output after stage 5's caption.
  static std::vector<std::string> StageFive(const Outcome& run) {
    std::vector<std::string> lines = Lines(run.out, "\n");
    const auto caption = std::find(lines.begin(), lines.end(), "5/5: Adding new files...");
    if (caption == lines.end()) return {"<no stage 5>"};
    std::vector<std::string> stage(caption + 1, lines.end());
    std::sort(stage.begin(), stage.end());
    return stage;
  }

  // Every kind of item: tracks converted (FLAC, Ogg Vorbis, Monkey's Audio),
  // most of them tagged, copied (MP3, WMA), a file that is no track,
  // folders; an output with a stale folder and a stale file.
  void EveryKindOfTrack() {
    tree_.Folder("In/Artist/Album");
    tree_.Folder("In/Vol. 2");
    for (const char* rel : {"In/01.flac", "In/Vol. 2/Other.flac"}) Flac(rel);
    for (const char* rel : {"In/Artist/Album/01 Song.flac", "In/Artist/Album/03 Three.flac",
                            "In/Artist/Album/04 Four.flac", "In/Vol. 2/Track.flac"}) {
      const std::string name = fs::path(rel).stem().string();
      Flac(rel, "tone.wav", "Title of " + name);
    }
    ASSERT_TRUE(Tool("oggenc", {"--quiet", "-t", "Title of 02 Two", "-o",
                                tree_.Path("In/Artist/Album/02 Two.ogg"), tree_.Path("tone.wav")}));
    ASSERT_TRUE(
        Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("In/Artist/Song.mp3")}));
    tree_.File("In/Artist/Other.wma", tree_.Read("In/Artist/Song.mp3"));
    // The adapter's ffmpeg goes by the content: WAV data takes the APE road.
    tree_.File("In/Live.At.Home.ape", testing::WavBytes(2000));
    testing::WriteApeTag(tree_.Path("In/Live.At.Home.ape"), {{"Title", "Title of Live"}}, {});
    tree_.File("In/cover.jpg", "not a track");
    StaleOutput();
  }
  void StaleOutput() {
    tree_.File("Out/stale.mp3", "old");
    tree_.File("Out/Gone/old.mp3", "old");
  }

  // Starts the program with `args`, its standard output and error into
  // "<name>.out" and "<name>.err" in the tree; the process, or 0.
  pid_t Start(const std::vector<std::string>& args, const std::string& name = "std") {
    std::vector<std::string> argv = {pf_ + "korvane-sync"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_argv;
    for (std::string& a : argv) c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    // The test's environment, with env_ in place of the variables it names.
    std::vector<std::string> env = env_;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      const std::string named = var.substr(0, var.find('=') + 1);
      if (std::none_of(env_.begin(), env_.end(),
                       [&](const std::string& v) { return v.starts_with(named); })) {
        env.push_back(var);
      }
    }
    std::vector<char*> c_env;
    for (std::string& v : env) c_env.push_back(v.data());
    c_env.push_back(nullptr);
    const std::string out = tree_.Path(name + ".out");
    const std::string err = tree_.Path(name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (merged_streams_) {
      tree_.File(name + ".err", "");
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
  }
  // Waits for a program that Start started, and gives what it did.
  Outcome Wait(pid_t pid, const std::string& name = "std") {
    Outcome outcome;
    if (pid == 0) return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = tree_.Read(name + ".out");
    outcome.err = tree_.Read(name + ".err");
    return outcome;
  }
  // Waits, up to a minute, until `ready` holds (checked every 10 ms).
  static void Until(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // True once a conversion's file stands in the folder `rel`.
  std::function<bool()> Converting(const std::string& rel) const {
    return [this, rel] {
      for (const std::string& item : tree_.List(rel)) {
        if (item.ends_with(".tmp")) return true;
      }
      return false;
    };
  }

  // Starts the program with `args`; when `stop_signal` is set, sends it once
  // `ready` holds (checked every 10 ms). Waits for the end.
  Outcome Run(const std::vector<std::string>& args, int stop_signal = 0,
              const std::function<bool()>& ready = {}) {
    const pid_t pid = Start(args);
    if (pid != 0 && stop_signal != 0) {
      Until(ready);
      kill(pid, stop_signal);
    }
    return Wait(pid);
  }

  // The stereo samples that the audio file at `rel` decodes to (ffmpeg), or
  // -1 when it does not decode.
  long Samples(const std::string& rel) {
    const std::string raw = tree_.Path("decoded.raw");
    if (!Tool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", tree_.Path(rel), "-f", "s16le",
                         "-ac", "2", "-ar", "44100", raw})) {
      return -1;
    }
    return static_cast<long>(tree_.Read("decoded.raw").size() / 4);
  }
  // Every MP3 below `out` decodes to the length of its source below `in`.
  void ExpectWholeMp3s(const std::string& in, const std::string& out) {
    for (const std::string& item : tree_.List(out)) {
      if (!item.ends_with(".mp3")) continue;
      SCOPED_TRACE(item);
      const std::string stem = item.substr(out.size(), item.size() - out.size() - 4);
      const long source = Samples(in + stem + ".flac");
      ASSERT_GT(source, 0);
      // LAME's decoder delay and padding are written into its VBR header,
      // which ffmpeg reads: the lengths are equal.
      EXPECT_EQ(Samples(item), source);
    }
  }

  // Every item below the folders `rels` with its size and a hash of its
  // content ("<folder>" for a folder).
  std::map<std::string, std::string> Snapshot(const std::vector<std::string>& rels = {
                                                  "In", "Out", "Prog"}) const {
    std::map<std::string, std::string> items;
    for (const std::string& rel : rels) {
      for (const std::string& item : tree_.List(rel)) {
        if (item.back() == '/') {
          items[item] = "<folder>";
          continue;
        }
        const std::string content = tree_.Read(item);
        items[item] = std::to_string(content.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>()(content));
      }
    }
    return items;
  }

  // Files a conversion or a copy works with under names of their own.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const std::string& item : tree_.List("Out")) {
      if (item.ends_with(".tmp") || item.ends_with(".wav")) found.push_back(item);
    }
    for (const std::string& item : tree_.List("Prog")) {
      if (item.ends_with(".wav") || item.ends_with(".tmp")) found.push_back(item);
    }
    return found;
  }

  // The run of the window: the engine with the window's converter.
  std::string WindowLog() {
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    PipelineConverter converter(*files, *runner_, pf_, pf_);
    testing::RecordingDisplay display;
    NoShell shell;
    Synchronizer sync(RunServices{*files, display, converter, shell, pf_});
    EXPECT_EQ(sync.Run(in_, out_).outcome, RunOutcome::kCompleted);
    return tree_.Read("Prog/logfile.txt");
  }

  void ResetOutput() {
    fs::remove_all(tree_.Path("Out"));
    tree_.Folder("Out");
    StaleOutput();
  }

  // Runs the programs started from now on (and the tools they start) under
  // the FAT shim: below `root` every name that FAT cannot hold is refused,
  // as a stick refuses it.
  void UnderFatShim(const std::string& root) {
    std::string asan = "verify_asan_link_order=0";  // a sanitizer build takes the shim then
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan = std::string(options) + ":" + asan;
    env_ = {"ASAN_OPTIONS=" + asan, std::string("LD_PRELOAD=") + KORVANE_FAT_SHIM_PATH,
            "KORVANE_FAT_ROOT=" + root};
  }

  // Runs the programs started from now on under the flock shim: in the
  // output tree, flock refused on folders (`refuse` "folders", as over NFS)
  // or on everything ("all").
  void UnderFlockShim(const std::string& refuse) {
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan = std::string(options) + ":" + asan;
    env_ = {"ASAN_OPTIONS=" + asan, std::string("LD_PRELOAD=") + KORVANE_FLOCK_SHIM_PATH,
            "KORVANE_FLOCK_REFUSE=" + refuse, "KORVANE_FLOCK_ROOT=" + out_};
  }

  TempTree tree_;
  std::vector<std::string> env_;  // variables set for the programs started
  std::string pf_ = tree_.Path("Prog/");
  bool merged_streams_ = false;  // standard error is standard output's file
  std::string in_ = tree_.Path("In/");
  std::string out_ = tree_.Path("Out/");
  std::string log_ = tree_.Path("run.log");
  std::map<std::string, std::string> tools_;
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
};

TEST_F(SyncCliTest, LogIsTheWindowsForOneJobAndForEight) {
  EveryKindOfTrack();
  const std::string window_log = WindowLog();
  const auto window_output = Snapshot({"Out"});
  ASSERT_NE(window_log.find("Transfering: " + in_ + "Live.At.Home.ape to " + out_ +
                            "Live.At.Home.mp3\r\n"),
            std::string::npos)
      << window_log;

  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ResetOutput();
    const Outcome run = Run({"--jobs", jobs, "--log", log_, in_, out_});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = tree_.Read("run.log");
    EXPECT_EQ(log, window_log);
    // Each log line is printed as it is written.
    EXPECT_EQ(Lines(run.out, "\n"), Lines(log, "\r\n"));
    EXPECT_EQ(Snapshot({"Out"}), window_output);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
  }

  // The output compared holds the tags: each converted track has its own.
  EXPECT_EQ(Title("Out/Artist/Album/01 Song.mp3"), "Title of 01 Song");
  EXPECT_EQ(Title("Out/Artist/Album/02 Two.mp3"), "Title of 02 Two");
  EXPECT_EQ(Title("Out/Live.At.Home.mp3"), "Title of Live");
  EXPECT_EQ(Title("Out/01.mp3"), "");

  // And the mirror is whole: the next run has nothing to do.
  const Outcome again = Run({"--jobs", "8", "--log", log_, in_, out_});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(
      Lines(again.out, "\n"),
      (std::vector<std::string>{"1/5: Analyzing folders structure...", "",
                                "2/5: Removing folders from destination...", "",
                                "3/5: Creating output directory tree...", "",
                                "4/5: Deleting output files...", "", "5/5: Adding new files..."}));
}

TEST_F(SyncCliTest, ParallelConversionsPipeTheDecoderIntoTheEncoderAndWriteNoWavFile) {
  // Every kind of track, long enough for the tree to be looked at while the
  // encoders write; the MP3s are those of the window's WAV files (the log
  // test above compares them byte for byte).
  tree_.File("long.wav", testing::WavBytes(30000));
  for (int k = 0; k < 4; ++k) Flac("In/" + std::to_string(k) + ".flac", "long.wav");
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-o", tree_.Path("In/o.ogg"), tree_.Path("long.wav")}));
  tree_.File("In/a.ape", testing::WavBytes(30000));
  std::atomic<bool> ended{false};
  std::set<std::string> seen;
  std::thread watcher([&] {
    while (!ended) {
      for (const std::string& item : tree_.List("Out")) seen.insert(item);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const Outcome run = Run({"--jobs", "6", "--log", log_, in_, out_});
  ended = true;
  watcher.join();
  EXPECT_EQ(run.status, 0) << run.err;
  std::size_t encoding = 0;
  for (const std::string& item : seen) {
    EXPECT_FALSE(item.ends_with(".wav")) << item;
    encoding += item.ends_with(".tmp") ? 1 : 0;
  }
  EXPECT_GT(encoding, 0U) << "the tree was not looked at while the encoders wrote";
  std::set<std::string> mp3s;
  for (const std::string& item : tree_.List("Out")) mp3s.insert(item.substr(4));
  EXPECT_EQ(mp3s, (std::set<std::string>{"0.mp3", "1.mp3", "2.mp3", "3.mp3", "a.mp3", "o.mp3"}));
}

// Tracks of every format beyond the window's that an encoder of ffmpeg
// writes, made from one WAV file, beside a FLAC track: without --formats all
// only the FLAC track is converted and the run says once what it left out;
// with it each is decoded by the adapter and becomes an MP3 of its length,
// ALAC and AAC under .m4a alike; a second run does nothing; the window's run
// over the same mirror deletes their MP3s as files without a source.
TEST_F(SyncCliTest, FormatsAllConvertsEachOtherFormatByItsCodecAndOtherwiseTheRunSaysWhatItLeft) {
  struct Made {
    std::string entry;
    std::vector<std::string> encoder;  // ffmpeg's options for it
    std::string codec;                 // what ffprobe finds in it
  };
  const std::vector<Made> made = {
      {"A/alac.m4a", {"-c:a", "alac"}, "alac"},
      {"A/aac.m4a", {"-c:a", "aac", "-b:a", "128k"}, "aac"},
      {"A/alac.mp4", {"-c:a", "alac"}, "alac"},
      {"A/pack.wv", {"-c:a", "wavpack"}, "wavpack"},
      {"A/plain.wav", {"-c:a", "pcm_s16le"}, "pcm_s16le"},
      {"A/apple.aiff", {"-c:a", "pcm_s16be"}, "pcm_s16be"},
      {"A/apple2.aif", {"-c:a", "pcm_s16be"}, "pcm_s16be"},
      {"B/voice.opus", {"-c:a", "libopus"}, "opus"},
  };
  tree_.Folder("In/A");
  tree_.Folder("In/B");
  Flac("In/A/f.flac");
  for (const Made& m : made) {
    SCOPED_TRACE(m.entry);
    std::vector<std::string> args = {"-v", "error", "-nostdin", "-i", tree_.Path("tone.wav")};
    args.insert(args.end(), m.encoder.begin(), m.encoder.end());
    args.push_back(tree_.Path("In/" + m.entry));
    ASSERT_TRUE(Tool("ffmpeg", args));
    const std::string codec = tree_.Path("codec.txt");
    ASSERT_TRUE(Tool("ffprobe",
                     {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                      "-of", "csv=p=0", "-o", codec, tree_.Path("In/" + m.entry)}));
    EXPECT_EQ(tree_.Read("codec.txt"), m.codec + "\n");
  }
  const auto mp3s = [&] {
    std::set<std::string> names;
    for (const std::string& item : tree_.List("Out")) names.insert(item.substr(4));
    return names;
  };

  const Outcome window = Run({"--log", log_, in_, out_});
  EXPECT_EQ(window.status, 0) << window.err;
  EXPECT_EQ(mp3s(), (std::set<std::string>{"A/", "A/f.mp3", "B/"}));
  const std::string head = "Not converted (other formats): 8 files, such as ";
  const std::string tail = "; --formats all converts them\n";
  const std::size_t at = window.err.find(head);
  ASSERT_NE(at, std::string::npos) << window.err;
  EXPECT_EQ(window.err.find(head, at + 1), std::string::npos) << "said once";
  const std::size_t end = window.err.find(tail, at);
  ASSERT_NE(end, std::string::npos) << window.err;
  const std::string named = window.err.substr(at + head.size(), end - at - head.size());
  EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](const Made& m) {
    return named == in_ + m.entry;
  })) << named;
  EXPECT_EQ(window.out.find(head), std::string::npos) << "not a line of the log";

  const Outcome all = Run({"--formats", "all", "--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  std::set<std::string> expected = {"A/", "A/f.mp3", "B/"};
  for (const Made& m : made) {
    SCOPED_TRACE(m.entry);
    const std::string mp3 = m.entry.substr(0, m.entry.rfind('.')) + ".mp3";
    expected.insert(mp3);
    const long source = Samples("In/" + m.entry);
    ASSERT_GT(source, 0);
    // A lossy codec's own delay and padding may come through: 50 ms.
    EXPECT_NEAR(Samples("Out/" + mp3), source, 2205);
  }
  EXPECT_EQ(mp3s(), expected);

  const Outcome again = Run({"--formats", "all", "--log", log_, in_, out_});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(StageFive(again), std::vector<std::string>{});

  const Outcome window_again = Run({"--log", log_, in_, out_});
  EXPECT_EQ(window_again.status, 0) << window_again.err;
  EXPECT_EQ(mp3s(), (std::set<std::string>{"A/", "A/f.mp3", "B/"}));
}

TEST_F(SyncCliTest, TrackThatFailsAmongParallelOnesFailsAloneAndTheRunEndsWithStatusOne) {
  for (const char* rel : {"In/a.flac", "In/b.flac", "In/d.flac", "In/e.flac", "In/f.flac"}) {
    Flac(rel);
  }
  tree_.File("In/c.flac", "not a FLAC stream");
  const Outcome one = Run({"--jobs", "1", "--log", log_, in_, out_});
  const std::string one_log = tree_.Read("run.log");
  fs::remove_all(tree_.Path("Out"));
  tree_.Folder("Out");

  const Outcome run = Run({"--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string log = tree_.Read("run.log");
  EXPECT_EQ(log, one_log);
  EXPECT_NE(log.find("\r\nFailed to convert: " + in_ + "c.flac\r\n"), std::string::npos) << log;
  // The message goes to standard error as well as the log line to the output.
  EXPECT_NE(run.err.find("Failed to convert: " + in_ + "c.flac\n"), std::string::npos);
  std::set<std::string> mp3s;
  for (const std::string& item : tree_.List("Out")) mp3s.insert(item.substr(4));
  EXPECT_EQ(mp3s, (std::set<std::string>{"a.mp3", "b.mp3", "d.mp3", "e.mp3", "f.mp3"}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(SyncCliTest, TagsReachTheMp3sOfParallelConversionsAndATagNotCopiedMakesStatusOne) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
  for (const std::string& name : names) Flac("In/" + name + ".flac", "tone.wav", "Song " + name);
  testing::DamageFlacComment(tree_.Path("In/c.flac"));

  const Outcome run = Run({"--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(run.status, 1) << run.err;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Title("Out/" + name + ".mp3"), name == "c" ? "" : "Song " + name);
  }
  // The damaged track is converted all the same, and told of after its line.
  const std::string untagged = "Tags not copied: " + in_ + "c.flac";
  const std::string log = tree_.Read("run.log");
  EXPECT_NE(log.find("Transfering: " + in_ + "c.flac to " + out_ + "c.mp3\r\n" + untagged + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(run.err.find(untagged + "\n"), std::string::npos) << run.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(SyncCliTest, NamesTheOutputRefusesAreSkippedAndMakeStatusOne) {
  // The output root lies deeper than the input root, so below it a path can
  // be longer than the system takes while its input path is not: a folder,
  // and an MP3 whose held-back rename fails when its conversion is done.
  // Nothing below the folder is attempted; everything else is done.
  const std::string out_rel = "Out/" + std::string(150, 'o');
  tree_.Folder(out_rel);
  const std::string out = tree_.Path(out_rel + "/");
  std::string parent = "In";
  while (tree_.Path(parent).size() + 101 < 3900) parent += "/" + std::string(100, 'p');
  const std::string folder = parent + "/" + std::string(4000 - tree_.Path(parent).size() - 1, 'f');
  ASSERT_EQ(tree_.Path(folder).size(), 4000U);
  tree_.Folder(folder);
  Flac(folder + "/a.flac");
  // Its input path is 4046 characters long, its output path 4196.
  const std::string long_track =
      parent + "/" + std::string(4040 - tree_.Path(parent).size(), 't') + ".flac";
  Flac(long_track);
  Flac("In/b.flac", "tone.wav", "Song b");
  const std::string refused_folder = out + folder.substr(3);
  const std::string refused_mp3 = out + long_track.substr(3, long_track.size() - 3 - 5) + ".mp3";
  ASSERT_GT(refused_folder.size(), 4096U);
  ASSERT_LT((out + parent.substr(3)).size(), 4096U);
  ASSERT_GT(refused_mp3.size(), 4096U);

  const Outcome run = Run({"--jobs", "4", "--log", log_, in_, out});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string log = tree_.Read("run.log");
  for (const std::string& path : {refused_folder, refused_mp3}) {
    EXPECT_NE(log.find("\r\nFailed to create: " + path + "\r\n"), std::string::npos) << log;
    EXPECT_NE(run.err.find("Failed to create: " + path + "\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(log.find("a.flac"), std::string::npos) << "nothing below the folder is attempted";
  EXPECT_EQ(log.find("Failed to convert"), std::string::npos) << log;
  EXPECT_EQ(Title(out_rel + "/b.mp3"), "Song b");
  std::vector<std::string> files;
  for (const std::string& item : tree_.List("Out")) {
    if (item.back() != '/') files.push_back(item);
  }
  EXPECT_EQ(files, std::vector<std::string>{out_rel + "/b.mp3"});
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// The tracks whose source changed, each in its own way, after a first run:
// --update brings exactly those up to date, re-tagging without an encoder
// where the audio is the same; a dry run shows it and changes nothing, a
// run without the option does as ever, and a second update does nothing.
TEST_F(SyncCliTest, UpdateBringsExactlyTheChangedTracksUpToDate) {
  const std::optional<std::string> metaflac = FindProgramOnPath("metaflac");
  if (!metaflac) GTEST_SKIP() << "metaflac is not installed";
  tools_["metaflac"] = *metaflac;
  tree_.File("tone3.wav", testing::WavBytes(3000));
  tree_.Folder("In/A");
  for (const char* name : {"tags", "audio", "both", "touched", "same"}) {
    Flac(std::string("In/A/") + name + ".flac", "tone.wav", std::string("Old ") + name);
  }
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-t", "Old song", "-o", tree_.Path("In/A/song.ogg"),
                              tree_.Path("tone.wav")}));
  ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("In/A/copy.mp3")}));
  const FileTime yesterday = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now() - std::chrono::hours(24));
  for (const std::string& item : tree_.List("In/A")) SetTime(item, yesterday);
  ASSERT_EQ(Run({"--jobs", "4", "--log", log_, in_, out_}).status, 0);
  std::map<std::string, std::string> before;
  for (const std::string& item : tree_.List("Out/A")) before[item] = tree_.Read(item);
  const std::string tags_identity = Identity("Out/A/tags.mp3");
  const std::string audio_identity = Identity("Out/A/audio.mp3");
  ASSERT_EQ(tags_identity.rfind("md5:", 0), 0U) << tags_identity;

  // Re-tagged; new audio; both; only a new time; an Ogg Vorbis file, which
  // keeps no signature, re-tagged; a copied MP3 replaced.
  ASSERT_TRUE(Tool("metaflac", {"--remove-tag=TITLE", "--set-tag=TITLE=New tags",
                                tree_.Path("In/A/tags.flac")}));
  Flac("In/A/audio.flac", "tone3.wav", "Old audio");
  Flac("In/A/both.flac", "tone3.wav", "New both");
  SetTime("In/A/touched.flac",
          std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-t", "New song", "-o", tree_.Path("In/A/song.ogg"),
                              tree_.Path("tone.wav")}));
  ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone3.wav"), tree_.Path("In/A/copy.mp3")}));
  NoteStarts("Prog/FLAC/flac", tools_.at("flac"), "flac.starts");
  NoteStarts("Prog/Lame/lame", tools_.at("lame"), "lame.starts");
  const auto in = [&](const std::string& name) { return in_ + "A/" + name; };
  const auto out = [&](const std::string& name) { return out_ + "A/" + name; };
  std::vector<std::string> updates = {
      "Transfering: " + in("audio.flac") + " to " + out("audio.mp3"),
      "Transfering: " + in("both.flac") + " to " + out("both.mp3"),
      "Transfering: " + in("copy.mp3") + " to " + out("copy.mp3"),
      "Transfering: " + in("song.ogg") + " to " + out("song.mp3"),
      "Updating tags: " + in("tags.flac") + " to " + out("tags.mp3"),
      "Updating tags: " + in("touched.flac") + " to " + out("touched.mp3"),
  };
  std::sort(updates.begin(), updates.end());
  const auto unchanged = Snapshot();
  std::map<std::string, std::optional<FileStat>> times;
  for (const std::string& item : tree_.List("Out/A")) times[item] = StatOf(item);
  const auto same_times = [&] {
    for (const auto& [item, stat] : times) EXPECT_EQ(StatOf(item), stat) << item;
  };

  const Outcome dry = Run({"--dry-run", "--update", in_, out_});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(StageFive(dry), updates);
  const Outcome plain = Run({"--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(StageFive(plain), std::vector<std::string>{});
  EXPECT_EQ(Snapshot(), unchanged);
  same_times();
  EXPECT_FALSE(tree_.Exists("flac.starts")) << "neither run started a tool";
  EXPECT_FALSE(tree_.Exists("lame.starts"));

  const Outcome run = Run({"--update", "--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StageFive(run), updates);
  EXPECT_EQ(Lines(tree_.Read("run.log"), "\r\n"), Lines(run.out, "\n"));
  // Only the tracks with new audio were decoded and encoded.
  EXPECT_EQ(Lines(tree_.Read("flac.starts"), "\n").size(), 2U);
  EXPECT_NE(tree_.Read("flac.starts").find(in("audio.flac")), std::string::npos);
  EXPECT_NE(tree_.Read("flac.starts").find(in("both.flac")), std::string::npos);
  EXPECT_EQ(Lines(tree_.Read("lame.starts"), "\n").size(), 3U);

  EXPECT_EQ(Title("Out/A/tags.mp3"), "New tags");
  EXPECT_EQ(Title("Out/A/both.mp3"), "New both");
  EXPECT_EQ(Title("Out/A/song.mp3"), "New song");
  EXPECT_EQ(Title("Out/A/touched.mp3"), "Old touched");
  for (const char* name : {"tags.mp3", "touched.mp3"}) {
    const std::string rel = std::string("Out/A/") + name;
    EXPECT_TRUE(Audio(tree_.Read(rel)) == Audio(before.at(rel))) << name << ": not the old audio";
  }
  EXPECT_EQ(Identity("Out/A/tags.mp3"), tags_identity);
  EXPECT_NE(Identity("Out/A/audio.mp3"), audio_identity);
  for (const char* name : {"audio", "both"}) {
    EXPECT_EQ(Decoded(std::string("Out/A/") + name + ".mp3"), Decoded("tone3.wav")) << name;
  }
  EXPECT_EQ(tree_.Read("Out/A/copy.mp3"), tree_.Read("In/A/copy.mp3"));
  EXPECT_EQ(tree_.Read("Out/A/same.mp3"), before.at("Out/A/same.mp3"));
  for (const std::string& item : tree_.List("In/A")) {
    const std::string name = item.substr(5, item.rfind('.') - 5);
    EXPECT_EQ(StatOf(item)->modified, StatOf("Out/A/" + name + ".mp3")->modified) << item;
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>());

  // The mirror is up to date: the next update has nothing to do.
  const auto updated = Snapshot();
  const Outcome again = Run({"--update", "--jobs", "4", "--log", log_, in_, out_});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(StageFive(again), std::vector<std::string>{});
  EXPECT_EQ(Snapshot(), updated);
}

// A failure is told as a message on standard error and as its log line on
// standard output; where both go to one file (or terminal) it reads once.
TEST_F(SyncCliTest, EachFailureReadsOnceWhereBothStreamsGoToOnePlace) {
  tree_.File("In/A/bad.flac", "not audio");
  tree_.File("In/A/good.mp3", "mp3");
  const std::string failure = "Failed to convert: " + in_ + "A/bad.flac";
  const Outcome apart = Run({"--log", log_, in_, out_});
  EXPECT_EQ(apart.status, 1);
  EXPECT_EQ(Lines(apart.err, "\n"), std::vector<std::string>{failure});
  const std::vector<std::string> logged = Lines(apart.out, "\n");
  EXPECT_EQ(std::count(logged.begin(), logged.end(), failure), 1);

  fs::remove_all(tree_.Path("Out/A"));
  merged_streams_ = true;
  const Outcome merged = Run({"--log", log_, in_, out_});
  EXPECT_EQ(merged.status, 1);
  const std::vector<std::string> lines = Lines(merged.out, "\n");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 1) << merged.out;
  EXPECT_EQ(lines, Lines(tree_.Read("run.log"), "\r\n"));
}

// An MP3 that keeps its source's identity was stamped with the source's
// time: a time that differs either way is a change (a backup restored is
// older), an hour apart too, except on a FAT-family drive, whose local
// times summer time moves. An MP3 of an earlier version, without the
// identity, keeps the rule of a newer source: an older one costs it no tool
// and no rewrite. On an ordinary output, and on a real exFAT stick where
// the test may mount one.
TEST_F(SyncCliTest, UpdateComparesTheTimeItStampedOnEveryFileSystem) {
  tree_.File("tone3.wav", testing::WavBytes(3000));
  const testing::ExfatStick stick(tree_.Path("stick.img"), tree_.Path("Stick"));
  struct Output {
    const char* what;
    std::string rel;  // of the tree, ending in "/"
    bool fat;
  };
  std::vector<Output> outputs = {{"an ordinary output", "Out/", false}};
  if (stick.missing().empty()) {
    fs::create_directory(tree_.Path("Stick/Mirror"));
    outputs.push_back({"an exFAT stick", "Stick/Mirror/", true});
  }
  const FileTime yesterday = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
      std::chrono::hours(24));
  int k = 0;
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.what);
    const std::string src = "Src" + std::to_string(k) + "/";
    const std::string starts = "flac" + std::to_string(k++) + ".starts";
    tree_.Folder(src);
    for (const char* name : {"hour", "restored", "old", "newer"}) {
      Flac(src + name + ".flac", "tone.wav", name);
      SetTime(src + name + ".flac", yesterday);
    }
    const std::string in = tree_.Path(src);
    const std::string out = tree_.Path(o.rel);
    ASSERT_EQ(Run({"--log", log_, in, out}).status, 0);
    // Two MP3s as an earlier version made them: no identity.
    for (const char* name : {"old", "newer"}) {
      const std::string mp3 = o.rel + name + ".mp3";
      fs::remove(tree_.Path(mp3));
      ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path(mp3)}));
      SetTime(mp3, yesterday);
      ASSERT_EQ(Identity(mp3), "");
    }
    ASSERT_NE(Identity(o.rel + "hour.mp3"), "");
    // New audio an hour later; new audio from a backup, older; the old
    // mirror's sources older and newer.
    Flac(src + "hour.flac", "tone3.wav", "hour");
    SetTime(src + "hour.flac", yesterday + std::chrono::seconds(3600));
    Flac(src + "restored.flac", "tone3.wav", "restored");
    SetTime(src + "restored.flac", yesterday - std::chrono::seconds(10));
    SetTime(src + "old.flac", yesterday - std::chrono::seconds(10));
    SetTime(src + "newer.flac", yesterday + std::chrono::seconds(10));
    const std::string old_mp3 = tree_.Read(o.rel + "old.mp3");
    NoteStarts("Prog/FLAC/flac", tools_.at("flac"), starts);

    const Outcome run = Run({"--update", "--log", log_, in, out});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> updated = {"newer", "restored"};
    if (!o.fat) updated.push_back("hour");
    std::vector<std::string> lines;
    for (const std::string& name : updated) {
      lines.push_back("Transfering: " + in + name + ".flac to " + out + name + ".mp3");
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(StageFive(run), lines);
    EXPECT_EQ(Lines(tree_.Read(starts), "\n").size(), updated.size());
    EXPECT_EQ(tree_.Read(starts).find(in + "old.flac"), std::string::npos);
    EXPECT_EQ(tree_.Read(o.rel + "old.mp3"), old_mp3);
    EXPECT_EQ(Decoded(o.rel + "restored.mp3"), Decoded("tone3.wav"));

    // Each MP3 written has its source's time now: nothing more to do.
    const Outcome again = Run({"--update", "--log", log_, in, out});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(StageFive(again), std::vector<std::string>{});
    EXPECT_EQ(Lines(tree_.Read(starts), "\n").size(), updated.size());
  }
}

// A new encode that fails keeps the old MP3, and says so; a re-tag needs no
// encoder and is done all the same.
TEST_F(SyncCliTest, UpdateWhoseEncodeFailsKeepsTheOldMp3) {
  const std::optional<std::string> metaflac = FindProgramOnPath("metaflac");
  if (!metaflac) GTEST_SKIP() << "metaflac is not installed";
  tools_["metaflac"] = *metaflac;
  tree_.File("tone3.wav", testing::WavBytes(3000));
  Flac("In/a.flac", "tone.wav", "Song a");
  Flac("In/b.flac", "tone.wav", "Song b");
  const FileTime yesterday = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now() - std::chrono::hours(24));
  SetTime("In/a.flac", yesterday);
  SetTime("In/b.flac", yesterday);
  const Outcome first = Run({"--log", log_, in_, out_});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string old_a = tree_.Read("Out/a.mp3");
  Flac("In/a.flac", "tone3.wav", "Song a");
  ASSERT_TRUE(
      Tool("metaflac", {"--remove-tag=TITLE", "--set-tag=TITLE=New b", tree_.Path("In/b.flac")}));
  // An encoder that reads its input and fails.
  fs::remove(tree_.Path("Prog/Lame/lame"));
  tree_.File("Prog/Lame/lame", "#!/bin/sh\ncat > /dev/null\nexit 1\n");
  fs::permissions(tree_.Path("Prog/Lame/lame"), fs::perms::owner_all);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome run = Run({"--update", "--jobs", jobs, "--log", log_, in_, out_});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(StageFive(run),
              (std::vector<std::string>{"Failed to convert: " + in_ + "a.flac",
                                        "Updating tags: " + in_ + "b.flac to " + out_ + "b.mp3"}));
    EXPECT_NE(run.err.find("Failed to convert: " + in_ + "a.flac\n"), std::string::npos);
    EXPECT_EQ(tree_.Read("Out/a.mp3"), old_a);
    EXPECT_EQ(Title("Out/b.mp3"), "New b");
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    // The re-tagged MP3 is up to date, the other one is tried again; b is
    // touched for the next round.
    SetTime("In/b.flac", StatOf("Out/b.mp3")->modified + std::chrono::seconds(10));
  }
}

// Stopped while updates are on their way, the mirror holds under each name
// either its old MP3 or its whole new one, and nothing else.
TEST_F(SyncCliTest, InterruptDuringUpdatesLeavesEachMp3OldOrNewNeverAMix) {
  tree_.File("long.wav", testing::WavBytes(30000));
  const FileTime yesterday = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now() - std::chrono::hours(24));
  for (int k = 0; k < 8; ++k) {
    Flac("In/" + std::to_string(k) + ".flac", "tone.wav", "Old");
    SetTime("In/" + std::to_string(k) + ".flac", yesterday);
  }
  ASSERT_EQ(Run({"--jobs", "4", "--log", log_, in_, out_}).status, 0);
  std::map<std::string, std::string> old;
  for (const std::string& item : tree_.List("Out")) old[item] = tree_.Read(item);
  for (int k = 0; k < 8; ++k) Flac("In/" + std::to_string(k) + ".flac", "long.wav", "New");

  // Stopped once an MP3 is renewed (the new audio is longer) and others are
  // on their way.
  const Outcome run = Run({"--update", "--jobs", "4", "--log", log_, in_, out_}, SIGINT, [&] {
    bool renewed = false;
    bool writing = false;
    for (const std::string& item : tree_.List("Out")) {
      writing = writing || item.ends_with(".tmp");
      renewed = renewed || (old.contains(item) && fs::exists(tree_.Path(item)) &&
                            fs::file_size(tree_.Path(item)) != old.at(item).size());
    }
    return renewed && writing;
  });
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  std::vector<std::string> names;
  for (const auto& [item, bytes] : old) names.push_back(item);
  EXPECT_EQ(tree_.List("Out"), names);
  std::set<std::string> logged;
  for (const std::string& line : Lines(tree_.Read("run.log"), "\r\n")) {
    const std::size_t to = line.find(" to " + out_);
    if (line.starts_with("Transfering: ") && to != std::string::npos) {
      logged.insert("Out/" + line.substr(to + 4 + out_.size()));
    }
  }
  std::set<std::string> renewed;
  const std::size_t long_decoded = Decoded("long.wav");
  for (const auto& [item, bytes] : old) {
    SCOPED_TRACE(item);
    if (tree_.Read(item) == bytes) continue;
    renewed.insert(item);
    EXPECT_EQ(Title(item), "New");
    EXPECT_EQ(Decoded(item), long_decoded);
  }
  EXPECT_EQ(renewed, logged);
  EXPECT_GE(renewed.size(), 1U);
  EXPECT_LT(renewed.size(), 8U) << "the run ended before the signal";
}

// Every process whose command line names a path of the test's tree.
std::vector<std::string> ProcessesIn(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string text;
    if (FILE* f = std::fopen((entry.path() / "cmdline").c_str(), "rb")) {
      char buffer[4096];
      const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
      std::fclose(f);
      text.assign(buffer, n);
    }
    if (text.find(root) != std::string::npos) found.push_back(entry.path().filename().string());
  }
  return found;
}

TEST_F(SyncCliTest, InterruptStopsTheToolsAndLeavesNothingHalfDone) {
  tree_.File("long.wav", testing::WavBytes(60000));
  for (int k = 0; k < 8; ++k) Flac("In/" + std::to_string(k) + ".flac", "long.wav");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove_all(tree_.Path("Out"));
    tree_.Folder("Out");
    // Stopped while encoders write: a conversion's MP3 is on its way.
    const Outcome run = Run({"--jobs", "4", "--log", log_, in_, out_}, signal, [this] {
      for (const std::string& item : tree_.List("Out")) {
        if (item.ends_with(".tmp")) return true;
      }
      return false;
    });
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("Interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(Leftovers(), std::vector<std::string>());

    // The log is closed and whole, and tells of exactly the MP3s that exist.
    const std::vector<std::string> lines = Lines(tree_.Read("run.log"), "\r\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().find("<no line end>"), std::string::npos);
    std::set<std::string> logged;
    for (const std::string& line : lines) {
      const std::size_t to = line.find(" to " + out_);
      if (line.starts_with("Transfering: ") && to != std::string::npos) {
        logged.insert(line.substr(to + 4 + out_.size()));
      }
    }
    std::set<std::string> present;
    for (const std::string& item : tree_.List("Out")) present.insert(item.substr(4));
    EXPECT_EQ(present, logged);
    EXPECT_LT(present.size(), 8U) << "the run ended before the signal";

    // No tool goes on writing after the program has ended.
    std::vector<std::string> left = ProcessesIn(tree_.root());
    for (int k = 0; k < 100 && !left.empty(); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = ProcessesIn(tree_.root());
    }
    EXPECT_EQ(left, std::vector<std::string>());
  }
}

// A name may hold any byte but "/" and NUL on Linux: line ends, escape
// sequences, DEL. None of them may end a line of the log or of standard
// output, forge one, or reach a terminal raw; the status follows what
// happened, not what a name says.
TEST_F(SyncCliTest, NamesWithControlCharactersForgeNoLineAndReachNoTerminalRaw) {
  const std::string forged =
      "x.mp3 to out.mp3\nFailed to delete: precious.mp3\r\nTransfering: y.mp3";
  const std::string title = "Title \x1b]0;pwned\x07 \x7f\ttab.mp3";
  tree_.File("In/" + forged, "forged");
  tree_.File("In/" + title, "title");
  const std::string log = tree_.Path("run.log");
  const Outcome o = Run({"--jobs", "2", "--log", log, tree_.Path("In"), tree_.Path("Out")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(tree_.Read("Out/" + forged), "forged");
  EXPECT_EQ(tree_.Read("Out/" + title), "title");

  const auto safe = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      out += (byte < 0x20 && c != '\t') || byte == 0x7f ? "\xEF\xBF\xBD" : std::string(1, c);
    }
    return out;
  };
  const std::string in = tree_.Path("In/");
  const std::string out = tree_.Path("Out/");
  std::vector<std::string> transfers = {
      "Transfering: " + safe(in + forged) + " to " + safe(out + forged),
      "Transfering: " + safe(in + title) + " to " + safe(out + title)};
  std::vector<std::string> lines = Lines(tree_.Read("run.log"), "\r\n");
  ASSERT_EQ(lines.size(), 11U) << ::testing::PrintToString(lines);
  std::vector<std::string> last(lines.end() - 2, lines.end());
  std::sort(last.begin(), last.end());
  std::sort(transfers.begin(), transfers.end());
  EXPECT_EQ(last, transfers);
  for (const std::string& text : {tree_.Read("run.log"), o.out, o.err}) {
    for (const std::string& line : Lines(text, text == o.out || text == o.err ? "\n" : "\r\n")) {
      for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\t') || byte == 0x7f)
            << "control character " << int{byte} << " in " << line;
      }
    }
  }
  // Standard output carries the same lines as the log.
  EXPECT_EQ(Lines(o.out, "\n"), lines);
}

TEST_F(SyncCliTest, ClosedStandardOutputDoesNotCutTheRunShort) {
  // korvane-sync | head -1: the reader is gone after the first line.
  EveryKindOfTrack();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::vector<std::string> argv = {pf_ + "korvane-sync", "--jobs", "4", "--log", log_, in_, out_};
  std::vector<char*> c_argv;
  for (std::string& a : argv) c_argv.push_back(a.data());
  c_argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Every one of the ten tracks reached the log and the output.
  const std::string log = tree_.Read("run.log");
  std::size_t transfers = 0;
  for (std::size_t at = log.find("Transfering: "); at != std::string::npos;
       at = log.find("Transfering: ", at + 1)) {
    ++transfers;
  }
  EXPECT_EQ(transfers, 10U) << log;
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_TRUE(tree_.Exists("Out/Live.At.Home.mp3"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(SyncCliTest, DryRunChangesNothingAndShowsWhatTheRunWillDo) {
  EveryKindOfTrack();
  tree_.File("Out/Artist/Song.mp3", "kept");
  const auto before = Snapshot();
  const Outcome dry = Run({"--dry-run", in_, out_});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(Snapshot(), before);  // the default log in the program folder included

  const Outcome run = Run({"--jobs", "3", "--log", log_, in_, out_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dry.out, run.out);
  EXPECT_NE(dry.out.find("Removing: Gone\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("Deleting: " + out_ + "stale.mp3\n"), std::string::npos);
}

// A first run into a folder of documents deletes nothing without --yes;
// with it, it goes on and leaves the mark of a mirror, after which the run
// no longer asks. A mirror of tracks made by an earlier version is not
// asked about.
TEST_F(SyncCliTest, FolderOfDocumentsIsEmptiedOnlyWithYesAndAMirrorIsNotAskedAbout) {
  Flac("In/01.flac");
  tree_.File("Out/Documents/letter.txt", "dear");
  tree_.File("Out/notes.txt", "notes");
  const auto before = Snapshot();
  const Outcome refused = Run({"--log", log_, in_, out_});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("The output folder holds 2 files that are not music, such as " + out_ +
                             "Documents/letter.txt. They will be deleted. Nothing was "
                             "changed: to go on, run again with --yes.\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(tree_.Exists("Out/.korvane-mirror"));

  EXPECT_EQ(Run({"--yes", "--log", log_, in_, out_}).status, 0);
  EXPECT_TRUE(tree_.Exists("Out/.korvane-mirror"));
  EXPECT_EQ(tree_.List("Out"), std::vector<std::string>{"Out/01.mp3"});
  tree_.File("Out/stray.txt", "a mirror's own stale file");
  EXPECT_EQ(Run({"--log", log_, in_, out_}).status, 0) << "a mirror: not asked";
  EXPECT_FALSE(tree_.Exists("Out/stray.txt"));

  // An earlier version's mirror: tracks, art and a playlist, no mark.
  std::filesystem::remove(tree_.Path("Out/.korvane-mirror"));
  tree_.File("Out/Old/gone.mp3", "old");
  tree_.File("Out/Old/cover.jpg", "art");
  tree_.File("Out/Old/list.m3u", "gone.mp3\n");
  EXPECT_EQ(Run({"--log", log_, in_, out_}).status, 0);
  EXPECT_FALSE(tree_.Exists("Out/Old"));
  EXPECT_TRUE(tree_.Exists("Out/.korvane-mirror"));
}

// A lower level makes every converted track smaller, whatever its kind,
// and a mirror made at one level is not converted again at another.
TEST_F(SyncCliTest, QualityIsLamesLevelForEveryTrack) {
  ASSERT_TRUE(Tool(
      "ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "anoisesrc=d=4:c=pink:a=0.3",
                 "-ac", "2", "-ar", "44100", tree_.Path("noise.wav")}));
  Flac("In/noise.flac", "noise.wav");
  ASSERT_TRUE(
      Tool("oggenc", {"--quiet", "-o", tree_.Path("In/noise2.ogg"), tree_.Path("noise.wav")}));
  const std::string small = tree_.Path("Small/");
  tree_.Folder("Small");
  ASSERT_EQ(Run({"--log", log_, in_, out_}).status, 0);
  ASSERT_EQ(Run({"--quality", "9", "--log", log_, in_, small}).status, 0);
  for (const char* mp3 : {"noise.mp3", "noise2.mp3"}) {
    SCOPED_TRACE(mp3);
    const std::size_t best = tree_.Read(std::string("Out/") + mp3).size();
    const std::size_t least = tree_.Read(std::string("Small/") + mp3).size();
    EXPECT_LT(least * 2, best) << least << " against " << best;
  }
  const Outcome again = Run({"--quality", "9", "--log", log_, in_, out_});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("Transfering"), std::string::npos) << again.out;
}

// A profile holds a device's options, so that it and the two folders are
// the whole command; an option given on the command line wins over it.
TEST_F(SyncCliTest, ProfileHoldsTheOptionsAndTheCommandLineWins) {
  Flac("In/01.flac");
  tree_.File("In/cover.jpg", "art");
  tree_.File("In/list.m3u8", "01.flac\n");
  tree_.File("car.ini",
             "; the car stick\n[korvane-sync]\nart = true\nplaylists = true\nfat-names = false\n");
  const Outcome run = Run({"--profile", tree_.Path("car.ini"), "--log", log_, in_, out_});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree_.List("Out"),
            (std::vector<std::string>{"Out/01.mp3", "Out/cover.jpg", "Out/list.m3u8"}));
  EXPECT_EQ(tree_.Read("Out/list.m3u8"), "01.mp3\n");

  // --jobs on the command line wins: the profile's value, which alone is
  // refused, is not even looked at; the profile's flags still hold.
  tree_.File("phone.ini", "jobs = 0\nart = true\n");
  fs::remove(tree_.Path("Out/cover.jpg"));
  tree_.File("In/02.flac", tree_.Read("In/01.flac"));
  tree_.File("In/03.flac", tree_.Read("In/01.flac"));
  const Outcome one =
      Run({"--jobs", "2", "--profile", tree_.Path("phone.ini"), "--log", log_, in_, out_});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(tree_.Exists("Out/cover.jpg"));
  EXPECT_TRUE(tree_.Exists("Out/02.mp3") && tree_.Exists("Out/03.mp3"));
  EXPECT_FALSE(tree_.Exists("Out/list.m3u8")) << "no playlists in this profile: deleted";
}

// Over an untidy mirror (stale folders and files, a file where a folder
// goes, a changed track, a tag-only change, art, a playlist), the dry run
// prints line for line what the real run after it logs, its failures and
// status included; after the real run, the dry run has nothing to say.
TEST_F(SyncCliTest, DryRunOverAnUntidyMirrorPrintsWhatTheRunThenDoes) {
  EveryKindOfTrack();
  tree_.File("Out/Gone/CD1/x.mp3", "old");
  tree_.File("Out/notes.txt", "stale");
  tree_.File("In/Artist/Album/cover.jpg", "art");
  tree_.File("In/Artist/Album/list.m3u8", "01 Song.flac\n02 Two.ogg\n");
  const std::vector<std::string> options = {"--update", "--art", "--playlists"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), options.begin(), options.end());
    return args;
  };
  // Its stale files are no music: the first run takes the user's word.
  ASSERT_EQ(Run(with({"--yes", "--log", log_, in_, out_})).status, 0);
  // A track whose audio changed, one whose tags alone did, a stale file, a
  // file where a folder goes.
  Flac("In/Vol. 2/Track.flac", "tone.wav", "Title of Track, again");
  tree_.File("other.wav", testing::WavBytes(3000));
  Flac("In/01.flac", "other.wav");
  tree_.Folder("In/Stray");
  Flac("In/Stray/s.flac");
  tree_.File("Out/Stray", "a file where a folder goes");
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(2);
  for (const char* rel : {"In/Vol. 2/Track.flac", "In/01.flac"}) {
    std::filesystem::last_write_time(tree_.Path(rel), later);
  }
  tree_.File("Out/Vol. 2/extra.txt", "stale");

  const auto before = Snapshot();
  const Outcome dry = Run(with({"--dry-run", in_, out_}));
  EXPECT_EQ(Snapshot(), before);
  const Outcome run = Run(with({"--log", log_, in_, out_}));
  EXPECT_EQ(dry.status, run.status) << dry.err << run.err;
  EXPECT_EQ(dry.out, run.out);
  EXPECT_EQ(run.status, 1) << "the stray file's folder";
  for (const std::string& line :
       {"Failed to create: " + out_ + "Stray (a file of that name is in the way)",
        "Deleting: " + out_ + "Stray", "Deleting: " + out_ + "Vol. 2/extra.txt",
        "Updating tags: " + in_ + "Vol. 2/Track.flac to " + out_ + "Vol. 2/Track.mp3",
        "Transfering: " + in_ + "01.flac to " + out_ + "01.mp3"}) {
    EXPECT_NE(dry.out.find(line + "\n"), std::string::npos) << line << "\n" << dry.out;
  }

  // The stray file gone, the next run makes its folder; then the mirror
  // is whole and a dry run has nothing to say.
  const Outcome next = Run(with({"--dry-run", in_, out_}));
  EXPECT_EQ(next.status, 0) << next.err;
  const Outcome made = Run(with({"--log", log_, in_, out_}));
  EXPECT_EQ(next.out, made.out);
  EXPECT_NE(made.out.find("Creating: Stray\n"), std::string::npos) << made.out;
  const Outcome last = Run(with({"--dry-run", in_, out_}));
  EXPECT_EQ(last.status, 0) << last.err;
  for (const char* line :
       {"\nCreating: ", "\nDeleting: ", "\nTransfering: ", "\nUpdating tags: ", "\nFailed to "}) {
    EXPECT_EQ(last.out.find(line), std::string::npos) << last.out;
  }
}

TEST_F(SyncCliTest, EmptyInputEmptiesTheOutputOnlyWithYes) {
  StaleOutput();
  const auto before = Snapshot({"Out"});
  const Outcome refused = Run({"--log", log_, in_, out_});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(Snapshot({"Out"}), before);

  const Outcome yes = Run({"--yes", "--log", log_, in_, out_});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(Snapshot({"Out"}), (std::map<std::string, std::string>{}));
}

TEST_F(SyncCliTest, BadUsageAndRefusedRunsChangeNothing) {
  StaleOutput();
  tree_.Folder("In/Sub");
  tree_.Link("To out", out_);  // a log through it is a log in the output
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of standard error
  };
  tree_.File("In/Sub/track.flac", "not audio");
  const std::string missing = tree_.Path("No such folder/");
  const std::string file = in_ + "Sub/track.flac";
  const std::string profile = tree_.Path("bad.ini");
  tree_.File("bad.ini", "; a stick\nart = true\nformat = opus\n");
  const std::string flags = tree_.Path("flags.ini");
  tree_.File("flags.ini", "[korvane-sync]\nupdate = maybe\n");
  const std::string jobs = tree_.Path("jobs.ini");
  tree_.File("jobs.ini", "jobs = 0\n");
  const std::string form = tree_.Path("form.ini");
  tree_.File("form.ini", "art = true\nplaylists\n");
  // Each refusal in one short line that says what is wrong; CLI11's own
  // ones are followed by its hint.
  const std::vector<Case> cases = {
      {{}, 2, "INPUT_FOLDER is required\n"},
      {{in_}, 2, "OUTPUT_FOLDER is required\n"},
      {{in_, out_, out_}, 2, "The following argument was not expected: " + out_ + "\n"},
      // Every bad number of jobs, however it is written, gets the one line:
      // an empty one (a script's unset variable) never means the default.
      {{"--jobs", "", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"\"\n"},
      {{"--jobs=", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"\"\n"},
      {{"-j=", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"\"\n"},
      {{"--jobs", "0", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"0\"\n"},
      {{"--jobs=00", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"00\"\n"},
      {{"--jobs", "-1", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"-1\"\n"},
      {{"--jobs", "x", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"x\"\n"},
      {{"--jobs", "1.5", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"1.5\"\n"},
      {{"-j", "+2", in_, out_}, 2, "--jobs must be a whole number of at least 1: \"+2\"\n"},
      {{"--jobs", "99999999999999999999999", in_, out_},
       2,
       "--jobs is too large: 99999999999999999999999\n"},
      {{"--bogus", in_, out_}, 2, "The following argument was not expected: --bogus\n"},
      {{"--quality", "10", in_, out_},
       2,
       "--quality must be LAME's level, a whole number from 0 to 9: \"10\"\n"},
      {{"--quality", "", in_, out_},
       2,
       "--quality must be LAME's level, a whole number from 0 to 9: \"\"\n"},
      // A profile's refusal names its file and line.
      {{"--profile", profile, in_, out_},
       2,
       "The profile " + profile +
           ", line 3: format is no option a profile sets (art, fat-names, formats, jobs, "
           "playlists, quality, update)\n"},
      {{"--profile", flags, in_, out_},
       2,
       "The profile " + flags + ", line 2: update: not true or false: maybe\n"},
      {{"--profile", jobs, in_, out_},
       2,
       "The profile " + jobs +
           ", line 1: jobs: --jobs must be a whole number of at least 1: \"0\"\n"},
      {{"--profile", form, in_, out_},
       2,
       "The profile " + form + ", line 2: no \"=\" in \"playlists\"\n"},
      {{"--profile", tree_.Path("none.ini"), in_, out_},
       2,
       "The profile cannot be read: " + tree_.Path("none.ini") + "\n"},
      {{"--log"}, 2, "--log: 1 required FILE missing\n"},
      {{"", out_}, 2, "The input folder is not a path: \"\"\n"},
      {{"--log", log_, missing, out_}, 2, "Input folder not found: " + missing + "\n"},
      {{"--log", log_, file, out_}, 2, "Input folder is not a folder: " + file + "\n"},
      {{"--log", log_, in_, missing}, 2, "Output folder not found: " + missing + "\n"},
      {{"--log", log_, in_, file}, 2, "Output folder is not a folder: " + file + "\n"},
      {{"--log", log_, in_, in_ + "Sub"},
       2,
       "Input and output folders must be different and must not contain each other.\n"},
      {{"--log", tree_.Path("No such folder/run.log"), in_, out_},
       3,
       "Cannot write the run log " + tree_.Path("No such folder/run.log") +
           ": Its folder does not exist. Name another log file with --log FILE.\n"},
      {{"--log", out_ + "run.log", in_, out_},
       2,
       "The run log must not be inside the output folder: " + out_ + "run.log\n"},
      {{"--log", tree_.Path("To out/run.log"), in_, out_},
       2,
       "The run log must not be inside the output folder: " + tree_.Path("To out/run.log") + "\n"},
      // The program unpacked into the mirror: stage 2 would remove it.
      {{"--log", "/dev/null", in_, tree_.Path("")},
       2,
       "The program folder must not be inside the output folder: " + pf_ + " (output folder " +
           tree_.Path("") + ")\n"},
  };
  const auto before = Snapshot();
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, run.err.find("Run with --help")), c.err);
    EXPECT_EQ(Snapshot(), before);
  }

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--dry-run"), std::string::npos) << help.out;
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("korvane-sync "), std::string::npos) << version.out;
}

// A run log in the input tree destroys a track (written over) or becomes an
// input file (a new one); one in the output tree would be deleted by stage
// 4; a folder, or a link that leads nowhere, is no log at all. Each is
// refused before anything is opened, however its path reaches the place,
// and the collection stays byte for byte as it was.
TEST_F(SyncCliTest, RunLogThatWouldDestroyOrFalsifyWhatTheRunWorksOnIsRefused) {
  tree_.Folder("In/A");
  Flac("In/A/Song.flac");
  tree_.Folder("Logs");
  tree_.Link("To in", in_);
  tree_.Link("Track link.log", in_ + "A/Song.flac");
  tree_.Link("Dangling.log", in_ + "A/New.flac");
  const std::string inside_input = "The run log must not be inside the input folder: ";
  struct Case {
    std::string log;
    std::string err;
    std::string input = "";  // the input folder as given, if not In
  };
  const std::vector<Case> cases = {
      {in_ + "A/Song.flac", inside_input + in_ + "A/Song.flac"},
      {in_ + "new.log", inside_input + in_ + "new.log"},
      {in_ + "New folder/run.log", inside_input + in_ + "New folder/run.log"},
      {in_ + "A/../A/x.log", inside_input + in_ + "A/x.log"},
      {tree_.Path("To in/A/x.log"), inside_input + tree_.Path("To in/A/x.log")},
      {tree_.Path("Track link.log"), inside_input + tree_.Path("Track link.log")},
      {tree_.Path("x.log"), "", tree_.Path("To in")},  // the input through a link: fine
      {in_ + "y.log", inside_input + in_ + "y.log", tree_.Path("To in")},
      {tree_.Path("Dangling.log"),
       "The run log is a link that leads nowhere: " + tree_.Path("Dangling.log")},
      {tree_.Path("Logs"), "The run log is a folder: " + tree_.Path("Logs")},
      {tree_.Path("Logs/"), "The run log is a folder: " + tree_.Path("Logs/")},
      {out_ + "Sub/run.log",
       "The run log must not be inside the output folder: " + out_ + "Sub/run.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const auto before = Snapshot({"In", "Out", "Prog", "Logs"});
    const auto collection = Snapshot({"In"});
    const Outcome run = Run({"--log", c.log, c.input.empty() ? in_ : c.input, out_});
    if (c.err.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Snapshot({"In"}), collection);
      EXPECT_NE(tree_.Read("x.log").find("Transfering: "), std::string::npos);
      fs::remove(c.log);
      fs::remove_all(tree_.Path("Out"));
      tree_.Folder("Out");
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err + "\n");
    EXPECT_EQ(Snapshot({"In", "Out", "Prog", "Logs"}), before);
  }
  // The null device takes a log as it is: nothing is written anywhere.
  const auto collection = Snapshot({"In"});
  const Outcome run = Run({"--log", "/dev/null", in_, out_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Snapshot({"In"}), collection);
  EXPECT_TRUE(tree_.Exists("Out/A/Song.mp3"));
  EXPECT_FALSE(tree_.Exists("Prog/logfile.txt"));
}

// Two runs over one output at once (a timer's and one started by hand):
// the second is refused before it reads or writes anything, or with --wait
// waits for the first to end. Every MP3 decodes to its source's length.
TEST_F(SyncCliTest, SecondRunOverTheSameOutputIsRefusedOrWaits) {
  tree_.File("long.wav", testing::WavBytes(20000));
  for (const char* name : {"a", "b", "c", "d"})
    Flac("In/" + std::string(name) + ".flac", "long.wav");
  const pid_t first = Start({"--jobs", "2", "--log", tree_.Path("first.log"), in_, out_}, "first");
  Until(Converting("Out"));

  const Outcome refused = Run({"--log", tree_.Path("second.log"), in_, out_});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.err, "Another run is using the output folder: " + out_ +
                             ". Run again once it has ended, or with --wait.\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(tree_.Exists("second.log"));

  const pid_t waiting = Start({"--wait", "--log", tree_.Path("third.log"), in_, out_}, "third");
  Until([this] { return !tree_.Read("third.err").empty(); });
  const Outcome done = Wait(first, "first");
  const Outcome waited = Wait(waiting, "third");
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(
      waited.err.rfind(
          "Another run is using the output folder: " + out_ + ". Waiting for it to end.\n", 0),
      0U)
      << waited.err;
  // It ran once the first had ended: nothing was left to transfer.
  EXPECT_EQ(tree_.Read("third.log").find("Transfering"), std::string::npos);
  ExpectWholeMp3s("In/", "Out/");
  EXPECT_EQ(tree_.List("Out").size(), 4U);
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// While a run goes on, a run over a folder below its output (which would
// delete its files in the making) or above it (which would remove its
// output) is refused with status 3 before it reads or writes anything,
// naming the running one's folder; a run into a folder beside it goes on.
TEST_F(SyncCliTest, RunsBelowOrAboveARunningOneAreRefusedBesideItNot) {
  tree_.File("long.wav", testing::WavBytes(20000));
  for (const char* name : {"a", "b", "c"}) Flac("In/" + std::string(name) + ".flac", "long.wav");
  tree_.Folder("In/Sub");  // so that the first run keeps its Sub
  tree_.Folder("Mirror/Out/Sub");
  tree_.Folder("Mirror/Beside");
  tree_.Folder("Empty");
  const std::string out = tree_.Path("Mirror/Out/");
  const pid_t first = Start({"--jobs", "1", "--log", tree_.Path("first.log"), in_, out}, "first");
  Until(Converting("Mirror/Out"));
  struct Case {
    const char* what;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"below", out + "Sub/", 3},
      {"above", tree_.Path("Mirror/"), 3},
      {"beside", tree_.Path("Mirror/Beside/"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run({"--yes", "--log", "/dev/null", tree_.Path("Empty/"), c.output});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 3) {
      EXPECT_EQ(run.err, "Another run is using the output folder: " + out +
                             ". Run again once it has ended, or with --wait.\n");
      EXPECT_EQ(run.out, "");
    }
  }
  const Outcome done = Wait(first, "first");
  EXPECT_EQ(done.status, 0) << done.err;
  ExpectWholeMp3s("In/", "Mirror/Out/");
}

// Where flock on a folder is refused (NFS), the output is locked through a
// file in it, which a second run finds taken and which goes with the run;
// where no lock at all can be taken, the run says so once and goes on.
TEST_F(SyncCliTest, LockFileWhereFoldersCannotBeLockedAndAWordWhereNothingCan) {
  tree_.File("long.wav", testing::WavBytes(20000));
  for (const char* name : {"a", "b", "c"}) Flac("In/" + std::string(name) + ".flac", "long.wav");
  UnderFlockShim("folders");
  const pid_t first = Start({"--jobs", "1", "--log", tree_.Path("first.log"), in_, out_}, "first");
  Until(Converting("Out"));
  EXPECT_TRUE(tree_.Exists("Out/.korvane-lock"));
  const Outcome refused = Run({"--log", tree_.Path("second.log"), in_, out_});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.err, "Another run is using the output folder: " + out_ +
                             ". Run again once it has ended, or with --wait.\n");
  const Outcome done = Wait(first, "first");
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(tree_.List("Out"), (std::vector<std::string>{"Out/a.mp3", "Out/b.mp3", "Out/c.mp3"}));

  UnderFlockShim("all");
  tree_.File("In/d.mp3", "d");
  const Outcome unlocked = Run({"--log", log_, in_, out_});
  EXPECT_EQ(unlocked.status, 0) << unlocked.err;
  const std::string notice =
      "The output folder cannot be locked: another run there would not be noticed";
  EXPECT_EQ(Lines(unlocked.err, "\n"), std::vector<std::string>{notice});
  const std::vector<std::string> logged = Lines(tree_.Read("run.log"), "\r\n");
  EXPECT_EQ(std::count(logged.begin(), logged.end(), notice), 1);
  EXPECT_EQ(tree_.Read("Out/d.mp3"), "d");
}

// A run killed outright (kill -9, a power cut) leaves no lock behind: the
// next run starts at once and deletes what the killed one left.
TEST_F(SyncCliTest, LockVanishesWithAKilledRunAndTheNextOneCleansUpAfterIt) {
  tree_.File("long.wav", testing::WavBytes(20000));
  for (const char* name : {"a", "b", "c"}) Flac("In/" + std::string(name) + ".flac", "long.wav");
  const pid_t killed = Start({"--jobs", "3", "--log", tree_.Path("first.log"), in_, out_}, "first");
  Until(Converting("Out"));
  kill(killed, SIGKILL);
  EXPECT_EQ(Wait(killed, "first").status, 128 + SIGKILL);
  // Its tools go on for a moment, into files the next run deletes.
  const Outcome next = Run({"--log", log_, in_, out_});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(tree_.Read("run.log").find("Deleting: " + out_ + ".korvane-"), std::string::npos)
      << tree_.Read("run.log");
  ExpectWholeMp3s("In/", "Out/");
  EXPECT_EQ(tree_.List("Out"), (std::vector<std::string>{"Out/a.mp3", "Out/b.mp3", "Out/c.mp3"}));
}

// Runs from one program folder at once over other folders, one job each:
// no run of the command line shares the window's Temp.wav any more, so each
// mirror holds its own sources' audio, and a window's Temp.wav is left alone.
TEST_F(SyncCliTest, RunsFromOneProgramFolderAtOnceKeepTheirAudioApart) {
  tree_.File("three.wav", testing::WavBytes(3000));
  tree_.File("five.wav", testing::WavBytes(5000));
  tree_.Folder("In2");
  for (const char* name : {"a", "b", "c"}) {
    Flac("In/" + std::string(name) + ".flac", "three.wav");
    Flac("In2/" + std::string(name) + ".flac", "five.wav");
  }
  tree_.Folder("Out2");
  tree_.File("Prog/Temp.wav", "a window's");
  const pid_t one = Start({"--jobs", "1", "--log", tree_.Path("one.log"), in_, out_}, "one");
  const pid_t two = Start(
      {"--jobs", "1", "--log", tree_.Path("two.log"), tree_.Path("In2/"), tree_.Path("Out2/")},
      "two");
  EXPECT_EQ(Wait(one, "one").status, 0);
  EXPECT_EQ(Wait(two, "two").status, 0);
  ExpectWholeMp3s("In/", "Out/");
  ExpectWholeMp3s("In2/", "Out2/");
  EXPECT_EQ(tree_.List("Out2").size(), 3U);
  EXPECT_EQ(tree_.Read("Prog/Temp.wav"), "a window's");
}

// A full output (a USB stick): a FLAC whose 1.9 MB cover does not fit once
// tagged left a truncated MP3 under its final name, its tag claiming more
// bytes than the file holds, reported as transferred. Now the track fails
// and is tried again on the next run, the full output is told once, and no
// further track is tried. Every MP3 that stands there is whole.
// The lines of a verification: each damaged and stale track's, sorted, and
// the summary.
std::vector<std::string> Findings(const std::string& out) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(out, "\n")) {
    if (line.starts_with("Damaged: ") || line.starts_with("Stale: ") ||
        line.starts_with("Verified ") || line.starts_with("Repaired ")) {
      found.push_back(line);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A mirror damaged as a stick damages one, each track another way: the
// verification names exactly the damaged and the stale ones, with status
// 1; --update transfers them again, and then all are good.
TEST_F(SyncCliTest, VerifyNamesEachDamagedAndStaleTrackAndUpdateRepairsThem) {
  tree_.File("other.wav", testing::WavBytes(1000));
  // Long enough for a run of zeros before the last frames that a quick
  // check reads.
  tree_.File("long.wav", testing::WavBytes(8000));
  tree_.Folder("In/A");
  for (const char* name : {"half", "zeros", "header", "edited", "good", "foreign"}) {
    Flac("In/A/" + std::string(name) + ".flac",
         name == std::string("zeros") ? "long.wav" : "tone.wav");
  }
  ASSERT_TRUE(
      Tool("oggenc", {"--quiet", "-o", tree_.Path("In/A/cut.ogg"), tree_.Path("tone.wav")}));
  ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("In/A/copy.mp3")}));
  ASSERT_EQ(Run({"--log", log_, in_, out_}).status, 0);

  const auto damage = [&](const std::string& rel, const std::function<void(std::string&)>& how) {
    std::string bytes = tree_.Read(rel);
    how(bytes);
    tree_.File(rel, bytes);
  };
  const auto audio_start = [&](const std::string& rel) {
    return testing::WalkId3v2(tree_.Read(rel)).end;
  };
  damage("Out/A/half.mp3", [](std::string& b) { b.resize(b.size() / 2); });
  damage("Out/A/cut.mp3", [](std::string& b) { b.resize(b.size() - 100); });
  const std::size_t zeros_at = audio_start("Out/A/zeros.mp3") + 3000;
  damage("Out/A/zeros.mp3", [&](std::string& b) { b.replace(zeros_at, 2000, 2000, '\0'); });
  const std::size_t header_at = audio_start("Out/A/header.mp3");
  damage("Out/A/header.mp3", [&](std::string& b) { b.replace(header_at, 4, 4, '\0'); });
  damage("Out/A/copy.mp3", [](std::string& b) { b[10] = static_cast<char>(b[10] ^ 1); });
  // Other audio in the source, its time kept older than the MP3's, so that
  // only the identity tells: an update by the times would pass it over.
  const FileTime made = StatOf("Out/A/edited.mp3")->modified;
  Flac("In/A/edited.flac", "other.wav");
  SetTime("In/A/edited.flac", made - std::chrono::hours(24));
  // Another program's MP3: no identity.
  ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("Out/A/foreign.mp3")}));

  const std::string a = out_ + "A/";
  const std::vector<std::string> full = {
      "Damaged: " + a + "copy.mp3 (bytes differ from its source)",
      "Damaged: " + a + "cut.mp3 (ends early)",
      "Damaged: " + a + "half.mp3 (ends early)",
      "Damaged: " + a + "header.mp3 (no MPEG frame at the start of its audio)",
      "Stale: " + a + "edited.mp3",
      "Verified 8 tracks: 1 good, 4 damaged, 1 stale, 1 foreign",
  };
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome run = Run({"--verify", "--jobs", jobs, "--log", log_, in_, out_});
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> found = Findings(run.out);
    // The frame a decode error names depends on the encoder.
    const auto zeros = std::find_if(found.begin(), found.end(), [&](const std::string& line) {
      return line.starts_with("Damaged: " + a + "zeros.mp3 (decode error at frame ");
    });
    ASSERT_NE(zeros, found.end()) << run.out;
    found.erase(zeros);
    std::vector<std::string> expected = full;
    expected.back() = "Verified 8 tracks: 1 good, 5 damaged, 1 stale, 1 foreign";
    EXPECT_EQ(found, expected);
  }
  // The header and the last frames only: the zeroed run before them is not
  // read.
  const Outcome quick = Run({"--verify=quick", "--log", log_, in_, out_});
  EXPECT_EQ(quick.status, 1) << quick.err;
  std::vector<std::string> quick_found = full;
  quick_found.back() = "Verified 8 tracks: 2 good, 4 damaged, 1 stale, 1 foreign";
  EXPECT_EQ(Findings(quick.out), quick_found);

  const Outcome repair = Run({"--verify", "--update", "--log", log_, in_, out_});
  EXPECT_EQ(repair.status, 0) << repair.err;
  // The edited source is older than its MP3, but its time is not the one
  // the MP3 was stamped with: the update's own stage takes it, and the
  // verification after it finds the five damaged ones.
  EXPECT_NE(repair.out.find("Transfering: " + in_ + "A/edited.flac to " + a + "edited.mp3\n"),
            std::string::npos)
      << repair.out;
  EXPECT_NE(repair.out.find("Repaired 5 of 5 tracks\n"), std::string::npos) << repair.out;
  // One log holds both runs, what was found between them, and the repair.
  const std::string log = tree_.Read("run.log");
  const std::string first = "1/5: Analyzing folders structure...";
  EXPECT_NE(log.find(first), log.rfind(first)) << log;
  const std::size_t found_at = log.find("Damaged: " + a + "half.mp3 (ends early)");
  EXPECT_NE(found_at, std::string::npos) << log;
  EXPECT_LT(found_at, log.rfind(first));
  EXPECT_TRUE(log.ends_with("Repaired 5 of 5 tracks\r\n")) << log;
  const Outcome clean = Run({"--verify", "--log", log_, in_, out_});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(Findings(clean.out),
            std::vector<std::string>{"Verified 8 tracks: 7 good, 0 damaged, 0 stale, 1 foreign"});
  EXPECT_EQ(tree_.Read("Out/A/copy.mp3"), tree_.Read("In/A/copy.mp3"));
  // As another decoder finds them.
  for (const char* stem : {"half", "zeros", "header", "edited"}) {
    EXPECT_EQ(Samples(std::string("Out/A/") + stem + ".mp3"),
              Samples(std::string("In/A/") + stem + ".flac"))
        << stem;
  }
}

// The verification's progress line: verified of total and the rate, which
// the next stage no longer shows.
TEST(ConsoleTest, ProgressLineShowsTheTracksVerifiedAndTheRate) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  cli::Console console(out, err, false);
  console.SetStage("Verifying");
  console.SetCount(3, 10);
  console.SetBytes(40'000'000);
  console.Redraw(true);
  console.SetStage("Next");
  console.Redraw(true);
  std::rewind(err);
  std::string text;
  for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) text += static_cast<char>(c);
  std::fclose(out);
  std::fclose(err);
  const std::vector<std::string> lines = Lines(text, "\n");
  ASSERT_EQ(lines.size(), 2U) << text;
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("Verifying 3 of 10, [0-9]+\\.[0-9] MB/s, 0:00 elapsed, .* left")))
      << lines[0];
  EXPECT_EQ(lines[1].find("MB/s"), std::string::npos) << lines[1];
}

// A damaged track whose new file finds no room: the old one stays, and it
// is still damaged.
TEST_F(SyncCliTest, DamagedTrackOnAFullDiskKeepsItsOldFile) {
  const testing::SmallDisk stick(tree_.Path("Stick"), 1024);
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  Flac("In/a.flac");
  const std::string stick_root = tree_.Path("Stick/");
  ASSERT_EQ(Run({"--log", log_, in_, stick_root}).status, 0);
  std::string damaged = tree_.Read("Stick/a.mp3");
  damaged.resize(damaged.size() / 2);
  tree_.File("Stick/a.mp3", damaged);
  // What fills the stick is a good copy of an input track, which the run
  // keeps.
  const std::string filler(stick.Room() > 8192 ? stick.Room() - 8192 : 0, 'f');
  tree_.File("In/filler.mp3", filler);
  tree_.File("Stick/filler.mp3", filler);
  const Outcome run = Run({"--verify", "--update", "--log", log_, in_, stick_root});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string line = "Damaged: " + stick_root + "a.mp3 (ends early)";
  const std::vector<std::string> lines = Lines(run.out, "\n");
  // Found, and found again after the transfer that found no room.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2) << run.out;
  EXPECT_NE(run.err.find("Output folder full: " + stick_root), std::string::npos) << run.err;
  EXPECT_EQ(tree_.Read("Stick/a.mp3"), damaged);
  EXPECT_EQ(tree_.List("Stick"), (std::vector<std::string>{"Stick/a.mp3", "Stick/filler.mp3"}));
}

TEST_F(SyncCliTest, FullOutputIsToldOnceAndLeavesNoMp3ThatIsNotWhole) {
  const testing::SmallDisk stick(tree_.Path("Stick"), 1024);
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                              "nullsrc=s=800x800,geq=random(1)*255:random(2)*255:random(3)*255",
                              "-frames:v", "1", tree_.Path("cover.png")}));
  ASSERT_TRUE(Tool("flac", {"--silent", "-f", "--tag=TITLE=Song",
                            "--picture=3|image/png|||" + tree_.Path("cover.png"), "-o",
                            tree_.Path("In/Song.flac"), tree_.Path("tone.wav")}));
  for (const char* name : {"b", "c", "d", "e"}) Flac("In/" + std::string(name) + ".flac");
  const std::string stick_root = tree_.Path("Stick/");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    for (const std::string& item : tree_.List("Stick")) fs::remove(tree_.Path(item));
    stick.Resize(1024);
    const Outcome run = Run({"--jobs", jobs, "--log", log_, in_, stick_root});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(tree_.Read("run.log"), "\r\n");
    const std::string full = "Output folder full: " + stick_root;
    ASSERT_EQ(std::count(lines.begin(), lines.end(), full), 1) << run.out;
    EXPECT_EQ(lines.back(), full) << "nothing after it";
    EXPECT_EQ(lines[lines.size() - 2], "Failed to convert: " + in_ + "Song.flac");
    EXPECT_NE(run.err.find(full + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(tree_.Exists("Stick/Song.mp3"));
    ExpectWholeMp3s("In/", "Stick/");
    for (const std::string& item : tree_.List("Stick")) {
      EXPECT_TRUE(item.ends_with(".mp3")) << item;
    }

    // With room, the next run converts it, cover and all.
    stick.Resize(8192);
    const Outcome again = Run({"--jobs", jobs, "--log", log_, in_, stick_root});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Title("Stick/Song.mp3"), "Song");
    ExpectWholeMp3s("In/", "Stick/");
    EXPECT_EQ(tree_.List("Stick").size(), 5U);
  }
}

// What the run writes for a source takes the source's permission bits, as
// far as the umask allows: a private track or playlist stays private in the
// mirror, whether converted, rewritten or copied.
TEST_F(SyncCliTest, WrittenFilesTakeTheirSourcesPermissionBitsWithinTheUmask) {
  Flac("In/private.flac");
  Flac("In/shared.flac");
  tree_.File("In/private.m3u", "private.flac\r\nshared.flac\r\n");  // rewritten: .mp3
  tree_.File("In/cover.jpg", "jpeg");
  struct Case {
    const char* source;
    mode_t mode;
    const char* output;
    mode_t expected;  // under the umask 027
  };
  const Case cases[] = {
      {"In/private.flac", 0600, "Out/private.mp3", 0600},
      {"In/shared.flac", 0664, "Out/shared.mp3", 0640},
      {"In/private.m3u", 0600, "Out/private.m3u", 0600},
      {"In/cover.jpg", 0600, "Out/cover.jpg", 0600},
  };
  for (const Case& c : cases) fs::permissions(tree_.Path(c.source), fs::perms(c.mode));
  const mode_t before = ::umask(027);
  const Outcome run = Run({"--art", "--playlists", "--log", log_, in_, out_});
  ::umask(before);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree_.Read("Out/private.m3u"), "private.mp3\r\nshared.mp3\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const auto mode = static_cast<mode_t>(fs::status(tree_.Path(c.output)).permissions());
    EXPECT_EQ(mode & 0777, c.expected) << std::oct << mode;
  }
}

TEST_F(SyncCliTest, RunLogOnAFullDiskNamesTheFileAndTheCause) {
  const testing::SmallDisk disk(tree_.Path("Log disk"), 64);
  if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
  EveryKindOfTrack();
  disk.Fill();
  const std::string log = tree_.Path("Log disk/run.log");
  const Outcome run = Run({"--log", log, in_, out_});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Cannot write the run log " + log +
                         ": No space left on device. Name another log file with --log FILE.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// True when FAT, exFAT and NTFS hold the name `name` as it is written.
bool FatHolds(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\"*:<>?\\|").find(c) != std::string::npos) {
      return false;
    }
  }
  std::string device = name.substr(0, name.find('.'));
  for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::set<std::string> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  return !kDevices.contains(device);
}

// A collection for a device: art, playlists, and names that a FAT stick
// cannot hold (":", "?", a trailing dot, a device name).
class DeviceCliTest : public SyncCliTest {
 protected:
  void SetUp() override {
    SyncCliTest::SetUp();
    if (IsSkipped()) return;
    tree_.Folder("In/Live: 1999./CD1");
    tree_.Folder("In/Best Of");
    tree_.Folder("In/Plain");
    Flac("In/Live: 1999./CD1/What?.flac", "tone.wav", "What");
    Flac("In/Best Of/CON.flac", "tone.wav", "Con");
    ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("In/Best Of/b.mp3")}));
    ASSERT_TRUE(
        Tool("oggenc", {"--quiet", "-o", tree_.Path("In/Plain/a.ogg"), tree_.Path("tone.wav")}));
    tree_.File("In/Live: 1999./cover.jpg", "jpeg bytes");
    tree_.File("In/Best Of/Front.JPG", "JPEG bytes");
    tree_.File("In/Plain/back.jpg", "no folder art");
    tree_.File("In/Best Of/best.m3u8",
               "#EXTM3U\n#EXTINF:1,Con\nCON.flac\n"
               "../Live: 1999./CD1/What?.flac\n" +
                   in_ + "Best Of/b.mp3\nnot here.flac\n");
    tree_.File("In/Live: 1999./live.m3u", "CD1/What?.flac\r\n../Plain/a.ogg\r\n");
  }

  // The entries of the mirror's playlist `rel` that are no comment, each
  // as a path: absolute, or relative to the playlist's folder.
  std::vector<std::string> PlaylistEntries(const std::string& rel) const {
    std::vector<std::string> entries;
    const std::string folder = fs::path(tree_.Path(rel)).parent_path().string() + "/";
    std::string text = tree_.Read(rel);
    std::erase(text, '\r');
    for (const std::string& line : Lines(text, "\n")) {
      if (line.empty() || line[0] == '#') continue;
      entries.push_back(line[0] == '/' ? line : folder + line);
    }
    return entries;
  }
};

// What a car stick needs, from outside: one run with the three options
// onto an output that refuses the names FAT cannot hold mirrors the art,
// writes playlists whose entries are MP3s of the mirror, and gives every
// item a name FAT holds; a dry run showed just that, a second run does
// nothing, and without the options the same tree gives what it always has.
TEST_F(DeviceCliTest, AllThreeOptionsMakeAMirrorForAFatStick) {
  UnderFatShim(out_);
  const std::vector<std::string> all = {"--art", "--playlists", "--fat-names", "--jobs", "4",
                                        "--log", log_,          in_,           out_};
  std::vector<std::string> expected = {
      "Transfering: " + in_ + "Live: 1999./CD1/What?.flac to " + out_ + "Live_ 1999/CD1/What_.mp3",
      "Transfering: " + in_ + "Live: 1999./cover.jpg to " + out_ + "Live_ 1999/cover.jpg",
      "Transfering: " + in_ + "Live: 1999./live.m3u to " + out_ + "Live_ 1999/live.m3u",
      "Transfering: " + in_ + "Best Of/CON.flac to " + out_ + "Best Of/CON_.mp3",
      "Transfering: " + in_ + "Best Of/b.mp3 to " + out_ + "Best Of/b.mp3",
      "Transfering: " + in_ + "Best Of/Front.JPG to " + out_ + "Best Of/Front.JPG",
      "Transfering: " + in_ + "Best Of/best.m3u8 to " + out_ + "Best Of/best.m3u8",
      "Transfering: " + in_ + "Plain/a.ogg to " + out_ + "Plain/a.mp3",
  };
  std::sort(expected.begin(), expected.end());

  const Outcome dry = Run({"--dry-run", "--art", "--playlists", "--fat-names", in_, out_});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(StageFive(dry), expected);
  EXPECT_EQ(tree_.List("Out"), std::vector<std::string>()) << "a dry run changes nothing";

  const Outcome run = Run(all);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StageFive(run), expected);
  EXPECT_EQ(run.err.find(kFatNamesHint), std::string::npos) << run.err;
  for (const std::string& item : tree_.List("Out")) {
    std::string rest = item.substr(4);
    if (rest.ends_with('/')) rest.pop_back();
    for (const std::string& name : Lines(rest + "/", "/")) EXPECT_TRUE(FatHolds(name)) << item;
  }
  EXPECT_EQ(tree_.Read("Out/Live_ 1999/cover.jpg"), "jpeg bytes");
  EXPECT_EQ(tree_.Read("Out/Best Of/Front.JPG"), "JPEG bytes");
  EXPECT_FALSE(tree_.Exists("Out/Plain/back.jpg"));
  EXPECT_EQ(tree_.Read("Out/Best Of/best.m3u8"),
            "#EXTM3U\n#EXTINF:1,Con\nCON_.mp3\n../Live_ 1999/CD1/What_.mp3\n" + out_ +
                "Best Of/b.mp3\nnot here.flac\n");
  // Every entry that named a track of the input is an MP3 of the mirror;
  // the one that named nothing stays as it was.
  for (const auto& [playlist, count] :
       {std::pair<std::string, std::size_t>{"Out/Best Of/best.m3u8", 4},
        {"Out/Live_ 1999/live.m3u", 2}}) {
    const std::vector<std::string> entries = PlaylistEntries(playlist);
    EXPECT_EQ(entries.size(), count) << playlist;
    for (const std::string& entry : entries) {
      if (entry.ends_with("/not here.flac")) continue;
      SCOPED_TRACE(playlist + ": " + entry);
      const fs::path file = fs::weakly_canonical(entry);
      EXPECT_TRUE(fs::is_regular_file(file));
      EXPECT_EQ(file.extension(), ".mp3");
      EXPECT_TRUE(file.string().starts_with(out_));
      EXPECT_GT(Samples(file.string().substr(tree_.root().size())), 0);
    }
  }
  EXPECT_EQ(Title("Out/Live_ 1999/CD1/What_.mp3"), "What");
  EXPECT_EQ(Samples("Out/Best Of/CON_.mp3"), Samples("In/Best Of/CON.flac"));

  const auto mirror = Snapshot({"Out"});
  const Outcome again = Run(all);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(
      Lines(again.out, "\n"),
      (std::vector<std::string>{"1/5: Analyzing folders structure...", "",
                                "2/5: Removing folders from destination...", "",
                                "3/5: Creating output directory tree...", "",
                                "4/5: Deleting output files...", "", "5/5: Adding new files..."}));
  EXPECT_EQ(Snapshot({"Out"}), mirror);

  // Without the options: tracks only, under their own names, which the
  // output refuses as it always did.
  tree_.Folder("Out2");
  const std::string out2 = tree_.Path("Out2/");
  UnderFatShim(out2);
  const Outcome plain = Run({"--log", log_, in_, out2});
  EXPECT_EQ(plain.status, 1) << plain.err;
  std::vector<std::string> refused;
  for (const std::string& line : Lines(plain.err, "\n")) {
    if (line.starts_with("Failed to")) refused.push_back(line);
  }
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{"Failed to create: " + out2 + "Best Of/CON.mp3",
                                               "Failed to create: " + out2 + "Live: 1999."}));
  EXPECT_EQ(plain.err.find(kFatNamesHint), std::string::npos) << "the shim's disk is no FAT";
  EXPECT_EQ(tree_.List("Out2"), (std::vector<std::string>{"Out2/Best Of/", "Out2/Best Of/b.mp3",
                                                          "Out2/Plain/", "Out2/Plain/a.mp3"}));
}

// Two inputs of a folder that map to one name: the first by bytes keeps
// it, the other is a failure of the run on every run.
TEST_F(DeviceCliTest, InputsThatMeetAtOneFatNameMakeStatusOneOnEveryRun) {
  Flac("In/Plain/a:b.flac", "tone.wav", "colon");
  Flac("In/Plain/a_b.flac", "tone.wav", "underscore");
  UnderFatShim(out_);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const Outcome run = Run({"--fat-names", "--log", log_, in_, out_});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string refused = "Failed to create: " + in_ + "Plain/a_b.flac";
    EXPECT_NE(run.err.find(refused + "\n"), std::string::npos) << run.err;
    EXPECT_NE(tree_.Read("run.log").find("\r\n" + refused + "\r\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Transfering: " + in_ + "Plain/a_b.flac"), std::string::npos);
    EXPECT_EQ(Title("Out/Plain/a_b.mp3"), "colon");
  }
}

// A run onto a real exFAT stick that refused a name ends with a hint to
// map the names; with the mapping the same run holds them all.
TEST_F(DeviceCliTest, RefusedNameOnAFatOutputEndsWithTheHint) {
  const testing::ExfatStick stick(tree_.Path("stick.img"), tree_.Path("Stick"));
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  fs::create_directory(tree_.Path("Stick/Mirror"));
  const std::string mirror = tree_.Path("Stick/Mirror/");
  const Outcome run = Run({"--log", log_, in_, mirror});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Failed to create: " + mirror), std::string::npos) << run.err;
  const std::vector<std::string> lines = Lines(run.err, "\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kFatNamesHint);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kFatNamesHint)), 1);

  const Outcome mapped = Run({"--fat-names", "--log", log_, in_, mirror});
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(mapped.err.find(kFatNamesHint), std::string::npos) << mapped.err;
  EXPECT_EQ(Title("Stick/Mirror/Live_ 1999/CD1/What_.mp3"), "What");
  EXPECT_TRUE(tree_.Exists("Stick/Mirror/Best Of/CON_.mp3"));
}

// Files whose extension is a track's in capitals are no tracks, and the
// command line says so once, naming one of them; other files are not
// counted, and a run without such files says nothing of them.
TEST_F(SyncCliTest, FilesWithATracksExtensionInCapitalsAreToldOfOnce) {
  tree_.Folder("In/A");
  for (const char* rel : {"In/A/Song.FLAC", "In/A/b.Mp3", "In/c.OGG"}) tree_.File(rel, "no track");
  tree_.File("In/notes.TXT", "text");
  ASSERT_TRUE(Tool("lame", {"--quiet", tree_.Path("tone.wav"), tree_.Path("In/A/track.mp3")}));
  const Outcome run = Run({"--log", log_, in_, out_});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string prefix = "Not tracks (extension in capitals): 3 files, such as ";
  const std::vector<std::string> lines = Lines(run.err, "\n");
  std::vector<std::string> told;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(told),
               [&](const std::string& line) { return line.starts_with("Not tracks"); });
  ASSERT_EQ(told.size(), 1U) << run.err;
  const std::set<std::string> named = {in_ + "A/Song.FLAC", in_ + "A/b.Mp3", in_ + "c.OGG"};
  EXPECT_TRUE(told[0].starts_with(prefix) && named.contains(told[0].substr(prefix.size())))
      << told[0];
  EXPECT_EQ(tree_.List("Out"), (std::vector<std::string>{"Out/A/", "Out/A/track.mp3"}));

  fs::remove(tree_.Path("In/A/Song.FLAC"));
  fs::remove(tree_.Path("In/A/b.Mp3"));
  const Outcome one = Run({"--log", log_, in_, out_});
  EXPECT_NE(one.err.find("Not tracks (extension in capitals): 1 file, such as " + in_ + "c.OGG\n"),
            std::string::npos)
      << one.err;
  fs::remove(tree_.Path("In/c.OGG"));
  const Outcome none = Run({"--log", log_, in_, out_});
  EXPECT_EQ(none.err.find("Not tracks"), std::string::npos) << none.err;
}

// On a real exFAT stick through FUSE, which ignores a change of the
// modification time alone, a converted track takes its source's time, and
// an update after it finds nothing to do and nothing to tell.
TEST_F(SyncCliTest, ConvertedTracksOnAnExfatStickTakeTheirSourcesTime) {
  using namespace std::chrono;
  const testing::ExfatStick stick(tree_.Path("stick.img"), tree_.Path("Stick"));
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  fs::create_directory(tree_.Path("Stick/Mirror"));
  const std::string mirror = tree_.Path("Stick/Mirror/");
  Flac("In/Song.flac");
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  SetTime("In/Song.flac", then);
  const auto native = CreateNativeFileSystem();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome outcome = Run({"--update", "--log", log_, in_, mirror});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("Times cannot be kept"), std::string::npos) << outcome.err;
    const std::optional<FileStat> mp3 = native->Stat(mirror + "Song.mp3");
    ASSERT_TRUE(mp3);
    EXPECT_FALSE(TimesDiffer(mp3->modified, then, OutputTimes::kUtc));
    const std::vector<std::string> work = StageFive(outcome);
    EXPECT_EQ(work.empty(), run == 2) << ::testing::PrintToString(work);
  }
}

// A real exFAT stick, which ignores case: of each pair of names it finds one
// the first by bytes is mirrored and the other refused with status 1 on
// every run; the pairs it keeps apart are both mirrored; three runs leave
// the same mirror and tell the same.
TEST_F(SyncCliTest, NamesThatAnExfatStickFindsOneAreMirroredOnce) {
  const testing::ExfatStick stick(tree_.Path("stick.img"), tree_.Path("Stick"));
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  fs::create_directory(tree_.Path("Stick/Mirror"));
  const std::string mirror = tree_.Path("Stick/Mirror/");
  Flac("In/Song.flac", "tone.wav", "Upper");
  Flac("In/song.flac", "tone.wav", "lower");
  const std::string nfc = "\xC3\x84.mp3";   // Ä, one character
  const std::string nfd = "A\xCC\x88.mp3";  // A and a combining diaeresis
  const std::vector<std::string> copied = {"\xC3\x84ther.mp3",
                                           "\xC3\xA4ther.mp3",  // Äther / äther
                                           "\xCF\x82/b.mp3",
                                           "\xCF\x83/a.mp3",  // ς / σ: ς sorts first
                                           "Stra\xC3\x9F"
                                           "e.mp3",
                                           "STRASSE.mp3",  // two names
                                           nfc,
                                           nfd,
                                           "Album/x.mp3",
                                           "album/y.mp3"};
  for (const std::string& rel : copied) {
    fs::create_directories(fs::path(tree_.Path("In/" + rel)).parent_path());
    tree_.File("In/" + rel, rel);
  }
  std::vector<std::string> refused = {in_ + "song.flac", in_ + "\xC3\xA4ther.mp3", in_ + "\xCF\x83",
                                      in_ + "album"};
  std::vector<std::string> mirrored = {"Stick/Mirror/Album/",
                                       "Stick/Mirror/Album/x.mp3",
                                       "Stick/Mirror/STRASSE.mp3",
                                       "Stick/Mirror/Song.mp3",
                                       "Stick/Mirror/Stra\xC3\x9F"
                                       "e.mp3",
                                       "Stick/Mirror/" + nfc,
                                       "Stick/Mirror/" + nfd,
                                       "Stick/Mirror/\xC3\x84ther.mp3",
                                       "Stick/Mirror/\xCF\x82/",
                                       "Stick/Mirror/\xCF\x82/b.mp3"};
  std::sort(mirrored.begin(), mirrored.end());
  std::string first_err;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const Outcome outcome = Run({"--log", log_, in_, mirror});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    for (const std::string& path : refused) {
      EXPECT_NE(outcome.err.find("Failed to create: " + path + "\n"), std::string::npos)
          << outcome.err;
    }
    EXPECT_EQ(outcome.err.find("Failed to create: " + in_ + "album/"), std::string::npos)
        << "nothing below a refused folder";
    EXPECT_EQ(outcome.err.find(kFatNamesHint), std::string::npos)
        << "mapping the names does not part names that meet ignoring case";
    EXPECT_EQ(tree_.List("Stick/Mirror"), mirrored);
    EXPECT_EQ(Title("Stick/Mirror/Song.mp3"), "Upper");
    EXPECT_EQ(tree_.Read("Stick/Mirror/\xC3\x84ther.mp3"), "\xC3\x84ther.mp3");
    const std::vector<std::string> work = StageFive(outcome);
    const bool transfers = std::any_of(work.begin(), work.end(), [](const std::string& line) {
      return line.starts_with("Transfering: ");
    });
    EXPECT_EQ(transfers, run == 1);
  }
}

// The notice of a run without --formats all, from its input list alone.
TEST(OtherFormatsNoticeTest, CountsTheFilesOfTheKindsLeftOutAndNamesTheFirstInListOrder) {
  const auto list = [](const std::vector<std::pair<std::string, EntryKind>>& entries) {
    EntryList l;
    for (const auto& [entry, kind] : entries) l.Add(entry, kind, kind == EntryKind::kFolder);
    return l;
  };
  const std::string root = "/m/";
  const EntryList mixed = list({{"A", EntryKind::kFolder},
                                {"A/1.flac", EntryKind::kFile},
                                {"A/2.M4A", EntryKind::kFile},  // no kind's extension
                                {"A/odd.wv", EntryKind::kUnknown},
                                {"A/b.opus", EntryKind::kFile},
                                {"A/c.wav", EntryKind::kFile},
                                {"A/d.mpc", EntryKind::kFolder},
                                {"B/notes.txt", EntryKind::kFile},
                                {"B/e.m4a", EntryKind::kFile}});
  EXPECT_EQ(cli::OtherFormatsNotice(mixed, root, TrackKinds::Window()),
            "Not converted (other formats): 3 files, such as /m/A/b.opus; --formats all "
            "converts them");
  EXPECT_EQ(cli::OtherFormatsNotice(mixed, root, TrackKinds::All()), "");
  EXPECT_EQ(
      cli::OtherFormatsNotice(list({{"x.aif", EntryKind::kFile}}), root, TrackKinds::Window()),
      "Not converted (other formats): 1 file, such as /m/x.aif; --formats all converts "
      "them");
  EXPECT_EQ(
      cli::OtherFormatsNotice(list({{"a.flac", EntryKind::kFile}, {"b.mp3", EntryKind::kFile}}),
                              root, TrackKinds::Window()),
      "");
}

}  // namespace
}  // namespace korvane
