// The native process runner, driven against the stand-in tool. One contract
// on every system; where the systems start programs differently (an argument
// vector or one command line, descriptors or handles, signals or exit codes)
// the cases carry an expectation per system.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/stoppable_process.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::InheritableProbe;
using testing::IntervalSignals;
using testing::kWindows;
using testing::NoChildLeft;
using testing::NothingLeftOf;
using testing::OpenHandleCount;
using testing::PerSystem;
using testing::ProgramFile;
using testing::ReadFile;
using testing::ScopedCurrentFolder;
using testing::ScopedEnv;
using testing::StandIn;
using testing::TempTree;

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() { StandIn::Install(tool_); }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  // Characters that a shell would act on, a blank, a non-ASCII letter and a
  // leading "-" in the tool's own path.
  std::string tool_ = tree_.Path("Program Files/Conv & ^ % !x/-t\xC3\xB8ol " + ProgramFile("1"));
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
};

TEST_F(ProcessTest, EveryArgumentArrivesUnchangedAndWindowsGetsTheTemplateText) {
  // The text on Windows: quoted arguments between double quotes and the
  // others as they are, except where the C runtime would read them back
  // otherwise.
  struct Case {
    std::vector<ProgramArgument> args;  // after the tool
    std::string windows_line;           // after the quoted tool path
  };
  const std::string in = tree_.Path("Music & Co/^Caret %PATH% !x!/01 -d Caf\xC3\xA9.flac");
  const Case cases[] = {
      {{{"-d", false}, {in, true}, {"-o", false}, {"C:\\Conv\\Temp.wav", true}},
       " -d \"" + in + "\" -o \"C:\\Conv\\Temp.wav\""},
      {{{"-m", false}, {"j", false}, {"-V", false}, {"0", false}, {"--vbr-new", false}},
       " -m j -V 0 --vbr-new"},
      {{{"a&b", false}, {"^", false}, {"%x%", false}, {"!y!", false}, {"-", false}},
       " a&b ^ %x% !y! -"},
      {{{"", false}, {"", true}, {"two words", false}, {"tab\there", false}},
       " \"\" \"\" \"two words\" \"tab\there\""},
      {{{"say \"hi\" now", false}, {"\"quoted\"", true}, {"a\\\"b", false}},
       " \"say \\\"hi\\\" now\" \"\\\"quoted\\\"\" \"a\\\\\\\"b\""},
      {{{"C:\\folder\\", true}, {"back\\slash", false}, {"end\\\\", false}},
       " \"C:\\folder\\\\\" back\\slash end\\\\"},
      {{{"line\nfeed", false}, {"$HOME *.flac", false}, {"'single'", false}},
       " \"line\nfeed\" \"$HOME *.flac\" 'single'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows_line);
    stand_in_.Forget();
    std::vector<ProgramArgument> command = {{tool_, true}};
    command.insert(command.end(), c.args.begin(), c.args.end());

    EXPECT_EQ(runner_->RunAndWait(command), 0);

    const auto calls = stand_in_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> argv;
    for (const ProgramArgument& a : command) argv.push_back(a.text);
    EXPECT_EQ(calls[0].argv, argv);
    EXPECT_EQ(calls[0].command_line,
              PerSystem<std::string>("", "\"" + tool_ + "\"" + c.windows_line));
  }
}

TEST_F(ProcessTest, APathThatWindowsWouldNotReadAsWrittenArrivesInItsLongPathForm) {
  // Windows drops a name's trailing dots and blanks, takes NUL.flac for a
  // device and refuses a path past 259 characters; the long-path form it
  // takes as it is. Only the quoted arguments are paths.
  struct Case {
    std::string path;
    bool quoted;
    std::string windows;  // what the tool gets on Windows; POSIX: `path`
  };
  const std::string kept = "";
  const std::string a252(252, 'a');
  const Case cases[] = {
      {"C:\\Music\\Artist\\01 Song.flac", true, kept},
      {"C:\\Music\\R.E.M.\\01 Drive.flac", true, "\\\\?\\C:\\Music\\R.E.M.\\01 Drive.flac"},
      {"C:\\Music\\Blank \\01.flac", true, "\\\\?\\C:\\Music\\Blank \\01.flac"},
      {"C:\\Music\\Res\\NUL.flac", true, "\\\\?\\C:\\Music\\Res\\NUL.flac"},
      {"C:\\Music\\prn\\01.flac", true, "\\\\?\\C:\\Music\\prn\\01.flac"},
      {"C:\\Music\\Con", true, "\\\\?\\C:\\Music\\Con"},
      {"C:\\Music\\AUX.live.ogg", true, "\\\\?\\C:\\Music\\AUX.live.ogg"},
      {"C:\\Music\\COM1\\LPT9.ape", true, "\\\\?\\C:\\Music\\COM1\\LPT9.ape"},
      {"C:\\Music\\COM10\\Console\\NULL.flac", true, kept},
      {"C:\\Music\\a .b\\.x\\..\\01.flac", true, kept},
      {"C:\\" + a252 + ".wav", true, kept},  // 259 characters
      {"C:\\" + a252 + "a.wav", true, "\\\\?\\C:\\" + a252 + "a.wav"},
      {"\\\\server\\share\\R.E.M.\\x.flac", true, "\\\\?\\UNC\\server\\share\\R.E.M.\\x.flac"},
      {"\\\\?\\C:\\Music\\R.E.M.\\x.flac", true, kept},
      {"Temp.wav.", true, kept},  // relative: as written
      {"C:\\Music\\R.E.M.\\x.flac", false, kept},
  };
  std::vector<ProgramArgument> command = {{tool_, true}};
  std::vector<std::string> expected = {tool_};
  for (const Case& c : cases) {
    command.push_back({c.path, c.quoted});
    expected.push_back(PerSystem(c.path, c.windows.empty() ? c.path : c.windows));
  }
  EXPECT_EQ(runner_->RunAndWait(command), 0);
  const auto argvs = stand_in_.Argvs();
  ASSERT_EQ(argvs.size(), 1u);
  EXPECT_EQ(argvs[0], expected);
}

TEST_F(ProcessTest, PathWithBlanksStartsThatProgramOnly) {
  // The words before the blank name a program too; it must never run.
  StandIn::Install(tree_.Path(ProgramFile("Program")));
  const std::vector<ProgramArgument> command = {{tool_, true}, {"x", false}};
  EXPECT_EQ(runner_->RunAndWait(command), 0);
  EXPECT_EQ(stand_in_.Argvs(), (std::vector<std::vector<std::string>>{{tool_, "x"}}));
}

TEST_F(ProcessTest, ChildGetsEnvironmentFolderAndStartupButNoOtherHandle) {
  tree_.Folder("work dir");
  const ScopedEnv probe("KORVANE_STAND_IN_PROBE", "probe value");
  const ScopedCurrentFolder cwd(tree_.Path("work dir"));
  // Opened inheritable (without close-on-exec), as a library might.
  const InheritableProbe handle(tree_.Path("probe file"));

  EXPECT_EQ(runner_->RunAndWait(PlainArguments({tool_})), 0);

  const auto calls = stand_in_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].probe, "probe value");
  EXPECT_EQ(calls[0].cwd,
            PerSystem<std::string>(std::filesystem::canonical(tree_.Path("work dir")).string(),
                                   tree_.Path("work dir")));
  // POSIX: standard input, output and error only. Windows: no handle at all,
  // and the start-up information is this program's own (a tool's console
  // takes its title from it), not one made up for the tool.
  EXPECT_EQ(calls[0].fds, PerSystem<std::vector<int>>({0, 1, 2}, {}));
  EXPECT_EQ(calls[0].inherited, PerSystem<std::string>("", "no"));
  EXPECT_EQ(calls[0].title, testing::OwnStartupTitle());
  if (kWindows) {
    EXPECT_NE(calls[0].title, tool_);
  }
}

TEST_F(ProcessTest, ReturnsTheExitStatusAndLeavesNothingOfTheTool) {
  struct Case {
    const char* behaviour;
    int status;
  };
  const std::vector<Case> cases = PerSystem<std::vector<Case>>(
      {{"exit=0", 0}, {"exit=1", 1}, {"exit=255", 255}, {"signal=15", 128 + 15}, {"kill", 128 + 9}},
      {{"exit=0", 0},
       {"exit=1", 1},
       {"exit=255", 255},
       {"exit=259", 259},  // STILL_ACTIVE as a real exit code: the wait, not the code, decides
       {"exit=-1073741819", -1073741819},  // 0xC0000005, an access violation
       {"kill", 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    stand_in_.Forget();
    stand_in_.Behave("-t\xC3\xB8ol 1", c.behaviour);
    const int handles = OpenHandleCount();
    EXPECT_EQ(runner_->RunAndWait(PlainArguments({tool_})), c.status);
    EXPECT_EQ(OpenHandleCount(), handles);
    const auto calls = stand_in_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(NothingLeftOf(calls[0]));
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(ProcessTest, WaitOutlastsInterruptingSignals) {
  if (kWindows) GTEST_SKIP() << "Windows has no signals that interrupt a wait";
  stand_in_.Behave("-t\xC3\xB8ol 1", "sleep=300 exit=7");
  std::optional<int> status;
  {
    const IntervalSignals signals(20);
    status = runner_->RunAndWait(PlainArguments({tool_}));
  }
  EXPECT_EQ(status, 7);
  EXPECT_EQ(stand_in_.Calls().size(), 1u);
  EXPECT_TRUE(NoChildLeft());
}

// A file of ours in a folder that others may write, handed to the tool that
// writes it. POSIX: as descriptor 3, named /dev/fd/3 on its command line,
// the one descriptor it gets beside 0 to 2 (the decoder of a pipe gets none);
// what it writes lands in our file even when another user has put a link to
// a file elsewhere at our file's name, which stays as it was. Windows: the
// tool opens it by its name, and while we hold it nobody can rename it.
TEST_F(ProcessTest, HandedFileIsWhatTheToolWritesWhateverStandsAtItsName) {
  const std::string decoder = tree_.Path("Program Files/" + ProgramFile("decoder"));
  StandIn::Install(decoder);
  stand_in_.Behave("decoder", "pour=100");
  const auto stoppable = CreateStoppableProcessRunner();
  const auto fs = CreateNativeFileSystem();
  tree_.Folder("Shared");
  tree_.File("victim", "precious");
  enum class Way { kNative, kStoppable, kPiped };
  for (const Way way : {Way::kNative, Way::kStoppable, Way::kPiped}) {
    SCOPED_TRACE(static_cast<int>(way));
    stand_in_.Forget();
    // Only the encoder of a pipe reads its standard input (the native
    // runner's tool has ours).
    stand_in_.Behave("-t\xC3\xB8ol 1", way == Way::kPiped ? "drain write=-1" : "write=-1");
    FileSystem::HeldFileResult made = fs->CreateHeldFile(tree_.Path("Shared/a.mp3"));
    ASSERT_TRUE(made.file);
    const HeldFile& held = *made.file;
    const std::string moved = tree_.Path("Shared/moved away");
    const bool replaced = std::rename(held.path().c_str(), moved.c_str()) == 0;
    EXPECT_EQ(replaced, !kWindows);
    // (Wine makes no links: a file moved away there fails the test.)
    if (replaced && !kWindows) {
      tree_.Link(held.path().substr(tree_.root().size()), tree_.Path("victim"));
    }
    const std::vector<ProgramArgument> tool = {{tool_, true}, {held.NameForTool(), true}};

    if (way == Way::kPiped) {
      const PipedStatuses statuses = stoppable->RunPipedAndWait({{decoder, true}}, tool, &held);
      EXPECT_EQ(statuses.producer, 0);
      EXPECT_EQ(statuses.consumer, 0);
    } else {
      ProcessRunner& runner = way == Way::kNative ? *runner_ : *stoppable;
      EXPECT_EQ(runner.RunAndWait(tool, &held), 0);
    }

    EXPECT_EQ(ReadFile(replaced ? moved : held.path()), StandIn::kOutput);
    EXPECT_EQ(tree_.Read("victim"), "precious");
    for (const auto& call : stand_in_.Calls()) {
      const bool writer = call.argv[0] == tool_;
      SCOPED_TRACE(call.argv[0]);
      EXPECT_EQ(call.fds,
                PerSystem<std::vector<int>>(
                    writer ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 1, 2}, {}));
    }
    const std::string path = held.path();
    made.file.reset();
    std::filesystem::remove(path);
    std::filesystem::remove(moved);
  }
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesNothing) {
  tree_.File("plain.txt", "not a program");
  tree_.File(ProgramFile("garbage"), "\x01\x02 not an executable format");
  std::filesystem::permissions(tree_.Path(ProgramFile("garbage")),
                               std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  tree_.Folder("folder");
  const ScopedCurrentFolder cwd(tree_.root());
  std::vector<std::vector<ProgramArgument>> cases = {
      {},
      {{tree_.Path(ProgramFile("missing")), true}, {"a", false}},
      {{tree_.Path("Program Files/Conv & ^ % !x/" + ProgramFile("missing")), true}},
      {{tree_.Path("plain.txt"), true}},
      {{tree_.Path(ProgramFile("garbage")), true}},
      {{tree_.Path("folder"), true}},
  };
  if (kWindows) {
    // No Windows name holds a double quote; the text would name another file.
    cases.push_back({{tree_.Path("say \"hi\".exe"), true}});
  } else {
    // No search of PATH: a bare name is a path relative to the current
    // folder (Windows searches as its process creation does).
    cases.push_back(PlainArguments({"sh", "-c", "true"}));
  }
  for (const auto& command : cases) {
    SCOPED_TRACE(command.empty() ? "<empty>" : command[0].text);
    EXPECT_EQ(runner_->RunAndWait(command), std::nullopt);
    EXPECT_TRUE(NoChildLeft());
  }
  EXPECT_TRUE(stand_in_.Calls().empty());
}

}  // namespace
}  // namespace korvane
