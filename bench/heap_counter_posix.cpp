// The C library's allocator, asked for the usable size of each block.
#include <malloc.h>

#include <cstdlib>

#include "bench/heap_counter.h"

namespace korvane::bench {

void* RawAllocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* block = nullptr;
  return ::posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void RawFree(void* block) { std::free(block); }

std::size_t RawUsableSize(const void* block) {
  return ::malloc_usable_size(const_cast<void*>(block));
}

}  // namespace korvane::bench
