#pragma once

// What the literal text of a module name computed at run time tells: the name a
// dynamic import builds from literals and values (`"pkg.readers." + name`,
// f"pkg.formatters.{name}", "pkg.styles.%s" % name, "pkg.{}".format(name)).

#include <optional>
#include <string>
#include <string_view>

#include "common/ast/syntax/expr.h"

namespace vorn::bundle {

struct LeadingText {
  std::string text;       // the literal text the name starts with
  bool complete = false;  // the whole name is that text
};

// The literal text at the start of the string that `expr` evaluates to: the joined
// literals on the left of a chain of `+`, the literal elements of an f-string or
// t-string before its first interpolation, the text of a literal before the first
// `%` of a `%` formatting or the first `{` of a `.format` call. Empty for any other
// expression.
LeadingText get_leading_text(const ast::Expr& expr);

// The absolute name of `name`, which starts with `level` dots, relative to `package`
// as importlib resolves it; nothing when it goes above the top-level package.
std::optional<std::string> resolve_relative_name(std::string_view name, size_t level, std::string_view package);

// Whether `text` is identifiers joined by single dots.
bool is_dotted_name(std::string_view text);

}  // namespace vorn::bundle
