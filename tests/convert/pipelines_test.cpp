// The conversion pipelines against stand-in tools: exact command lines, the
// tool-start error, failing tools and the shared Temp.wav.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pipelines.h"
#include "convert/tool_runner.h"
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

bool Convert(Kind kind, const ConversionContext& c, const std::string& entry) {
  switch (kind) {
    case Kind::kFlac:
      return DoFlac(c, entry);
    case Kind::kOgg:
      return DoOgg(c, entry);
    case Kind::kApe:
      return DoApe(c, entry);
  }
  return false;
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
// vectors and as shown text.
std::vector<std::string> DecoderArgv(Kind kind, const std::string& pf, const std::string& input) {
  switch (kind) {
    case Kind::kFlac:
      return {pf + kTools.flac, "-d", input, "-o", pf + "Temp.wav"};
    case Kind::kOgg:
      return {pf + kTools.oggdec, kTools.ogg_output, pf + "Temp.wav", input};
    case Kind::kApe:
      return {pf + kTools.mac, input, pf + "Temp.wav", "-d"};
  }
  return {};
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

std::vector<std::string> EncoderArgv(Kind kind, const std::string& pf, const std::string& output) {
  return {pf + kTools.lame, "-m",  "j", "-p", "-q", "0", "-V", Quality(kind), "--vbr-new",
          pf + "Temp.wav",  output};
}

std::string EncoderText(Kind kind, const std::string& pf, const std::string& output) {
  return "\"" + pf + kTools.lame + "\" -m j -p -q 0 -V " + Quality(kind) + " --vbr-new \"" + pf +
         "Temp.wav\" \"" + output + "\"";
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

  ConversionContext Context(const std::string& pf) {
    return ConversionContext{
        .program_folder = pf,
        .input_root = in_,
        .output_root = out_,
        .log = *log_,
        // Each pump notes how many tools had run by then.
        .pump = [this] { pumps_.push_back(stand_in_.Calls().size()); },
        .fs = *fs_,
        .runner = *runner_,
    };
  }

  // A fresh start for the next case of a table.
  void NextCase() {
    stand_in_.Forget();
    pumps_.clear();
    UsualBehaviour();
  }

  // The run log as it is on disk once closed.
  std::string LogText() {
    log_.reset();
    return tree_.Read("logfile.txt");
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string in_ = Native(tree_.Path("Music/"));
  std::string out_ = Native(tree_.Path("MP3/"));
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<TextWriter> log_ = fs_->CreateTextFile(tree_.Path("logfile.txt"));
  std::vector<std::size_t> pumps_;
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
    tree_.Folder("MP3/" + c.output.substr(0, c.output.rfind('/') + 1));

    EXPECT_TRUE(Convert(c.kind, Context(pf), Native(c.entry)));

    EXPECT_EQ(stand_in_.Argvs(), (Argvs{DecoderArgv(c.kind, pf, in_ + Native(c.entry)),
                                        EncoderArgv(c.kind, pf, out_ + Native(c.output))}));
    EXPECT_EQ(pumps_, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(tree_.Read("MP3/" + c.output), StandIn::kOutput);
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
  EXPECT_EQ(LogText(), "");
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

    EXPECT_TRUE(Convert(kind, Context(pf), entry));
    EXPECT_EQ(stand_in_.Argvs().size(), 2u);
    EXPECT_EQ(tree_.Read("MP3/" + entry.substr(0, 1) + ".mp3"), StandIn::kOutput);
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
}

TEST_F(PipelineTest, ToolThatCannotStartLogsItsCommandLineAndEndsTheConversion) {
  struct Case {
    Kind kind;
    bool decoder_missing;  // else the encoder is
  };
  const Case cases[] = {{Kind::kFlac, true}, {Kind::kFlac, false}, {Kind::kOgg, true},
                        {Kind::kOgg, false}, {Kind::kApe, true},   {Kind::kApe, false}};
  const std::string entry =
      Native(PerSystem<std::string>("Artist/01 \"Song\".track", "Artist/01 'Song' & ^.track"));
  const std::string output =
      Native(PerSystem<std::string>("Artist/01 \"Song\".mp3", "Artist/01 'Song' & ^.mp3"));
  tree_.File("Music/" + entry, "track");
  tree_.Folder("MP3/Artist");
  std::string expected_log;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    NextCase();
    const std::string name = "Case " + std::to_string(n++);
    const std::string pf = ProgramFolder(name, !c.decoder_missing, true);
    const std::string expected = "Impossible: \"" +
                                 (c.decoder_missing ? DecoderText(c.kind, pf, in_ + entry)
                                                    : EncoderText(c.kind, pf, out_ + output)) +
                                 "\"";
    expected_log += expected + "\r\n";
    if (!c.decoder_missing) std::filesystem::remove(pf + kTools.lame);

    try {
      Convert(c.kind, Context(pf), entry);
      ADD_FAILURE() << "no error";
    } catch (const ToolStartError& e) {
      EXPECT_EQ(e.what(), expected);
    }

    if (c.decoder_missing) {
      EXPECT_TRUE(stand_in_.Argvs().empty());
      EXPECT_TRUE(pumps_.empty());
      EXPECT_FALSE(tree_.Exists("Program Files/" + name + "/Temp.wav"));
    } else {
      EXPECT_EQ(stand_in_.Argvs(), Argvs{DecoderArgv(c.kind, pf, in_ + entry)});
      EXPECT_EQ(pumps_, std::vector<std::size_t>{1});
      // The error ends everything at once: the decoder's output stays.
      EXPECT_EQ(tree_.Read("Program Files/" + name + "/Temp.wav"), StandIn::kOutput);
    }
    EXPECT_FALSE(tree_.Exists("MP3/" + output));
  }
  EXPECT_EQ(LogText(), expected_log);
}

TEST_F(PipelineTest, FailingToolLeavesNeitherOutputNorTempWav) {
  struct Case {
    const char* what;
    Kind kind;
    const char* tool;
    const char* behaviour;
    std::size_t tools_run;
  };
  const Case cases[] = {
      {"decoder fails after writing a part", Kind::kFlac, "flac", "write=4 exit=1", 1},
      {"decoder ends well but writes nothing", Kind::kApe, "mac", "exit=0", 1},
      {"decoder is killed", Kind::kOgg, "oggdec", "write=2 kill", 1},
      {"encoder fails after writing a part", Kind::kFlac, "lame", "write=-1 exit=2", 2},
      {"encoder ends well but writes nothing", Kind::kOgg, "lame", "exit=0", 2},
      {"encoder is killed after writing a part", Kind::kApe, "lame", "write=-1 kill", 2},
  };
  tree_.File("Music/Artist/01 Song.track", "track");
  tree_.Folder("MP3/Artist");
  const std::string pf = ProgramFolder("Conv", true, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextCase();
    stand_in_.Behave(c.tool, c.behaviour);

    EXPECT_FALSE(Convert(c.kind, Context(pf), Native("Artist/01 Song.track")));

    const auto argvs = stand_in_.Argvs();
    ASSERT_EQ(argvs.size(), c.tools_run);
    EXPECT_EQ(argvs[0], DecoderArgv(c.kind, pf, in_ + Native("Artist/01 Song.track")));
    std::vector<std::size_t> pumps{1};
    if (c.tools_run == 2) pumps.push_back(2);
    EXPECT_EQ(pumps_, pumps);
    EXPECT_FALSE(tree_.Exists("MP3/Artist/01 Song.mp3"));
    EXPECT_FALSE(tree_.Exists("Program Files/Conv/Temp.wav"));
  }
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace korvane
