// The FAT shim itself, through a small program that makes the calls under
// it: below its root every way of making a name refuses the names FAT
// cannot hold with EINVAL and makes nothing, while other names, other
// places and a run without the root pass through.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

// Starts the probe program with a preloaded library and a root named in its environment, then
// compares the numbers it prints with expected errno values. A test lists its calls; ExpectCalls
// flattens them into one command line, Probe spawns the process and splits its output, and line i
// answers call i. The calls of one list run in one process in list order, so a later call may rely
// on files or a current folder left by an earlier one. The tests also look at the tree on disk,
// because an errno alone does not show what was made.
extern char** environ;

namespace korvane {
namespace {

using testing::TempTree;

// The probe's output lines, run with `args` under the shim with `root` as
// its root (none when empty).
std::vector<std::string> Probe(const std::vector<std::string>& args, const std::string& root) {
  std::vector<std::string> env;
  // AddressSanitizer stops a program at startup when another library is loaded ahead of its
  // runtime, as a preloaded one is, so that check is switched off here.
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var(*e);
    if (var.starts_with("ASAN_OPTIONS=")) {
      // The second argument is a start position, so only the value is copied: an inherited
      // ASAN_OPTIONS=a=1 ends as ASAN_OPTIONS=verify_asan_link_order=0:a=1.
      asan.append(1, ':').append(var, std::strlen("ASAN_OPTIONS="));
    } else if (!var.starts_with("LD_PRELOAD=") && !var.starts_with("KORVANE_FAT_ROOT=")) {
      // Inherited values of the two variables set below are dropped; otherwise a run meant to have
      // no root could pick one up from the caller.
      env.push_back(var);
    }
  }
  env.push_back(asan);
  env.push_back(std::string("LD_PRELOAD=") + KORVANE_FAT_SHIM_PATH);
  if (!root.empty()) env.push_back("KORVANE_FAT_ROOT=" + root);

  std::vector<char*> argv{const_cast<char*>(KORVANE_FAT_SHIM_PROBE_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::array<int, 2> pipe{};
  EXPECT_EQ(::pipe(pipe.data()), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  // The parent's copy of the write end is closed by now; while it stayed open, read would wait
  // forever instead of returning 0 once the probe ends.
  std::string out;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  while ((n = ::read(pipe[0], buffer.data(), buffer.size())) > 0) out.append(buffer.data(), n);
  ::close(pipe[0]);
  int status = 0;
  // Waiting comes after the output is drained, so a probe blocked on a full pipe cannot hang the
  // test. Without a child there is no pid to wait for.
  if (spawned == 0) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
  std::vector<std::string> lines;
  // "0\n22\n" gives "0" and "22": the last newline adds no empty line, and a last line without one
  // is still kept.
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

struct Call {
  std::string what;
  std::vector<std::string> args;
  int error;  // 0: done
};

// Runs the calls in one probe and compares each outcome.
void ExpectCalls(const std::vector<Call>& calls, const std::string& root) {
  // No separator is needed between calls, since the probe knows how many arguments follow each
  // word.
  std::vector<std::string> args;
  for (const Call& c : calls) args.insert(args.end(), c.args.begin(), c.args.end());
  const std::vector<std::string> lines = Probe(args, root);
  // The loop indexes lines by call, so a count that differs must end this function first.
  ASSERT_EQ(lines.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(lines[i], std::to_string(calls[i].error)) << calls[i].what;
  }
}

// GoogleTest builds a new fixture for each test, so each starts with this tree and sees no names
// made by another.
class FatShimTest : public ::testing::Test {
 protected:
  FatShimTest() {
    tree_.Folder("fat/sub");
    tree_.Folder("plain");
    tree_.File("fat/ok.txt");
    tree_.File("fat/m1");
    tree_.File("plain/src.txt");
    tree_.Link("link", "fat");
  }

  std::string Fat(const std::string& rel) const { return tree_.Path("fat/" + rel); }
  std::string Plain(const std::string& rel) const { return tree_.Path("plain/" + rel); }

  TempTree tree_;
};

TEST_F(FatShimTest, NamesFatCannotHoldAreRefusedBelowTheRootOnly) {
  // Covers reserved characters, control characters, a dot or blank at the end, and device names in
  // either case, with or without extensions.
  const std::vector<std::string> refused = {
      "a:b",  "what?",  "x*y", "q\"q",     "<x>",      "a|b", "back\\slash", "ctl\x01", "tab\t",
      "dot.", "blank ", "CON", "con.flac", "Lpt1.txt", "nul", "AUX.tar.gz",  "COM9"};
  // Near misses: COM10 has two digits, LPT has none, and the blank in "Vol. 2 .flac" is not at the
  // end.
  const std::vector<std::string> held = {"Live_ 1999", "CON_",   "CON_.mp3", ".hidden",
                                         "Café ☕",     "COM10",  "LPT",      "Vol. 2 .flac",
                                         "del\x7F",    "CONSOLE"};
  std::vector<Call> calls;
  for (const std::string& name : refused) {
    calls.push_back({"below the root: " + name, {"mkdir", Fat(name)}, EINVAL});
    // Making the same name in plain shows that the disk itself accepts it, so the refusal below
    // the root comes from the shim.
    calls.push_back({"elsewhere: " + name, {"mkdir", Plain(name)}, 0});
  }
  for (const std::string& name : held) {
    calls.push_back({"held: " + name, {"mkdir", Fat(name)}, 0});
  }
  ExpectCalls(calls, tree_.Path("fat"));
  for (const std::string& name : refused) {
    EXPECT_FALSE(tree_.Exists("fat/" + name)) << name;
    EXPECT_TRUE(tree_.Exists("plain/" + name)) << name;
  }
}

// The order of the calls matters. The refused rename to r:1 must leave src.txt in place for the
// rename to r1, which then moves on to plain/r:2; m1 must likewise survive two refusals before it
// becomes m3. After chdir, the bare names p:5 and p5 land in fat.
TEST_F(FatShimTest, EveryWayOfMakingANameIsJudged) {
  const std::string fat = tree_.Path("fat");
  const std::string plain = tree_.Path("plain");
  ExpectCalls(
      {
          {"mkdirat", {"mkdirat", fat, "d:1"}, EINVAL},
          {"mkdirat below", {"mkdirat", fat, "sub/d:2"}, EINVAL},
          {"open with O_CREAT", {"open", Fat("o:1")}, EINVAL},
          {"open with O_CREAT, a good name", {"open", Fat("o1")}, 0},
          {"open without O_CREAT", {"open-existing", Fat("ok.txt")}, 0},
          {"openat", {"openat", fat, "o?2"}, EINVAL},
          {"openat elsewhere", {"openat", plain, "o?3"}, 0},
          {"creat", {"creat", Fat("c*1")}, EINVAL},
          {"fopen for writing", {"fopen", Fat("f<1")}, EINVAL},
          {"fopen for reading", {"fopen-read", Fat("ok.txt")}, 0},
          {"rename into the root", {"rename", Plain("src.txt"), Fat("r:1")}, EINVAL},
          {"rename into the root, a good name", {"rename", Plain("src.txt"), Fat("r1")}, 0},
          {"rename out of the root", {"rename", Fat("r1"), Plain("r:2")}, 0},
          {"renameat", {"renameat", fat, "m1", "m:1"}, EINVAL},
          {"renameat2", {"renameat2", fat, "m1", "m?2"}, EINVAL},
          {"renameat, a good name", {"renameat", fat, "m1", "m3"}, 0},
          {"link", {"link", Fat("ok.txt"), Fat("l:1")}, EINVAL},
          {"linkat", {"linkat", fat, "ok.txt", "l|2"}, EINVAL},
          {"link, a good name", {"link", Fat("ok.txt"), Fat("l3")}, 0},
          {"dots on the way in", {"mkdir", Fat("sub/../p:1")}, EINVAL},
          {"dots on the way out", {"mkdir", Fat("../plain/p:2")}, 0},
          {"a trailing separator", {"mkdir", Fat("p:3/")}, EINVAL},
          {"through a link", {"mkdir", tree_.Path("link/p:4")}, EINVAL},
          {"relative to the current folder", {"chdir", fat}, 0},
          {"relative, refused", {"mkdir", "p:5"}, EINVAL},
          {"relative, held", {"mkdir", "p5"}, 0},
      },
      fat);
  // Whole listings are compared, so a refused name that was made after all would show up as an
  // extra entry.
  EXPECT_EQ(tree_.List("fat"), (std::vector<std::string>{"fat/l3", "fat/m3", "fat/o1", "fat/ok.txt",
                                                         "fat/p5/", "fat/sub/"}));
  EXPECT_EQ(tree_.List("plain"),
            (std::vector<std::string>{"plain/o?3", "plain/p:2/", "plain/r:2"}));
}

TEST_F(FatShimTest, WithoutARootEverythingPasses) {
  ExpectCalls({{"no root", {"mkdir", Fat("a:b")}, 0}}, "");
  ExpectCalls({{"a root that is not there", {"mkdir", Fat("c:d")}, 0}}, tree_.Path("missing"));
  EXPECT_TRUE(tree_.Exists("fat/a:b"));
  EXPECT_TRUE(tree_.Exists("fat/c:d"));
}

}  // namespace
}  // namespace korvane
