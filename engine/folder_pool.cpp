// The threads that read folders for a scan.
#include "engine/folder_pool.h"

#include <utility>

namespace korvane {

FolderPool::FolderPool(std::size_t workers) {
  threads_.reserve(workers);
  for (std::size_t k = 0; k < workers; ++k) threads_.emplace_back([this] { Work(); });
}

FolderPool::~FolderPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FolderPool::Push(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void FolderPool::Work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.back());
      tasks_.pop_back();
    }
    task();
  }
}

}  // namespace korvane
