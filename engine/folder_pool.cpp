// The threads that read folders for a scan.
#include "engine/folder_pool.h"

#include <algorithm>
#include <utility>

namespace korvane {

// Hands pushed tasks to a fixed set of threads. One mutex guards the stacks, the count of waiting
// tasks and the stop flag; Work holds it to choose a task but releases it before running that
// task, so a running task can itself call Push.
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

void FolderPool::Push(std::function<void()> task, std::size_t priority) {
  {
    const std::lock_guard lock(mutex_);
    if (tasks_.size() <= priority) tasks_.resize(priority + 1);
    tasks_[priority].push_back(std::move(task));
    ++waiting_;
  }
  ready_.notify_one();
}

void FolderPool::Work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
      if (stopping_) return;
      // The wait ended with waiting_ above zero, so some stack is not empty and the search cannot
      // return end().
      auto stack =
          std::find_if(tasks_.begin(), tasks_.end(), [](const auto& s) { return !s.empty(); });
      task = std::move(stack->back());
      stack->pop_back();
      --waiting_;
    }
    task();
  }
}

}  // namespace korvane
