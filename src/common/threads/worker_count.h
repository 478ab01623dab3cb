#pragma once

// How many worker threads a stage that prepares files ahead of the calling thread starts.

#include <cstddef>

namespace vorn::threads {

// The processors this process may run on, less the one the calling thread keeps busy,
// and at least one: a worker beside the calling thread pays even on one processor, where
// reading files waits on the disk. At most kMostWorkers: past that many, the calling
// thread's own share of the work is what a stage waits on, and every thread's own
// allocator arena adds to the peak memory (with three workers, 7 MB more than with two
// on a large package, for no time measurably saved).
inline constexpr size_t kMostWorkers = 2;

// The same with another most, for a stage whose workers do the larger part of the work.
size_t default_worker_count(size_t most = kMostWorkers);

}  // namespace vorn::threads
