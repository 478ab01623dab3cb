/*
 * Records the enclosing strings as four flags, one per quote and tripling, and tests candidate
 * literals against them. Flags are only ever set, so nested strings add up, and the order of
 * nesting does not matter.
 */
#include "common/ast/codegen/enclosing_delimiters.h"

namespace vorn::ast {

void EnclosingDelimiters::add(const LiteralDelimiters& delimiters) {
  bool is_single = delimiters.quote == '\'';
  if (delimiters.triple) {
    (is_single ? triple_single_ : triple_double_) = true;
  } else {
    (is_single ? single_ : double_) = true;
  }
}

bool EnclosingDelimiters::allow(const LiteralDelimiters& delimiters) const {
  // An enclosing '...' rules out triple single quotes too, as their first quote would close it; an
  // enclosing '''...''' still allows 'x'.
  if (delimiters.quote == '\'') return !single_ && !(delimiters.triple && triple_single_);
  return !double_ && !(delimiters.triple && triple_double_);
}

bool EnclosingDelimiters::allow_text(std::string_view text) const {
  bool line_breaks = !single_ && !double_;
  int single_run = 0;
  int double_run = 0;
  for (char c : text) {
    switch (c) {
      case '\\': return false;
      case '\n':
      case '\r':
        if (!line_breaks) return false;
        break;
      case '\'':
        // Inside '''...''' two single quotes in a row pass and the third fails; any other
        // character between them restarts the count.
        if (single_ || (triple_single_ && ++single_run == 3)) return false;
        double_run = 0;
        continue;
      case '"':
        if (double_ || (triple_double_ && ++double_run == 3)) return false;
        single_run = 0;
        continue;
      default: break;
    }
    single_run = double_run = 0;
  }
  return true;
}

std::array<LiteralDelimiters, 5> field_delimiter_choices(const LiteralDelimiters& first, char preferred) {
  char other = preferred == '\'' ? '"' : '\'';
  // For a plain first and preferred of '"', the choices are ", ", ', """ and ''', so the first may
  // be repeated.
  std::array<LiteralDelimiters, 5> choices = {first, first, first, first, first};
  choices[1].quote = preferred;
  choices[2].quote = other;
  choices[3].quote = preferred;
  choices[3].triple = !first.triple;
  choices[4].quote = other;
  choices[4].triple = !first.triple;
  return choices;
}

}  // namespace vorn::ast
