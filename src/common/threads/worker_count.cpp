#include "common/threads/worker_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vorn::threads {

namespace {

size_t processors_available() {
  // The affinity mask, not the machine's processor count: taskset, cgroup cpusets and
  // container runtimes narrow it.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

size_t default_worker_count(size_t most) {
  return std::clamp<size_t>(processors_available() - 1, 1, std::max<size_t>(most, 1));
}

}  // namespace vorn::threads
