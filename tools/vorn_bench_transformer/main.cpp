// vorn-bench-transformer: how long an identity walk takes against parsing the same code.
//
//   find LIB -name '*.py' | vorn-bench-transformer [ROUNDS]
//
// Reads every file named on stdin into memory, then for each round times parse_module over
// all texts and walk_body (every hook at its default) over all parsed modules; each side
// includes dropping the tree it made. Prints the median seconds of both and their ratio,
// and the stack the walk uses per nesting level on the deepest expression the parser accepts.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ast/parser/parser.h"
#include "common/ast/transformer/transformer.h"

namespace {

using vorn::ast::Expr;
using vorn::ast::Stmt;

struct IdentityTransformer : vorn::ast::Transformer<IdentityTransformer> {};

// Records the lowest stack address reached by a walk.
struct StackProbe : vorn::ast::Transformer<StackProbe> {
  uintptr_t lowest = UINTPTR_MAX;
  std::optional<Expr> visit_expr(Expr expr) {
    char marker = 0;
    lowest = std::min(lowest, reinterpret_cast<uintptr_t>(&marker));
    return vorn::ast::walk_expr(*this, std::move(expr));
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Work>
double seconds_of(Work work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes of stack per nesting level for the deepest chain `a + a + ...` that parses.
double stack_bytes_per_level(uint32_t& depth) {
  std::string text = "a";
  for (uint32_t i = 1; i < vorn::ast::kMaxNestingDepth; ++i) text += " + a";
  auto parsed = vorn::ast::parse_module(text);
  while (!parsed && text.size() > 1) {
    text.resize(text.size() - 4);
    parsed = vorn::ast::parse_module(text);
  }
  if (!parsed) return 0;
  depth = static_cast<uint32_t>((text.size() - 1) / 4);
  char top = 0;
  StackProbe probe;
  vorn::ast::walk_body(probe, parsed.value().module.body);
  return static_cast<double>(reinterpret_cast<uintptr_t>(&top) - probe.lowest) / depth;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  std::vector<std::string> texts;
  size_t total_bytes = 0;
  for (std::string path; std::getline(std::cin, path);) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream contents;
    contents << in.rdbuf();
    texts.push_back(contents.str());
    total_bytes += texts.back().size();
  }

  std::vector<vorn::ast::NodeList<vorn::ast::Stmt>> modules;
  for (const std::string& text : texts) {
    auto parsed = vorn::ast::parse_module(text);
    if (parsed) modules.push_back(std::move(parsed.value().module.body));
  }

  std::vector<double> parse_seconds;
  std::vector<double> walk_seconds;
  for (int round = 0; round < rounds; ++round) {
    parse_seconds.push_back(seconds_of([&] {
      for (const std::string& text : texts) vorn::ast::parse_module(text);
    }));
    walk_seconds.push_back(seconds_of([&] {
      IdentityTransformer identity;
      for (const auto& module : modules) vorn::ast::walk_body(identity, module);
    }));
  }

  uint32_t depth = 0;
  double per_level = stack_bytes_per_level(depth);
  double parse = median(parse_seconds);
  double walk = median(walk_seconds);
  std::printf("files %zu (%zu parsed), %zu bytes, %d rounds\n", texts.size(), modules.size(), total_bytes, rounds);
  std::printf("parse_module  median %.3f s\n", parse);
  std::printf("walk_body     median %.3f s\n", walk);
  std::printf("walk / parse  %.2f\n", walk / parse);
  std::printf("walk stack    %.0f bytes per nesting level, %.0f KiB at depth %u\n", per_level,
              per_level * depth / 1024, depth);
  return 0;
}
