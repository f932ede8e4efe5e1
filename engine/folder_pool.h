// The threads that read folders for a scan: stacks of tasks, one per
// priority, that a fixed number of workers take from the top, so that the
// folders pushed last (the first ones below the folder just read) are read
// first and a scan runs nearly in its own order, and the tree that is needed
// first is read first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

class FolderPool {
 public:
  // Starts `workers` threads (none for 0).
  explicit FolderPool(std::size_t workers);
  // Stops the workers: the tasks not begun are dropped, the ones running
  // finish first.
  ~FolderPool();
  FolderPool(const FolderPool&) = delete;
  FolderPool& operator=(const FolderPool&) = delete;

  std::size_t Workers() const { return threads_.size(); }

  // Puts `task` on top of the stack of `priority` (0 first). A task must not
  // throw; it may push others.
  void Push(std::function<void()> task, std::size_t priority = 0);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::vector<std::function<void()>>> tasks_;  // by priority
  std::size_t waiting_ = 0;                                // tasks in all the stacks
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvane
