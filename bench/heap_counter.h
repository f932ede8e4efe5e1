// The heap as the benchmark binary sees it: the binary replaces the global
// operator new and delete with counting ones, so a benchmark can read how
// many bytes are live and the highest that figure reached. Bytes are the
// allocator's usable sizes, rounding included. The counts are kept with
// atomic operations; the peak is exact when one thread allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::bench {

std::int64_t LiveHeapBytes();

// The highest LiveHeapBytes() since the last ResetHeapPeak().
std::int64_t PeakHeapBytes();

// Lets the peak start again from the bytes live now.
void ResetHeapPeak();

// The allocator behind the counting operators, one body per OS.
void* RawAllocate(std::size_t size, std::size_t alignment);  // nullptr on failure
void RawFree(void* block);
std::size_t RawUsableSize(const void* block);

}  // namespace korvane::bench
