// A copy onto a file system that refuses permission bits and times (FAT and
// exFAT answer chmod with EPERM): the copy is made all the same. No such file
// system can be mounted where the tests run, so a seccomp filter makes the
// kernel refuse those calls for one thread, and the copy runs in that thread.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

// Every call that sets a mode or times answers EPERM in the calling thread
// from now on (other threads are not touched). False when the kernel offers
// no seccomp filter.
bool RefuseModesAndTimesInThisThread() {
  constexpr auto kDeny = SECCOMP_RET_ERRNO | static_cast<unsigned>(EPERM);
  std::array<sock_filter, 6> program{{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_utimensat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, kDeny),
  }};
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

TEST(CopyFile, RefusedPermissionBitsAndTimesDoNotFailTheCopy) {
  TempTree tree;
  tree.Folder("dst");
  // A read-only source asks for a second mode change after the rename.
  const std::vector<std::pair<std::string, mode_t>> sources = {{"a.mp3", 0644}, {"ro.mp3", 0444}};
  for (const auto& [name, mode] : sources) {
    tree.File("src/" + name, "content of " + name);
    ASSERT_EQ(::chmod(tree.Path("src/" + name).c_str(), mode), 0);
  }
  const auto fs = CreateNativeFileSystem();

  bool filtered = false;
  int fchmod_errno = 0;
  int futimens_errno = 0;
  std::vector<FileOutcome> outcomes;
  std::thread refused([&] {
    filtered = RefuseModesAndTimesInThisThread();
    if (!filtered) return;
    // The filter is in place: the calls the copy makes are refused here.
    const int probe = ::open(tree.Path("src/a.mp3").c_str(), O_RDONLY | O_CLOEXEC);
    if (::fchmod(probe, 0644) != 0) fchmod_errno = errno;
    if (::futimens(probe, nullptr) != 0) futimens_errno = errno;
    ::close(probe);
    for (const auto& entry : sources) {
      outcomes.push_back(
          fs->CopyFile(tree.Path("src/" + entry.first), tree.Path("dst/" + entry.first)));
    }
  });
  refused.join();
  if (!filtered) GTEST_SKIP() << "no seccomp filter on this kernel";

  EXPECT_EQ(fchmod_errno, EPERM);
  EXPECT_EQ(futimens_errno, EPERM);
  EXPECT_EQ(outcomes, std::vector<FileOutcome>(sources.size(), FileOutcome::kDone));
  for (const auto& entry : sources) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(tree.Read("dst/" + entry.first), "content of " + entry.first);
  }
  EXPECT_EQ(tree.List("dst"), (std::vector<std::string>{"dst/a.mp3", "dst/ro.mp3"}))
      << "temporary left";
}

}  // namespace
}  // namespace korvane
