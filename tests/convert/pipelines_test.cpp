// The conversion pipelines against stand-in tools: exact command lines, the
// tool-start error, failing tools, the shared Temp.wav or a WAV file of the
// conversion's own, the encoder's file made for it, which becomes the MP3
// only when whole and which nobody can swap for a link, the tag step between
// the encoder and the rename, and a full output told apart from other
// failures.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pipelines.h"
#include "convert/source_identity.h"
#include "convert/tags.h"
#include "convert/tool_runner.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::Native;
using testing::PerSystem;
using testing::StandIn;
using testing::TempTree;
using Argvs = std::vector<std::vector<std::string>>;

enum class Kind { kFlac, kOgg, kApe };

ConversionOutcome Convert(Kind kind, const ConversionContext& c, const std::string& input,
                          const std::string& output) {
  switch (kind) {
    case Kind::kFlac:
      return DoFlac(c, input, output);
    case Kind::kOgg:
      return DoOgg(c, input, output);
    case Kind::kApe:
      return DoApe(c, input, output);
  }
  return ConversionOutcome::kFailed;
}

TagSource SourceOf(Kind kind) {
  switch (kind) {
    case Kind::kFlac:
      return TagSource::kFlac;
    case Kind::kOgg:
      return TagSource::kOgg;
    case Kind::kApe:
      return TagSource::kApe;
  }
  return TagSource::kFlac;
}

// Notes each call and what the MP3 file it is given holds at that moment;
// succeeds unless told otherwise.
class RecordingTagCopier : public TagCopier {
 public:
  struct Call {
    TagSource kind;
    std::string source;
    std::string mp3;
    std::string mp3_content;
    std::optional<SourceIdentity> identity;
  };
  TagOutcome CopyTags(TagSource kind, const std::string& source, const HeldFile& mp3,
                      const std::optional<SourceIdentity>& identity) override {
    calls.push_back({kind, source, mp3.path(), testing::ReadFile(mp3.path()), identity});
    return outcome;
  }
  // What a FLAC stream would say; the stand-ins' files are none.
  std::optional<AudioMd5> AudioSignature(TagSource /*kind*/,
                                         const std::string& /*source*/) override {
    return signature;
  }
  std::optional<SourceIdentity> StoredIdentity(const std::string& /*mp3*/) override {
    return std::nullopt;
  }
  std::vector<Call> calls;
  TagOutcome outcome = TagOutcome::kCopied;
  std::optional<AudioMd5> signature;
};

// How the encoder's command line names the file made for it: on POSIX
// systems the open file it is handed, on Windows the file's path.
std::string NameForTool(const std::string& held_path) {
  return PerSystem<std::string>("/dev/fd/3", held_path);
}

// The tools below the program folder, and the Ogg Vorbis decoder's output
// option, as each system's builds of the tools name them.
struct ToolNames {
  std::string flac, oggdec, mac, lame, ogg_output;
};
const ToolNames kTools = PerSystem<ToolNames>(
    {"FLAC/flac", "OGG/oggdec", "APE/mac", "Lame/lame", "-o"},
    {"FLAC\\flac.exe", "OGG\\oggdec.exe", "APE\\MAC.exe", "Lame\\lame.exe", "-w"});

// The decoders' command lines as the templates give them, as argument
// vectors and as shown text: the tools below `tf`, Temp.wav in `wf`, or
// both in the program folder `pf`.
std::vector<std::string> DecoderArgv(Kind kind, const std::string& tf, const std::string& input,
                                     const std::string& wf) {
  switch (kind) {
    case Kind::kFlac:
      return {tf + kTools.flac, "-d", input, "-o", wf + "Temp.wav"};
    case Kind::kOgg:
      return {tf + kTools.oggdec, kTools.ogg_output, wf + "Temp.wav", input};
    case Kind::kApe:
      return {tf + kTools.mac, input, wf + "Temp.wav", "-d"};
  }
  return {};
}
std::vector<std::string> DecoderArgv(Kind kind, const std::string& pf, const std::string& input) {
  return DecoderArgv(kind, pf, input, pf);
}

std::string DecoderText(Kind kind, const std::string& pf, const std::string& input) {
  switch (kind) {
    case Kind::kFlac:
      return "\"" + pf + kTools.flac + "\" -d \"" + input + "\" -o \"" + pf + "Temp.wav\"";
    case Kind::kOgg:
      return "\"" + pf + kTools.oggdec + "\" " + kTools.ogg_output + " \"" + pf + "Temp.wav\" \"" +
             input + "\"";
    case Kind::kApe:
      return "\"" + pf + kTools.mac + "\" \"" + input + "\" \"" + pf + "Temp.wav\" -d";
  }
  return {};
}

const char* Quality(Kind kind) { return kind == Kind::kOgg ? "1" : "0"; }

// The encoder's command line up to its output file, which is a temporary
// name beside the MP3 (see TemporaryBeside).
std::vector<std::string> EncoderArgvBeforeOutput(Kind kind, const std::string& tf,
                                                 const std::string& wf) {
  return {tf + kTools.lame, "-m",           "j", "-p", "-q", "0", "-V", Quality(kind),
          "--vbr-new",      wf + "Temp.wav"};
}
std::vector<std::string> EncoderArgvBeforeOutput(Kind kind, const std::string& pf) {
  return EncoderArgvBeforeOutput(kind, pf, pf);
}

std::string EncoderTextBeforeOutput(Kind kind, const std::string& pf) {
  return "\"" + pf + kTools.lame + "\" -m j -p -q 0 -V " + Quality(kind) + " --vbr-new \"" + pf +
         "Temp.wav\" ";
}

// Whether `path` is a temporary name in the folder of `mp3`: the folder,
// then ".korvane-", then no further separator, then ".tmp".
::testing::AssertionResult TemporaryBeside(const std::string& path, const std::string& mp3) {
  const std::string folder = mp3.substr(0, mp3.rfind(PathSeparator()) + 1);
  const std::string name = path.substr(std::min(folder.size(), path.size()));
  if (path.compare(0, folder.size(), folder) != 0 || name.rfind(".korvane-", 0) != 0 ||
      name.find(PathSeparator()) != std::string::npos || name.size() < 13 ||
      name.compare(name.size() - 4, 4, ".tmp") != 0) {
    return ::testing::AssertionFailure() << path << " is no temporary name beside " << mp3;
  }
  return ::testing::AssertionSuccess();
}

class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() {
    tree_.Folder("Music");
    tree_.Folder("MP3");
    UsualBehaviour();
  }

  // Each tool writes the output its command line names. The decoders refuse
  // an existing output, as the FLAC tool does.
  void UsualBehaviour() {
    stand_in_.Behave("flac", "fresh write=4");
    stand_in_.Behave("oggdec", "fresh write=2");
    stand_in_.Behave("mac", "fresh write=2");
    stand_in_.Behave("lame", "write=-1");
  }

  // A program folder of its own (with blanks in its path) per case.
  std::string ProgramFolder(const std::string& name, bool decoders, bool encoder) {
    std::string pf = Native(tree_.Path("Program Files/" + name + "/"));
    tree_.Folder("Program Files/" + name);
    if (decoders) {
      StandIn::Install(pf + kTools.flac);
      StandIn::Install(pf + kTools.oggdec);
      StandIn::Install(pf + kTools.mac);
    }
    if (encoder) StandIn::Install(pf + kTools.lame);
    return pf;
  }

  // The tools below `tf`, Temp.wav in `wf`, the files made through `fs`.
  ConversionContext Context(const std::string& tf, const std::string& wf, FileSystem& fs) {
    return ConversionContext{
        .tools_folder = tf,
        .temp_wav_folder = wf,
        // Each pump notes how many tools had run by then.
        .pump = [this] { pumps_.push_back(stand_in_.Calls().size()); },
        .fs = fs,
        .runner = *runner_,
        .tags = tags_,
    };
  }

  ConversionContext Context(const std::string& tf, const std::string& wf) {
    return Context(tf, wf, *fs_);
  }
  // A program folder `pf` of a build: the tools below it, Temp.wav in it.
  ConversionContext Context(const std::string& pf) { return Context(pf, pf); }
  ConversionContext Context(const std::string& pf, FileSystem& fs) { return Context(pf, pf, fs); }

  // A fresh start for the next case of a table.
  void NextCase() {
    stand_in_.Forget();
    pumps_.clear();
    tags_.calls.clear();
    tags_.outcome = TagOutcome::kCopied;
    tags_.signature.reset();
    UsualBehaviour();
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string in_ = Native(tree_.Path("Music/"));
  std::string out_ = Native(tree_.Path("MP3/"));
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::vector<std::size_t> pumps_;
  RecordingTagCopier tags_;
};

struct TrackCase {
  Kind kind;
  std::string entry;
  std::string output;  // relative to the output root
};

TEST_F(PipelineTest, ToolsGetTheirExactArgumentsAndTheOutputAppears) {
  // Entries written with "/"; the last two hold what each system's names may:
  // a double quote and a line feed on Linux, "&^%!" and letters beyond
  // ASCII on Windows.
  std::vector<TrackCase> cases = {
      {Kind::kFlac, "Artist/Album/01 Song.flac", "Artist/Album/01 Song.mp3"},
      {Kind::kOgg, "Artist/Album/01 Song.ogg", "Artist/Album/01 Song.mp3"},
      {Kind::kApe, "Artist/Album/01 Song.ape", "Artist/Album/01 Song.mp3"},
      {Kind::kFlac, "01.flac", "01.mp3"},
      {Kind::kApe, "Live.At.Home.ape", "Live.At.Home.mp3"},
      {Kind::kFlac, "Vol. 2/Track.flac", "Vol. 2/Track.mp3"},
      {Kind::kApe, "Odd/-d.ape", "Odd/-d.mp3"},
  };
  if (testing::kWindows) {
    cases.push_back({Kind::kOgg, "Odd/-o & ^ %PATH% !x! Caf\xC3\xA9.ogg",
                     "Odd/-o & ^ %PATH% !x! Caf\xC3\xA9.mp3"});
  } else {
    cases.push_back(
        {Kind::kOgg, "Odd/-o say \"hi\"\nnext line.ogg", "Odd/-o say \"hi\"\nnext line.mp3"});
  }
  const std::string pf = ProgramFolder("Conv", true, true);
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.entry);
    NextCase();
    tree_.File("Music/" + c.entry, "track");
    const std::string folder = "MP3/" + c.output.substr(0, c.output.rfind('/') + 1);
    tree_.Folder(folder);

    EXPECT_EQ(Convert(c.kind, Context(pf), in_ + Native(c.entry), out_ + Native(c.output)),
              ConversionOutcome::kConverted);

    const Argvs argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), 2U);
    EXPECT_EQ(argvs[0], DecoderArgv(c.kind, pf, in_ + Native(c.entry)));
    // The tags went into the encoder's file while it had its temporary name.
    ASSERT_EQ(tags_.calls.size(), 1U);
    EXPECT_EQ(tags_.calls[0].kind, SourceOf(c.kind));
    EXPECT_EQ(tags_.calls[0].source, in_ + Native(c.entry));
    EXPECT_TRUE(TemporaryBeside(tags_.calls[0].mp3, out_ + Native(c.output)));
    EXPECT_EQ(tags_.calls[0].mp3_content, StandIn::kOutput);
    std::vector<std::string> encoder = argvs[1];
    ASSERT_FALSE(encoder.empty());
    EXPECT_EQ(encoder.back(), NameForTool(tags_.calls[0].mp3));
    encoder.pop_back();
    EXPECT_EQ(encoder, EncoderArgvBeforeOutput(c.kind, pf));
    EXPECT_EQ(pumps_, (std::vector<std::size_t>{1, 2}));
    // The encoder's file under the MP3's name, and no temporary file left.
    EXPECT_EQ(tree_.Read("MP3/" + c.output), StandIn::kOutput);
    for (const std::string& path : tree_.List("MP3")) {
      EXPECT_EQ(path.find("/.korvane-"), std::string::npos) << path;
    }
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

// Every kind beyond the window's goes through the decoding adapter as its
// row says, and is encoded as FLAC is (-V 0), its tags read from its own
// container; a copied kind is never handed to a tool.
TEST_F(PipelineTest, KindsBeyondTheWindowsAreDecodedByTheAdapterAndEncodedLikeFlac) {
  const std::string adapter = PerSystem<std::string>("FFmpeg/decode", "APE\\MAC.exe");
  const std::pair<TrackKind, TagSource> cases[] = {
      {TrackKind::kM4a, TagSource::kMp4},         {TrackKind::kMp4, TagSource::kMp4},
      {TrackKind::kWavPack, TagSource::kWavPack}, {TrackKind::kWav, TagSource::kWav},
      {TrackKind::kAiff, TagSource::kAiff},       {TrackKind::kAif, TagSource::kAiff},
      {TrackKind::kOpus, TagSource::kOpus},       {TrackKind::kMusepack, TagSource::kMusepack},
  };
  const std::string pf = ProgramFolder("Conv", true, true);
  StandIn::Install(pf + adapter);
  for (const auto& [kind, source] : cases) {
    const std::string entry = "01 Song" + std::string(RowOf(kind).extension);
    SCOPED_TRACE(entry);
    NextCase();
    stand_in_.Behave(PerSystem<std::string>("decode", "mac"), "fresh write=2");
    tree_.File("Music/" + entry, "track");
    EXPECT_EQ(ConvertTrack(kind, Context(pf), in_ + entry, out_ + "01 Song.mp3"),
              ConversionOutcome::kConverted);
    const Argvs argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), 2U);
    EXPECT_EQ(argvs[0],
              (std::vector<std::string>{pf + adapter, in_ + entry, pf + "Temp.wav", "-d"}));
    std::vector<std::string> encoder = argvs[1];
    encoder.pop_back();
    EXPECT_EQ(encoder, EncoderArgvBeforeOutput(Kind::kFlac, pf));
    ASSERT_EQ(tags_.calls.size(), 1U);
    EXPECT_EQ(tags_.calls[0].kind, source);
    EXPECT_EQ(tree_.Read("MP3/01 Song.mp3"), StandIn::kOutput);
  }
  for (const TrackKind copied : {TrackKind::kMp3, TrackKind::kWma}) {
    NextCase();
    EXPECT_EQ(ConvertTrack(copied, Context(pf), in_ + "01 Song.flac", out_ + "02.mp3"),
              ConversionOutcome::kFailed);
    EXPECT_TRUE(stand_in_.Argvs().empty());
    EXPECT_FALSE(tree_.Exists("MP3/02.mp3"));
  }
}

// An installed copy: the tools in the folder the install put them in,
// Temp.wav in the user's folder, the program folder in neither command line.
// A level for every track takes the place of each kind's own -V, and
// nothing else of the encoder's command line changes.
TEST_F(PipelineTest, QualityGivenIsEveryTracksLevel) {
  const std::string pf = ProgramFolder("Conv", true, true);
  for (const Kind kind : {Kind::kFlac, Kind::kOgg, Kind::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    NextCase();
    tree_.File("Music/q.src", "track");
    ConversionContext context = Context(pf);
    context.quality = 7;
    EXPECT_EQ(Convert(kind, context, in_ + "q.src", out_ + "q.mp3"), ConversionOutcome::kConverted);
    const Argvs argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), 2U);
    std::vector<std::string> encoder = argvs[1];
    ASSERT_FALSE(encoder.empty());
    encoder.pop_back();
    std::vector<std::string> expected = EncoderArgvBeforeOutput(kind, pf);
    const auto level = std::find(expected.begin(), expected.end(), "-V");
    ASSERT_NE(level, expected.end());
    *(level + 1) = "7";
    EXPECT_EQ(encoder, expected);
  }
}

TEST_F(PipelineTest, ToolsFolderAndTempWavFolderAreApart) {
  const std::string tf = ProgramFolder("Installed tools", true, true);
  const std::string wf = Native(tree_.Path("cache/korvane/"));
  tree_.Folder("cache/korvane");
  tree_.File("Music/a.track", "track");
  for (const Kind kind : {Kind::kFlac, Kind::kOgg, Kind::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    NextCase();
    tree_.File("cache/korvane/Temp.wav", "left by an earlier run");
    EXPECT_EQ(Convert(kind, Context(tf, wf), in_ + "a.track", out_ + "a.mp3"),
              ConversionOutcome::kConverted);
    const Argvs argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), 2U);
    EXPECT_EQ(argvs[0], DecoderArgv(kind, tf, in_ + "a.track", wf));
    std::vector<std::string> encoder = argvs[1];
    encoder.pop_back();
    EXPECT_EQ(encoder, EncoderArgvBeforeOutput(kind, tf, wf));
    EXPECT_EQ(tree_.Read("MP3/a.mp3"), StandIn::kOutput);
    EXPECT_FALSE(tree_.Exists("cache/korvane/Temp.wav"));
    EXPECT_FALSE(tree_.Exists("Program Files/Installed tools/Temp.wav"));
  }
  tree_.File("cache/korvane/Temp.wav", "left by a crash");
  DiscardTempWav(*fs_, wf);
  EXPECT_FALSE(tree_.Exists("cache/korvane/Temp.wav"));

  // A tool missing from the tools folder: its line names the path tried.
  NextCase();
  const std::string empty = ProgramFolder("No tools", false, false);
  std::string error;
  try {
    Convert(Kind::kFlac, Context(empty, wf), in_ + "a.track", out_ + "a.mp3");
  } catch (const ToolStartError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Impossible: \"\"" + empty + kTools.flac + "\" -d \"" + in_ + "a.track\" -o \"" +
                       wf + "Temp.wav\"\"");
}

TEST_F(PipelineTest, EachConversionWritesToATemporaryNameOfItsOwn) {
  const std::string pf = ProgramFolder("Conv", true, true);
  tree_.File("Music/a.flac", "track");
  std::vector<std::string> temporaries;
  for (int i = 0; i < 3; ++i) {
    NextCase();
    ASSERT_EQ(Convert(Kind::kFlac, Context(pf), in_ + "a.flac", out_ + "a.mp3"),
              ConversionOutcome::kConverted);
    temporaries.push_back(tags_.calls.at(0).mp3);
  }
  std::sort(temporaries.begin(), temporaries.end());
  EXPECT_EQ(std::unique(temporaries.begin(), temporaries.end()), temporaries.end());
}

TEST_F(PipelineTest, StaleTempWavIsDeletedBeforeTheDecoder) {
  const std::string pf = ProgramFolder("Conv", true, true);
  const std::pair<Kind, std::string> tracks[] = {
      {Kind::kFlac, "a.flac"}, {Kind::kOgg, "b.ogg"}, {Kind::kApe, "c.ape"}};
  for (const auto& [kind, entry] : tracks) {
    SCOPED_TRACE(entry);
    NextCase();
    tree_.File("Program Files/Conv/Temp.wav", "left by an earlier run");
    tree_.File("Music/" + entry, "track");
    const std::string mp3 = "MP3/" + entry.substr(0, 1) + ".mp3";

    EXPECT_EQ(Convert(kind, Context(pf), in_ + entry, tree_.Path(mp3)),
              ConversionOutcome::kConverted);
    EXPECT_EQ(stand_in_.Argvs().size(), 2u);
    EXPECT_EQ(tree_.Read(mp3), StandIn::kOutput);
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

TEST_F(PipelineTest, DiscardTempWavDeletesOnlyTempWav) {
  const std::string pf = ProgramFolder("Conv", true, true);
  tree_.File("Program Files/Conv/Temp.wav", "left by a crash");
  tree_.File("Program Files/Conv/logfile.txt", "log");
  DiscardTempWav(*fs_, pf);
  EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  EXPECT_TRUE(tree_.Exists("Program Files/Conv/logfile.txt"));
  DiscardTempWav(*fs_, pf);  // none there: nothing happens
  EXPECT_TRUE(stand_in_.Argvs().empty());
}

TEST_F(PipelineTest, ToolThatCannotStartNamesItsCommandLineAndEndsTheConversion) {
  struct Case {
    Kind kind;
    bool decoder_missing;  // else the encoder is
  };
  const Case cases[] = {{Kind::kFlac, true}, {Kind::kFlac, false}, {Kind::kOgg, true},
                        {Kind::kOgg, false}, {Kind::kApe, true},   {Kind::kApe, false}};
  const std::string entry =
      Native(PerSystem<std::string>("Artist/01 \"Song\".track", "Artist/01 'Song' & ^.track"));
  const std::string mp3 =
      out_ + Native(PerSystem<std::string>("Artist/01 \"Song\".mp3", "Artist/01 'Song' & ^.mp3"));
  tree_.File("Music/" + entry, "track");
  tree_.Folder("MP3/Artist");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    NextCase();
    const std::string name = "Case " + std::to_string(n++);
    const std::string pf = ProgramFolder(name, !c.decoder_missing, true);
    if (!c.decoder_missing) std::filesystem::remove(pf + kTools.lame);

    std::string error;
    try {
      const ConversionOutcome outcome = Convert(c.kind, Context(pf), in_ + entry, mp3);
      ADD_FAILURE() << "no error but outcome " << static_cast<int>(outcome);
    } catch (const ToolStartError& e) {
      error = e.what();
    }

    if (c.decoder_missing) {
      EXPECT_EQ(error, "Impossible: \"" + DecoderText(c.kind, pf, in_ + entry) + "\"");
      EXPECT_TRUE(stand_in_.Argvs().empty());
      EXPECT_TRUE(pumps_.empty());
      EXPECT_FALSE(tree_.Exists("Program Files/" + name + "/Temp.wav"));
    } else {
      // The encoder's line names the file it was to write, as it was given.
      const std::string before = "Impossible: \"" + EncoderTextBeforeOutput(c.kind, pf) + "\"";
      ASSERT_EQ(error.substr(0, before.size()), before);
      ASSERT_GE(error.size(), before.size() + 2);
      EXPECT_EQ(error.substr(error.size() - 2), "\"\"");
      const std::string output = error.substr(before.size(), error.size() - before.size() - 2);
      if (testing::kWindows) {
        EXPECT_TRUE(TemporaryBeside(output, mp3));
      } else {
        EXPECT_EQ(output, "/dev/fd/3");
      }
      EXPECT_EQ(stand_in_.Argvs(), Argvs{DecoderArgv(c.kind, pf, in_ + entry)});
      EXPECT_EQ(pumps_, std::vector<std::size_t>{1});
      // The error ends everything at once: the decoder's output stays.
      EXPECT_EQ(tree_.Read("Program Files/" + name + "/Temp.wav"), StandIn::kOutput);
    }
    EXPECT_TRUE(tree_.List("MP3/Artist").empty());
  }
}

TEST_F(PipelineTest, FailingToolLeavesNeitherOutputNorTemporaryFiles) {
  struct Case {
    const char* what;
    Kind kind;
    const char* tool;
    const char* behaviour;
    std::size_t tools_run;
    bool tag_step;  // an encoder that ended well and left a file reaches it
  };
  const Case cases[] = {
      {"decoder fails after writing a part", Kind::kFlac, "flac", "write=4 exit=1", 1, false},
      {"decoder ends well but writes nothing", Kind::kApe, "mac", "exit=0", 1, false},
      {"decoder is killed", Kind::kOgg, "oggdec", "write=2 kill", 1, false},
      {"encoder fails after writing a part", Kind::kFlac, "lame", "write=-1 exit=2", 2, false},
      // Its file is made for it: empty, as if it had made one so.
      {"encoder ends well but writes nothing", Kind::kOgg, "lame", "exit=0", 2, true},
      {"encoder ends well but leaves an empty file", Kind::kFlac, "lame", "empty=-1", 2, true},
      {"encoder is killed after writing a part", Kind::kApe, "lame", "write=-1 kill", 2, false},
  };
  tree_.File("Music/Artist/01 Song.track", "track");
  tree_.Folder("MP3/Artist");
  const std::string pf = ProgramFolder("Conv", true, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextCase();
    stand_in_.Behave(c.tool, c.behaviour);

    EXPECT_EQ(Convert(c.kind, Context(pf), in_ + Native("Artist/01 Song.track"),
                      out_ + Native("Artist/01 Song.mp3")),
              ConversionOutcome::kFailed);

    const auto argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), c.tools_run);
    EXPECT_EQ(argvs[0], DecoderArgv(c.kind, pf, in_ + Native("Artist/01 Song.track")));
    std::vector<std::size_t> pumps{1};
    if (c.tools_run == 2) pumps.push_back(2);
    EXPECT_EQ(pumps_, pumps);
    EXPECT_TRUE(tree_.List("MP3/Artist").empty()) << "no MP3 and no temporary file";
    // Killed or failed, an encoder's part is no MP3 to tag. (The tag copier
    // refuses an empty file itself, and the rename refuses it whatever.)
    EXPECT_EQ(tags_.calls.size(), c.tag_step ? 1U : 0U);
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

TEST_F(PipelineTest, MP3ThatCannotBePutInPlaceIsAFailureAndLeavesNoTemporaryFile) {
  // A folder and a read-only file stand where the MP3 belongs: neither is
  // replaced, and the encoder's file goes. A name the output's file system
  // cannot hold (longer than it allows, as ":" is on FAT) is told apart.
  tree_.File("Music/a.flac", "track");
  tree_.Folder("MP3/folder.mp3");
  tree_.File("MP3/readonly.mp3", "kept");
  std::filesystem::permissions(tree_.Path("MP3/readonly.mp3"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string pf = ProgramFolder("Conv", true, true);
  // Windows names cannot hold "<" on any file system (Wine reports a too long
  // name as missing, where Windows refuses it by name).
  const std::pair<std::string, ConversionOutcome> cases[] = {
      {"folder.mp3", ConversionOutcome::kFailed},
      {"readonly.mp3", ConversionOutcome::kFailed},
      {PerSystem<std::string>(std::string(300, 'n'), "bad<name>") + ".mp3",
       ConversionOutcome::kNameRefused},
  };
  for (const bool tagged : {true, false}) {
    for (const auto& [name, outcome] : cases) {
      SCOPED_TRACE(name + (tagged ? "" : " without tags"));
      NextCase();
      // A tag copy that failed as well changes nothing.
      tags_.outcome = tagged ? TagOutcome::kCopied : TagOutcome::kNotCopied;
      EXPECT_EQ(Convert(Kind::kFlac, Context(pf), in_ + "a.flac", out_ + name), outcome);
      EXPECT_EQ(stand_in_.Argvs().size(), 2U);
      EXPECT_EQ(tree_.List("MP3"),
                (std::vector<std::string>{"MP3/folder.mp3/", "MP3/readonly.mp3"}));
      EXPECT_EQ(tree_.Read("MP3/readonly.mp3"), "kept");
    }
  }
}

#ifndef _WIN32  // FIFOs, devices and alarm() are POSIX
TEST_F(PipelineTest, EntryThatIsNoRegularFileIsNeverHandedToADecoder) {
  // A decoder opening a FIFO waits for a writer that never comes.
  tree_.Folder("Music/odd");
  ASSERT_EQ(::mkfifo(tree_.Path("Music/odd/fifo.flac").c_str(), 0644), 0);
  tree_.Link("Music/odd/zero.ape", "/dev/zero");  // a device that never ends
  tree_.Link("Music/odd/link to fifo.ogg", "fifo.flac");
  const std::string pf = ProgramFolder("Conv", true, true);
  const std::pair<Kind, const char*> cases[] = {
      {Kind::kFlac, "fifo.flac"},
      {Kind::kApe, "zero.ape"},
      {Kind::kOgg, "link to fifo.ogg"},
  };
  for (const auto& [kind, name] : cases) {
    SCOPED_TRACE(name);
    NextCase();
    ::alarm(60);  // a tool that blocks ends the test process instead of hanging
    EXPECT_EQ(Convert(kind, Context(pf), in_ + "odd/" + name, out_ + "out.mp3"),
              ConversionOutcome::kFailed);
    ::alarm(0);
    EXPECT_TRUE(stand_in_.Argvs().empty());
    EXPECT_TRUE(pumps_.empty());
    EXPECT_TRUE(tree_.List("MP3").empty());
    EXPECT_TRUE(tags_.calls.empty());
  }
}
#endif

TEST_F(PipelineTest, TagsThatCannotBeCopiedCostOnlyTheTags) {
  const std::string pf = ProgramFolder("Conv", true, true);
  tree_.Folder("MP3/Artist");
  for (const Kind kind : {Kind::kFlac, Kind::kOgg, Kind::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    NextCase();
    tags_.outcome = TagOutcome::kNotCopied;
    tree_.File("Music/Artist/01 Song.track", "track");
    std::filesystem::remove(tree_.Path("MP3/Artist/01 Song.mp3"));

    EXPECT_EQ(Convert(kind, Context(pf), in_ + "Artist/01 Song.track", out_ + "Artist/01 Song.mp3"),
              ConversionOutcome::kConvertedWithoutTags);
    EXPECT_EQ(tags_.calls.size(), 1U);
    EXPECT_EQ(tree_.List("MP3/Artist"), std::vector<std::string>{"MP3/Artist/01 Song.mp3"});
    EXPECT_EQ(tree_.Read("MP3/Artist/01 Song.mp3"), StandIn::kOutput);
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

// The MP3 takes its name with the time of its source and with the identity
// of what it was made from: the FLAC stream's signature where the source
// has one, else the source's size and time.
TEST_F(PipelineTest, ConvertedMp3CarriesItsSourcesTimeAndIdentity) {
  const AudioMd5 md5 = {0x0d, 0x3e, 0x5b, 0x1c, 0x9a, 0x6f, 0x4e, 0x2b,
                        0x8c, 0x7d, 0x1a, 0x0f, 0x3e, 0x2d, 0x4c, 0x5b};
  struct Case {
    const char* what;
    Kind kind;
    std::optional<AudioMd5> signature;
  };
  const Case cases[] = {
      {"flac with a signature", Kind::kFlac, md5},
      {"flac without one", Kind::kFlac, std::nullopt},
      {"ogg", Kind::kOgg, std::nullopt},
      {"ape", Kind::kApe, std::nullopt},
  };
  const std::string pf = ProgramFolder("Conv", true, true);
  // Two days back, in whole 100 ns steps (Windows keeps no finer ones).
  const FileTime when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                        std::chrono::hours(48) + std::chrono::nanoseconds(123'456'700);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextCase();
    tags_.signature = c.signature;
    const std::string content(static_cast<std::size_t>(100 + n), 't');
    const std::string source = in_ + "track" + std::to_string(n) + ".src";
    const std::string mp3 = out_ + "track" + std::to_string(n++) + ".mp3";
    testing::WriteFile(source, content);
    ASSERT_TRUE(fs_->SetModificationTime(source, when));

    EXPECT_EQ(Convert(c.kind, Context(pf), source, mp3), ConversionOutcome::kConverted);

    ASSERT_EQ(tags_.calls.size(), 1U);
    const SourceIdentity expected =
        c.signature ? SourceIdentity(*c.signature) : SourceIdentity(FileStat{content.size(), when});
    EXPECT_EQ(tags_.calls[0].identity, std::optional(expected));
    const std::optional<FileStat> made = fs_->Stat(mp3);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->modified, when);
    EXPECT_EQ(tree_.Read("MP3/track" + std::to_string(n - 1) + ".mp3"), StandIn::kOutput);
  }
}

// A source replaced while its tools run (a tagger saving, a copy from a
// backup) leaves an MP3 of the old audio: it carries the old file's time and
// identity, so that an update then finds its source changed, not the MP3
// stamped with the new file's.
TEST_F(PipelineTest, SourceReplacedWhileItConvertsStampsTheMp3WithWhatTheDecoderRead) {
  const AudioMd5 old_md5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const AudioMd5 new_md5 = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  const std::string pf = ProgramFolder("Conv", true, true);
  const FileTime before =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
      std::chrono::hours(48);
  const FileTime after = before + std::chrono::hours(24);
  for (const bool signature : {true, false}) {
    SCOPED_TRACE(signature);
    NextCase();
    const std::string source = in_ + (signature ? "replaced.flac" : "replaced.src");
    const std::string mp3 = out_ + (signature ? "replaced.mp3" : "replaced-2.mp3");
    testing::WriteFile(source, "old audio");
    ASSERT_TRUE(fs_->SetModificationTime(source, before));
    if (signature) tags_.signature = old_md5;
    ConversionContext context = Context(pf);
    bool replaced = false;
    context.pump = [&] {
      if (replaced) return;
      replaced = true;
      testing::WriteFile(source, "new audio, a little longer");
      ASSERT_TRUE(fs_->SetModificationTime(source, after));
      if (signature) tags_.signature = new_md5;
    };

    EXPECT_EQ(DoFlac(context, source, mp3), ConversionOutcome::kConverted);

    ASSERT_TRUE(replaced);
    ASSERT_EQ(tags_.calls.size(), 1U);
    const SourceIdentity expected =
        signature ? SourceIdentity(old_md5) : SourceIdentity(FileStat{9, before});
    EXPECT_EQ(tags_.calls[0].identity, std::optional(expected));
    const std::optional<FileStat> made = fs_->Stat(mp3);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->modified, before);
  }
}

TEST_F(PipelineTest, FileSystemThatRefusesTheTimeStillGetsTheMp3) {
  const std::string pf = ProgramFolder("Conv", true, true);
  tree_.File("Music/a.flac", "track");
  const FileTime when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                        std::chrono::hours(48);
  ASSERT_TRUE(fs_->SetModificationTime(in_ + "a.flac", when));
  testing::FaultyFileSystem refusing;
  refusing.Fail("SetModificationTime", ".tmp");
  ConversionContext context = Context(pf);
  ConversionContext refused{
      .tools_folder = context.tools_folder,
      .temp_wav_folder = context.temp_wav_folder,
      .pump = context.pump,
      .fs = refusing,
      .runner = context.runner,
      .tags = context.tags,
  };

  EXPECT_EQ(DoFlac(refused, in_ + "a.flac", out_ + "a.mp3"), ConversionOutcome::kConverted);

  EXPECT_EQ(tree_.Read("MP3/a.mp3"), StandIn::kOutput);
  EXPECT_EQ(tree_.List("MP3"), std::vector<std::string>{"MP3/a.mp3"});
  EXPECT_NE(fs_->Stat(out_ + "a.mp3")->modified, when);
  // The refusal was asked for, on the temporary file, and met.
  const auto refusal = std::find_if(
      refusing.calls.begin(), refusing.calls.end(),
      [](const std::string& call) { return call.starts_with("SetModificationTime "); });
  ASSERT_NE(refusal, refusing.calls.end());
  EXPECT_TRUE(refusal->ends_with(".tmp (failed)")) << *refusal;
}

// Another user who may write the output folder (a shared NAS folder) sees the
// encoder's file appear and puts a link to a file of ours elsewhere in its
// place, as the encoder starts. The encoder still writes into the file made
// for it, never through the link; on Windows the file cannot be moved while
// it is held.
TEST_F(PipelineTest, LinkPlantedAtTheEncodersFileIsNeverWrittenThrough) {
  const std::string pf = ProgramFolder("Conv", true, true);
  stand_in_.Behave("lame", "sleep=600 write=-1");
  tree_.File("Music/a.flac", "track");
  tree_.File("victim", "precious");
  std::atomic<bool> done{false};
  std::atomic<bool> planted{false};  // moved away, and a link put in its place
  std::thread other_user([&] {
    // Once the encoder has started (it sleeps before it writes).
    while (!done && stand_in_.Calls().size() < 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const std::string& item : tree_.List("MP3")) {
      if (item.find("/.korvane-") == std::string::npos) continue;
      const std::string path = tree_.Path(item);
      if (std::rename(path.c_str(), tree_.Path("MP3/moved away").c_str()) == 0) {
        // (Wine makes no links: a file moved away there fails the test.)
        if (!testing::kWindows) tree_.Link(item, tree_.Path("victim"));
        planted = true;
      }
    }
  });
  const ConversionOutcome outcome =
      Convert(Kind::kFlac, Context(pf), in_ + "a.flac", out_ + "a.mp3");
  done = true;
  other_user.join();

  EXPECT_EQ(tree_.Read("victim"), "precious");
  EXPECT_EQ(planted.load(), !testing::kWindows);
  if (planted) {
    // The encoder's output went into the file moved away; what now stands
    // at its name is no file of ours, and does not become the MP3.
    EXPECT_EQ(outcome, ConversionOutcome::kFailed);
    EXPECT_EQ(tree_.Read("MP3/moved away"), StandIn::kOutput);
    EXPECT_EQ(tree_.List("MP3"), std::vector<std::string>{"MP3/moved away"});
  } else {
    EXPECT_EQ(outcome, ConversionOutcome::kConverted);
    EXPECT_EQ(tree_.List("MP3"), std::vector<std::string>{"MP3/a.mp3"});
  }
}

// A full output, told from other failures: the room is gone when a file
// cannot be made or put in place for want of it, or when a tool that wrote
// into the output failed (or the tag copy damaged its file) and a write into
// that file fails for want of room too. A decoder's failure into Temp.wav,
// in the program folder, is no full output. Nothing is left behind.
TEST_F(PipelineTest, FullOutputIsToldApartFromOtherFailures) {
  struct Case {
    const char* what;
    Kind kind;
    bool own_wav;
    const char* tool;
    const char* behaviour;
    const char* op;  // the FaultyFileSystem rule, or ""
    int code;
    TagOutcome tags;
    ConversionOutcome outcome;
  };
  const TagOutcome kCopied = TagOutcome::kCopied;
  const TagOutcome kDamaged = TagOutcome::kDamaged;
  const Case cases[] = {
      {"encoder fails, no room", Kind::kFlac, false, "lame", "write=-1 exit=1", "OutOfRoom", 112,
       kCopied, ConversionOutcome::kDiskFull},
      {"encoder fails, room", Kind::kFlac, false, "lame", "write=-1 exit=1", "", 0, kCopied,
       ConversionOutcome::kFailed},
      {"encoder's file cannot be made", Kind::kOgg, false, "lame", "write=-1", "CreateHeldFile",
       112, kCopied, ConversionOutcome::kDiskFull},
      {"encoder's file refused by name", Kind::kOgg, false, "lame", "write=-1", "CreateHeldFile",
       206, kCopied, ConversionOutcome::kNameRefused},
      {"tags damaged the file, no room", Kind::kApe, false, "lame", "write=-1", "OutOfRoom", 112,
       kDamaged, ConversionOutcome::kDiskFull},
      {"tags damaged the file, room", Kind::kApe, false, "lame", "write=-1", "", 0, kDamaged,
       ConversionOutcome::kFailed},
      {"rename finds no room", Kind::kFlac, false, "lame", "write=-1", "ReplaceFile", 112, kCopied,
       ConversionOutcome::kDiskFull},
      {"decoder into Temp.wav fails", Kind::kApe, false, "mac", "exit=1", "OutOfRoom", 112, kCopied,
       ConversionOutcome::kFailed},
      {"decoder into its own file fails, no room", Kind::kApe, true, "mac", "write=2 exit=1",
       "OutOfRoom", 112, kCopied, ConversionOutcome::kDiskFull},
  };
  const std::string pf = ProgramFolder("Conv", true, true);
  tree_.File("Music/a.track", "track");
  tree_.File("MP3/a.mp3", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextCase();
    stand_in_.Behave(c.tool, c.behaviour);
    tags_.outcome = c.tags;
    testing::FaultyFileSystem fs;
    if (c.code != 0) fs.Fail(c.op, c.op == std::string("ReplaceFile") ? "a.mp3" : "", c.code);
    ConversionContext context = Context(pf, fs);
    context.own_wav = c.own_wav;
    EXPECT_EQ(Convert(c.kind, context, in_ + "a.track", out_ + "a.mp3"), c.outcome);
    EXPECT_EQ(tree_.List("MP3"), std::vector<std::string>{"MP3/a.mp3"});
    EXPECT_EQ(tree_.Read("MP3/a.mp3"), "old");
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

// Conversions that must not share Temp.wav decode into a file of their own
// beside the output, made as the encoder's is: the decoder writes it (on
// POSIX systems handed to it open), the encoder reads it, and it goes. A
// window's Temp.wav in the same program folder is not touched.
TEST_F(PipelineTest, OwnWavFileTakesThePlaceOfTempWav) {
  const std::string pf = ProgramFolder("Conv", true, true);
  stand_in_.Behave("mac", "write=2");  // as our adapter does, over the file it is given
  tree_.File("Music/a.ape", "track");
  tree_.File("Program Files/Conv/Temp.wav", "a window's");
  ConversionContext context = Context(pf);
  context.own_wav = true;
  EXPECT_EQ(Convert(Kind::kApe, context, in_ + "a.ape", out_ + "a.mp3"),
            ConversionOutcome::kConverted);
  const Argvs argvs = stand_in_.Argvs();
  ASSERT_EQ(argvs.size(), 2U);
  const std::string own = argvs[1].at(9);  // the encoder's input
  EXPECT_TRUE(TemporaryBeside(own, out_ + "a.mp3"));
  EXPECT_EQ(argvs[0],
            (std::vector<std::string>{pf + kTools.mac, in_ + "a.ape", NameForTool(own), "-d"}));
  EXPECT_EQ(argvs[1].back(), NameForTool(tags_.calls.at(0).mp3));
  EXPECT_NE(own, tags_.calls.at(0).mp3);
  EXPECT_EQ(tree_.List("MP3"), std::vector<std::string>{"MP3/a.mp3"});
  EXPECT_EQ(tree_.Read("Program Files/Conv/Temp.wav"), "a window's");
}

}  // namespace
}  // namespace korvane
