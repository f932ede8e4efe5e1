// The scan of folder trees over a pool of threads. Each folder is a node of
// a tree of results: the task that reads it also decides which of its names
// are entered and makes their nodes; the calling thread then walks the nodes
// in pre-order as the one-thread walk would, waiting where a read has not
// finished, and frees each folder's listing once it is in the list.
#include "engine/tree_scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "engine/folder_pool.h"
#include "engine/roots.h"
#include "engine/system_folders.h"
#include "platform/folder_lock.h"
#include "platform/path.h"

namespace korvane {
namespace {

// How long the calling thread waits for a folder between two pumps.
constexpr std::chrono::milliseconds kPumpEvery{20};
// How often the calling thread looks again before it sleeps.
constexpr int kSpins = 64;

std::string Below(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  path.push_back(PathSeparator());
  path += name;
  return path;
}

struct Node {
  // What its listing makes of the folder.
  enum class Verdict : std::uint8_t {
    kEnter,      // its names are put in the list, its folders entered
    kLeave,      // a link back to a folder on its own way down: not entered
    kOtherRoot,  // the other tree's root itself: the scan stops
  };

  std::string path;  // absolute
  Node* parent = nullptr;
  std::string_view name;  // in the parent's listing, which outlives it
  std::size_t depth = 0;
  FolderScan scan;
  Verdict verdict = Verdict::kEnter;
  // A link that leads to the other tree: listed, never read.
  bool skipped_link = false;
  // One node per folder entry that is entered or skipped as a link, in
  // listing order.
  std::unique_ptr<Node[]> children;
  // Children that have not read their folder yet: the last one to do so
  // lets the folder held open go.
  std::atomic<std::size_t> unopened{0};
  std::size_t child_count = 0;  // of `children`, read or skipped
  std::exception_ptr error;
  std::atomic<bool> done{false};
};

class TreeScanner {
 public:
  TreeScanner(FileSystem& fs, RunDisplay& display, std::span<const TreeToScan> trees,
              std::size_t threads)
      : fs_(fs), display_(display), trees_(trees), roots_(trees.size()) {
    for (std::size_t t = 0; t < trees.size(); ++t) {
      roots_[t] = std::make_unique<Node>();
      roots_[t]->path = trees[t].path;
    }
    if (threads > 1) {
      pool_.emplace(threads);
      // The first tree on top, so that it is read first.
      for (std::size_t t = 0; t < trees.size(); ++t) Push(*roots_[t], t);
    }
  }

  // The workers stop before the nodes they may be reading go.
  ~TreeScanner() { pool_.reset(); }
  TreeScanner(const TreeScanner&) = delete;
  TreeScanner& operator=(const TreeScanner&) = delete;

  std::vector<ScanReport> Run() {
    std::vector<ScanReport> reports(trees_.size());
    for (std::size_t t = 0; t < trees_.size(); ++t) {
      Assembly assembly{t, trees_[t], {}, {}};
      Assemble(assembly, *roots_[t], std::string());
      reports[t] = std::move(assembly.report);
      if (reports[t].met_other_root) break;
    }
    return reports;
  }

 private:
  // The putting together of one tree's list and report.
  struct Assembly {
    std::size_t t;  // its index in trees_
    const TreeToScan& tree;
    ScanReport report;
    std::unordered_set<std::string> reported;
  };

  // The folders of tree `t` come after those of the trees before it, which
  // are put together first.
  void Push(Node& node, std::size_t t) {
    pool_->Push([this, &node, t] { Read(node, t); }, t);
  }

  // The task of one folder: reads it and makes the nodes of what is
  // entered below it. Never throws: what is thrown waits in the node for
  // the calling thread.
  void Read(Node& node, std::size_t t) {
    const ScanOptions& options = trees_[t].options;
    try {
      node.scan.with_stats = options.stats;
      fs_.ScanFolder(node.path, node.scan, node.parent != nullptr ? &node.parent->scan : nullptr,
                     node.name);
    } catch (...) {
      node.error = std::current_exception();
    }
    if (node.parent != nullptr && --node.parent->unopened == 0) node.parent->scan.open.reset();
    if (!node.error && node.scan.result == ListResult::kListed) {
      // What a system keeps at a tree's root is no part of the tree: never
      // read, listed or told of; nor are a run's lock file and the mark of
      // a mirror, neither files to delete nor ones that are not music.
      if (node.depth == 0) {
        node.scan.items.Filter([&](const ScanItem& item) {
          return item.name != kRunLockName && item.name != kMirrorMarker &&
                 !LeftOutAtRoot(item.name, options.root_names);
        });
      }
      try {
        MakeChildren(node, options);
      } catch (...) {
        node.children.reset();
        node.unopened = 0;
        node.error = std::current_exception();
      }
    }
    // Nothing below reads from the folder held open: it goes now. Once a
    // child is pushed it is that child's to free.
    if (node.unopened == 0) {
      node.scan.open.reset();
    } else if (pool_) {
      // The first folder on top.
      for (std::size_t c = node.child_count; c > 0; --c) {
        if (!node.children[c - 1].skipped_link) Push(node.children[c - 1], t);
      }
    }
    bool awaited = false;
    {
      const std::lock_guard lock(mutex_);
      node.done.store(true, std::memory_order_release);
      awaited = awaited_ == &node;
    }
    // Only the folder the calling thread waits for wakes it.
    if (awaited) finished_.notify_one();
  }

  void MakeChildren(Node& node, const ScanOptions& options) {
    for (const Node* up = node.parent; up != nullptr; up = up->parent) {
      if (up->scan.identity == node.scan.identity) {
        node.verdict = Node::Verdict::kLeave;
        return;
      }
    }
    if (node.depth > 0 && options.other_root != nullptr &&
        node.scan.identity == options.other_root->front()) {
      node.verdict = Node::Verdict::kOtherRoot;
      return;
    }
    const bool keep_links = options.links == FolderLinks::kKeep;
    std::size_t count = 0;
    for (const ScanItem item : node.scan.items) {
      if (item.kind == EntryKind::kFolder || (item.kind == EntryKind::kFolderLink && !keep_links)) {
        ++count;
      }
    }
    if (count == 0) return;
    auto children = std::make_unique<Node[]>(count);
    std::size_t k = 0;
    std::size_t to_read = 0;
    for (const ScanItem item : node.scan.items) {
      if (item.kind != EntryKind::kFolder && (item.kind != EntryKind::kFolderLink || keep_links)) {
        continue;
      }
      Node& child = children[k++];
      child.path = Below(node.path, item.name);
      child.parent = &node;
      child.name = item.name;
      child.depth = node.depth + 1;
      if (item.kind == EntryKind::kFolderLink && LeadsToOtherTree(child.path, options)) {
        child.skipped_link = true;
        child.done.store(true, std::memory_order_release);
      } else {
        ++to_read;
      }
    }
    node.unopened = to_read;
    node.child_count = count;
    node.children = std::move(children);
  }

  // True when the link `path` leads to the other root, to a folder that
  // holds it, or into the other tree.
  bool LeadsToOtherTree(const std::string& path, const ScanOptions& options) {
    if (options.other_root == nullptr) return false;
    const std::vector<FileIdentity>& other = *options.other_root;
    const std::optional<std::vector<FileIdentity>> target = FolderLineage(fs_, path);
    if (!target) return false;  // its listing tells what it is
    return WithinFolder(*target, other) ||
           std::find(other.begin(), other.end(), target->front()) != other.end();
  }

  // Until `node` has been read: read by this thread when there is no pool,
  // else waited for with the display pumped.
  void Await(Node& node, std::size_t t) {
    if (node.done.load(std::memory_order_acquire)) return;
    if (!pool_) {
      Read(node, t);
      return;
    }
    // A folder is read in microseconds when the cache holds it: a short
    // spin saves the wake-up of a sleep.
    for (int spin = 0; spin < kSpins; ++spin) {
      std::this_thread::yield();
      if (node.done.load(std::memory_order_acquire)) return;
    }
    std::unique_lock lock(mutex_);
    awaited_ = &node;
    while (!finished_.wait_for(lock, kPumpEvery,
                               [&] { return node.done.load(std::memory_order_acquire); })) {
      lock.unlock();
      display_.Pump();
      lock.lock();
    }
    awaited_ = nullptr;
  }

  // Appends what `node` holds, as the walk of one thread would; false when
  // the scan must stop. `relative` is the folder's entry ("" for the root).
  bool Assemble(Assembly& a, Node& node, const std::string& relative) {
    const ScanOptions& options = a.tree.options;
    Await(node, a.t);
    if (node.error) std::rethrow_exception(node.error);
    const FolderScan& scan = node.scan;
    // A folder that is not there (any more) simply contributes nothing; one
    // that is there but cannot be read must never pass for an empty one.
    if (scan.result == ListResult::kUnreadable) Unreadable(a, node.path);
    if (scan.result != ListResult::kListed || node.verdict == Node::Verdict::kLeave) return true;
    if (node.verdict == Node::Verdict::kOtherRoot) {
      a.report.met_other_root = true;
      return false;
    }
    EntryList& lb = *a.tree.list;
    const std::string prefix = relative.empty() ? relative : relative + PathSeparator();
    const bool keep_links = options.links == FolderLinks::kKeep;
    std::size_t next = 0;
    for (const ScanItem item : scan.items) {
      const std::string_view name = item.name;
      switch (item.kind) {
        case EntryKind::kFolder:
          lb.Add(prefix, name, item.kind, true);
          if (!Assemble(a, node.children[next++], prefix + std::string(name))) return false;
          break;
        case EntryKind::kFolderLink: {
          lb.Add(prefix, name, item.kind, true);
          if (keep_links) break;
          Node& child = node.children[next++];
          if (child.skipped_link) {
            a.report.notices.emplace_back(Notice::kSkippedLink, child.path);
          } else if (!Assemble(a, child, prefix + std::string(name))) {
            return false;
          }
          break;
        }
        case EntryKind::kDanglingLink:
          // In the output a dangling link stands where a folder would; in the
          // input it names nothing there is to make.
          lb.Add(prefix, name, item.kind, keep_links);
          break;
        case EntryKind::kUnknown:
          lb.Add(prefix, name, item.kind, false);
          Unreadable(a, node.path);
          break;
        case EntryKind::kFile:
        case EntryKind::kFileLink:
        case EntryKind::kSpecial:
          lb.Add(prefix, name, item.kind, false, item.stat);
          break;
      }
      display_.Pump();
    }
    // Everything below is in the list now; the names the children's nodes
    // point into go with them.
    node.children.reset();
    node.scan.items = ScanItems();
    display_.Pump();
    return true;
  }

  static void Unreadable(Assembly& a, const std::string& folder) {
    if (!a.reported.insert(folder).second) return;
    a.report.unreadable.push_back(folder);
    a.report.notices.emplace_back(Notice::kFailedToRead, folder);
  }

  FileSystem& fs_;
  RunDisplay& display_;
  std::span<const TreeToScan> trees_;
  std::vector<std::unique_ptr<Node>> roots_;
  std::mutex mutex_;
  std::condition_variable finished_;
  const Node* awaited_ = nullptr;   // by the calling thread, under mutex_
  std::optional<FolderPool> pool_;  // last: its workers stop first
};

}  // namespace

std::vector<ScanReport> ScanTrees(FileSystem& fs, RunDisplay& display,
                                  std::span<const TreeToScan> trees, std::size_t threads) {
  TreeScanner scanner(fs, display, trees, threads);
  return scanner.Run();
}

}  // namespace korvane
