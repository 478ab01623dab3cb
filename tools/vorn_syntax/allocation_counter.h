#pragma once

// Counts the bytes the program holds on the heap (global operator new/delete are
// replaced in allocation_counter.cpp), for the benchmark's memory figures.

#include <cstddef>

namespace vorn::tools {

size_t get_live_heap_bytes();
size_t get_peak_heap_bytes();
// Starts a new peak from the bytes held now.
void reset_peak_heap_bytes();

}  // namespace vorn::tools
