#pragma once

// Starting a stage's worker threads, as many as can be had.

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn::threads {

// Starts up to `count` threads running `work` into `workers`. A system that has no more
// threads to give stops the starting: those started do the work, and with none the
// calling thread does it all, as without workers.
inline void start_workers(std::vector<std::thread>& workers, size_t count, const std::function<void()>& work) {
  workers.reserve(workers.size() + count);
  try {
    for (size_t started = 0; started < count; ++started) workers.emplace_back(work);
  } catch (const std::system_error&) {
  }
}

}  // namespace vorn::threads
