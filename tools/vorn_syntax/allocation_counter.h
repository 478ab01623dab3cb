#pragma once

// Counts the bytes the program takes from the heap while a count is running (global
// operator new/delete are replaced in allocation_counter.cpp), for the benchmark's
// memory figures. Outside a count the replacements only pass through to malloc and free,
// so that timings taken then are those of the parser as it ships.

#include <cstddef>

namespace vorn::tools {

// Starts counting from zero.
void start_heap_count();
// Stops counting; the figures stay as they were.
void stop_heap_count();
// Bytes taken and not given back since the count started, now and at the most.
size_t get_live_heap_bytes();
size_t get_peak_heap_bytes();

}  // namespace vorn::tools
