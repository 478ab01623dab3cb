#pragma once

// The regeneration commands of vorn-syntax: a module parsed and printed back as source
// in its own style, one file, many files, or timed over a corpus in memory.

#include <string>
#include <vector>

namespace vorn::tools {

// regen FILE: the regenerated text on stdout; a parse error on stderr with exit 1.
int run_regen(const std::vector<std::string>& args);

// regen-many: paths on stdin, one framed result per path on stdout (see the .cpp).
int run_regen_many(const std::vector<std::string>& args);

// bench-regen [ROUNDS]: paths on stdin; times parse + regeneration in memory.
int run_bench_regen(const std::vector<std::string>& args);

}  // namespace vorn::tools
