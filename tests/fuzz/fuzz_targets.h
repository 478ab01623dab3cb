#pragma once

// The fuzz targets' bodies, as plain functions of the input bytes. libFuzzer calls them
// through the entry point each target's file defines when built for fuzzing; the C++
// tests replay every saved finding (tests/fuzz/regressions/<target>/) through them.
// Each returns an empty string when the input passed, else what went wrong.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vorn::fuzz {

// Lexes and parses the bytes as a module: a tree or a parse error, nothing else.
std::string parse_bytes(std::string_view input);

// Parses the bytes, prints the tree as source and parses that: it must parse, to the
// same tree (positions aside).
std::string regenerate_and_reparse(std::string_view input);

// Runs the remover's whole process_module over the bytes as a module file of a package,
// with a fixed set of counts: a text that parses must come out as a text that parses.
std::string remove_unreferenced(std::string_view input);

}  // namespace vorn::fuzz

// The libFuzzer entry point for one target: a failure is printed and ends the run, so
// that libFuzzer saves the input.
#define VORN_FUZZ_ENTRY_POINT(target)                                                     \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {               \
    std::string failure = target(std::string_view(reinterpret_cast<const char*>(data), size)); \
    if (!failure.empty()) {                                                               \
      std::fprintf(stderr, "vorn fuzz finding: %s\n", failure.c_str());                   \
      std::abort();                                                                       \
    }                                                                                     \
    return 0;                                                                             \
  }
