#pragma once

// How many worker threads a stage that prepares files ahead of the calling thread starts.

#include <cstddef>

namespace vorn::threads {

// Past this many workers, the calling thread's own share of the work is what a stage
// waits on, and every thread's own allocator arena adds to the peak memory (with three
// workers, 7 MB more than with two on a large package, for no time measurably saved).
// A stage whose workers do the larger part of the work sets its own most.
inline constexpr size_t kMostWorkers = 2;

// The processors this process may run on, less the one the calling thread keeps busy,
// and at least one: a worker beside the calling thread pays even on one processor, where
// reading files waits on the disk. At most `most`.
size_t default_worker_count(size_t most = kMostWorkers);

}  // namespace vorn::threads
