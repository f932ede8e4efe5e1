// The counting global operator new and delete of the benchmark binary.
#include "bench/heap_counter.h"

#include <atomic>
#include <new>

namespace korvane::bench {
namespace {

// Counts the heap use of the whole binary by routing the global new and delete operators through
// Allocate and Free. Both measure a block by its usable size, so what an allocation adds to the
// live figure its release takes off again. A benchmark reads the live bytes, resets the peak, does
// its work and subtracts the first reading from the peak. Both counters are constant-initialised,
// so allocations made by static constructors are counted too.
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  while (true) {
    if (void* block = RawAllocate(size, alignment)) {
      const auto bytes = static_cast<std::int64_t>(RawUsableSize(block));
      // fetch_add returns the old total, so bytes is added again: with 1000 live and a block of
      // 24, now is 1024. Relaxed order is enough, as the counters guard no other data.
      const std::int64_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
      std::int64_t seen = peak.load(std::memory_order_relaxed);
      // A failed exchange reloads seen, so the loop ends once this thread stores its total or
      // another has recorded one at least as high.
      while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
      }
      return block;
    }
    // The standard's protocol: an installed handler may free memory, so the allocation is tried
    // again after it returns. Without one, failure ends in nullptr or bad_alloc.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  // The size must be read before RawFree, while the block is still valid.
  live.fetch_sub(static_cast<std::int64_t>(RawUsableSize(block)), std::memory_order_relaxed);
  RawFree(block);
}

}  // namespace

std::int64_t LiveHeapBytes() { return live.load(std::memory_order_relaxed); }
std::int64_t PeakHeapBytes() { return peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() {
  // The load and store are separate steps, so reset while no other thread allocates.
  peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace korvane::bench

using korvane::bench::Allocate;
using korvane::bench::Free;

namespace {
constexpr std::size_t kPlain = alignof(std::max_align_t);
}

// Replacements must stand at global scope, outside any namespace.
void* operator new(std::size_t size) { return Allocate(size, kPlain, false); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain, false); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, kPlain, true);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, kPlain, true);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return Allocate(size, static_cast<std::size_t>(align), false);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return Allocate(size, static_cast<std::size_t>(align), false);
}
void* operator new(std::size_t size, std::align_val_t align,
                   const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, static_cast<std::size_t>(align), true);
}
void* operator new[](std::size_t size, std::align_val_t align,
                     const std::nothrow_t& /*tag*/) noexcept {
  return Allocate(size, static_cast<std::size_t>(align), true);
}

// The size and alignment passed to the forms below are ignored, since Free asks the allocator for
// the block's size.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { Free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t /*align*/) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t /*align*/) noexcept { Free(block); }
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*align*/) noexcept {
  Free(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*align*/) noexcept {
  Free(block);
}
void operator delete(void* block, std::align_val_t /*align*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  Free(block);
}
void operator delete[](void* block, std::align_val_t /*align*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  Free(block);
}
