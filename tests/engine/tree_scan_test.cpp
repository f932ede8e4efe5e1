// The scan of trees over a pool of threads against the scan on one thread:
// the same lists and reports whatever order the reads finish in, the display
// left to the calling thread, and the pool's size kept.
#include "engine/tree_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/roots.h"
#include "platform/io_error.h"

#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FaultyFileSystem;
using testing::kWindows;
using testing::Native;
using testing::RecordingDisplay;
using testing::TempTree;

// One tree's list and report, all of it, for comparing two scans.
struct Scanned {
  struct Entry {
    std::string text;
    EntryKind kind;
    bool folder;
    std::optional<FileStat> stat;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  std::vector<std::string> unreadable;
  std::vector<std::pair<Notice, std::string>> notices;
  bool met_other_root = false;
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

void PrintTo(const Scanned& s, std::ostream* os) {
  for (const Scanned::Entry& e : s.entries) {
    *os << "\n  " << e.text << " kind " << static_cast<int>(e.kind) << (e.folder ? " F" : "")
        << (e.stat ? " stat " + std::to_string(e.stat->size) : "");
  }
  for (const auto& [notice, path] : s.notices)
    *os << "\n  notice " << static_cast<int>(notice) << " " << path;
  for (const std::string& u : s.unreadable) *os << "\n  unreadable " << u;
  *os << "\n  met_other_root " << s.met_other_root;
}

// Reads folders as the real services do, after a pause that depends on the
// folder (so that reads begun in one order end in another), and notes the
// order they end in, how many run at once and on which threads.
class WatchedFileSystem : public FaultyFileSystem {
 public:
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override {
    const int now = ++inside_;
    for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
    if (gate > 0 && parent != nullptr && !reached_) {
      // Below the roots, held until `gate` reads run at once (once), or a
      // while has passed.
      std::unique_lock lock(mutex_);
      if (now >= gate) {
        reached_ = true;
        all_in_.notify_all();
      } else {
        all_in_.wait_for(lock, std::chrono::seconds(5), [&] { return reached_.load(); });
      }
    }
    if (scramble) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::hash<std::string>()(folder) % 3000));
    }
    if (folder == slow_folder) {
      reading_slow = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      reading_slow = false;
    }
    FaultyFileSystem::ScanFolder(folder, scan, parent, name);
    --inside_;
    const std::lock_guard lock(mutex_);
    ended.push_back(folder);
    threads.push_back(std::this_thread::get_id());
  }

  int MostAtOnce() const { return most_; }

  bool scramble = false;
  int gate = 0;
  std::string slow_folder;
  std::atomic<bool> reading_slow{false};
  std::vector<std::string> ended;
  std::vector<std::thread::id> threads;

 private:
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
  std::atomic<bool> reached_{false};
  std::mutex mutex_;
  std::condition_variable all_in_;
};

// A display that fails the test when it is reached from another thread than
// the one that made it.
class OwnThreadDisplay : public RecordingDisplay {
 public:
  void Pump() override {
    EXPECT_EQ(std::this_thread::get_id(), owner_) << "the display was pumped by a worker";
    RecordingDisplay::Pump();
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

class TreeScanTest : public ::testing::Test {
 protected:
  // Both trees, scanned as a run scans them.
  std::vector<Scanned> Scan(FileSystem& fs, std::size_t threads, bool stats) {
    const auto in_lineage = FolderLineage(fs, tree_.Path("in"));
    const auto out_lineage = FolderLineage(fs, tree_.Path("out"));
    EXPECT_TRUE(in_lineage && out_lineage);
    EntryList in_list;
    EntryList out_list;
    const TreeToScan trees[] = {
        {tree_.Path("in"), &in_list, ScanOptions{FolderLinks::kEnter, &*out_lineage, stats}},
        {tree_.Path("out"), &out_list, ScanOptions{FolderLinks::kKeep, &*in_lineage, stats}}};
    const std::vector<ScanReport> reports = ScanTrees(fs, display_, trees, threads);
    EXPECT_EQ(reports.size(), 2U);
    std::vector<Scanned> got;
    const EntryList* lists[] = {&in_list, &out_list};
    for (std::size_t t = 0; t < 2; ++t) {
      Scanned s;
      for (std::size_t i = 0; i < lists[t]->Count(); ++i) {
        s.entries.push_back({std::string((*lists[t])[i]), lists[t]->Kind(i), lists[t]->IsFolder(i),
                             lists[t]->Stat(i)});
      }
      s.unreadable = reports[t].unreadable;
      s.notices = reports[t].notices;
      s.met_other_root = reports[t].met_other_root;
      got.push_back(std::move(s));
    }
    return got;
  }

  // A tree with each shape the walk must keep its order in: deep, wide,
  // names that sort one way by bytes and another by language, folders that
  // cannot be read or hold an entry of unknown kind, and (where the tests
  // can make them) links to folders, around a cycle, into the other tree
  // and nowhere.
  void MakeTrees(FaultyFileSystem& fs) {
    std::string deep = "in/deep";
    for (int d = 0; d < 40; ++d) deep += "/d" + std::to_string(d);
    tree_.File(deep + "/bottom.mp3");
    for (int f = 0; f < 300; ++f) tree_.File("in/wide/t" + std::to_string(f) + ".flac");
    for (int s = 0; s < 60; ++s) {
      for (int f = 0; f < 4; ++f) {
        tree_.File("in/wide/sub" + std::to_string(s) + "/" + std::to_string(f) + ".mp3");
      }
    }
    for (const char* name : {"B.mp3", "a.mp3", "\xc3\xa9t\xc3\xa9.mp3", "Z/z.mp3", "_x.mp3",
                             "\xc3\xa4/x.mp3", "A/y.mp3", "e.mp3", "\xc3\x89/x.mp3"}) {
      tree_.File(std::string("in/names/") + name);
    }
    tree_.File("out/wide/t1.mp3");
    tree_.File("out/names/a.mp3");
    tree_.File("out/gone/old/o.mp3");
    fs.Fail("ScanFolder", "/in/wide/sub7");
    fs.Fail("ScanFolder", "/out/gone/old");
    fs.UnknownKind("/in/names/e.mp3");
    if (kWindows) return;  // the tests cannot make symbolic links under Wine
    tree_.Link("in/links/to_wide", tree_.Path("in/wide"));
    tree_.Link("in/links/loop/back", tree_.Path("in/links"));
    tree_.Link("in/links/loop/self", tree_.Path("in/links/loop"));
    tree_.Link("in/links/to_out", tree_.Path("out/wide"));
    tree_.Link("in/links/nowhere", tree_.Path("missing"));
    tree_.Link("in/links/file.mp3", tree_.Path("in/names/a.mp3"));
    tree_.Link("out/to_in", tree_.Path("in/names"));
  }

  TempTree tree_;
  OwnThreadDisplay display_;
};

TEST_F(TreeScanTest, AnyPoolGivesTheListsAndReportsOfTheWalkOnOneThread) {
  WatchedFileSystem fs;
  MakeTrees(fs);
  for (const bool stats : {false, true}) {
    const std::vector<Scanned> serial = Scan(fs, 1, stats);
    // The trees hold what the comparison is about.
    ASSERT_GT(serial[0].entries.size(), 600U);
    std::vector<std::string> unreadable = serial[0].unreadable;
    std::sort(unreadable.begin(), unreadable.end());
    EXPECT_EQ(unreadable, (std::vector<std::string>{tree_.Path(Native("in/names")),
                                                    tree_.Path(Native("in/wide/sub7"))}));
    EXPECT_EQ(serial[1].unreadable, std::vector<std::string>{tree_.Path(Native("out/gone/old"))});
    if (!kWindows) {
      EXPECT_NE(std::find(serial[0].notices.begin(), serial[0].notices.end(),
                          std::pair(Notice::kSkippedLink, tree_.Path("in/links/to_out"))),
                serial[0].notices.end());
    }
    for (const std::size_t threads : {2, 3, 8, 32}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + (stats ? ", with stats" : ""));
      EXPECT_EQ(Scan(fs, threads, stats), serial);
    }
  }
}

TEST_F(TreeScanTest, ReadsThatEndInAScrambledOrderAreStillPutTogetherInTheWalksOrder) {
  WatchedFileSystem fs;
  MakeTrees(fs);
  const std::vector<Scanned> serial = Scan(fs, 1, true);
  const std::vector<std::string> walk_order = fs.ended;
  fs.ended.clear();
  fs.scramble = true;
  EXPECT_EQ(Scan(fs, 8, true), serial);
  ASSERT_EQ(fs.ended.size(), walk_order.size());
  EXPECT_NE(fs.ended, walk_order) << "the reads ended in the walk's order: nothing was scrambled";
}

TEST_F(TreeScanTest, ThePoolReadsWithAtMostItsThreadsAndOneMeansTheCallingThread) {
  for (int s = 0; s < 20; ++s) tree_.File("in/f" + std::to_string(s) + "/x.mp3");
  tree_.Folder("out");
  for (const std::size_t threads : {1, 2, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    WatchedFileSystem fs;
    fs.gate = static_cast<int>(threads);
    Scan(fs, threads, false);
    EXPECT_EQ(fs.MostAtOnce(), static_cast<int>(threads));
    const bool on_caller = std::all_of(fs.threads.begin(), fs.threads.end(),
                                       [](auto id) { return id == std::this_thread::get_id(); });
    EXPECT_EQ(on_caller, threads == 1);
  }
}

TEST_F(TreeScanTest, TheDisplayIsPumpedWhileTheCallingThreadWaitsForASlowFolder) {
  tree_.File("in/slow/x.mp3");
  tree_.File("out/y.mp3");
  WatchedFileSystem fs;
  fs.slow_folder = tree_.Path(Native("in/slow"));
  int pumps_while_slow = 0;
  display_.on_pump = [&] { pumps_while_slow += fs.reading_slow ? 1 : 0; };
  const std::vector<Scanned> got = Scan(fs, 4, false);
  EXPECT_EQ(got[0].entries.size(), 2U);
  // A pump every few milliseconds of the 400 ms wait, not one at the end.
  EXPECT_GE(pumps_while_slow, 5);
}

TEST_F(TreeScanTest, WhatAReadThrowsComesOutOfTheScan) {
  for (int s = 0; s < 10; ++s) tree_.File("in/f" + std::to_string(s) + "/x.mp3");
  tree_.Folder("out");
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    class ThrowingFileSystem : public FaultyFileSystem {
     public:
      explicit ThrowingFileSystem(std::string bad) : bad_(std::move(bad)) {}
      void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                      std::string_view name) override {
        if (folder == bad_) throw IoError(1117);
        FaultyFileSystem::ScanFolder(folder, scan, parent, name);
      }

     private:
      std::string bad_;
    } fs(tree_.Path(Native("in/f6")));
    try {
      Scan(fs, threads, false);
      ADD_FAILURE() << "expected IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), 1117);
    }
  }
}

}  // namespace
}  // namespace korvane
