#pragma once

// The delimiters of the f-strings and t-strings around the replacement field being
// printed. Before Python 3.12 a field is read as part of its string's text: nothing in
// it may close an enclosing string (its quote, its triple quote, or a line break when
// the string is single-quoted), and no backslash may appear in it at all. The literals
// printed inside fields are delimited and written so that they need none of these.

#include <array>
#include <string_view>

#include "common/ast/codegen/string_escaping.h"

namespace vorn::ast {

class EnclosingDelimiters {
 public:
  bool empty() const { return !single_ && !double_ && !triple_single_ && !triple_double_; }
  void add(const LiteralDelimiters& delimiters);
  // Whether a literal between `delimiters` closes no enclosing string.
  bool allow(const LiteralDelimiters& delimiters) const;
  // Whether `text`, written as it is, closes no enclosing string and holds no backslash.
  bool allow_text(std::string_view text) const;

 private:
  bool single_ = false;
  bool double_ = false;
  bool triple_single_ = false;
  bool triple_double_ = false;
};

// The delimiters a literal inside a field may take, best first: `first`, then the
// preferred quote and the other one, first as triple-quoted as `first`, then not.
std::array<LiteralDelimiters, 5> field_delimiter_choices(const LiteralDelimiters& first, char preferred);

}  // namespace vorn::ast
