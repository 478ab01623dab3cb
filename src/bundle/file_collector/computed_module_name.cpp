/*
 * Recovers what can be known without running the program about a module name built at run time.
 * The expression is read left to right, gathering literal text until the first part whose value is
 * unknown, and the `complete` flag tells callers whether anything may follow that text. Two
 * further helpers turn a relative name into an absolute one and check that a text has the shape of
 * a module name.
 */
#include "bundle/file_collector/computed_module_name.h"

#include <variant>

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::bundle {

namespace {

// The text of a literal up to the first occurrence of `stop`: what formatting leaves
// unchanged at the start of the result.
LeadingText text_before(const ast::ExprStringLiteral& literal, char stop) {
  std::string text = ast::string_literal_text(literal);
  size_t position = text.find(stop);
  // Even with no `stop` the result is marked incomplete, so callers treat the text as a prefix,
  // not as the full name.
  if (position == std::string::npos) return {std::move(text), false};
  text.resize(position);
  return {std::move(text), false};
}

// Appends the literal elements before the first interpolation; false once one is met.
bool append_literal_elements(const ast::NodeList<ast::InterpolatedStringElement>& elements, std::string& text) {
  for (const ast::InterpolatedStringElement& element : elements) {
    const auto* literal = std::get_if<ast::InterpolatedStringLiteralElement>(&element.node);
    // Text appended before this point stays in `text`; callers return it as the known prefix.
    if (!literal) return false;
    text += literal->value;
  }
  return true;
}

LeadingText leading_text_of_fstring(const ast::ExprFString& fstring) {
  LeadingText result{{}, true};
  for (const ast::FStringValuePart& part : fstring.value.parts()) {
    // Implicit concatenation mixes plain and f-string parts: `"a" f"b{x}" "c"` gives "ab",
    // incomplete, and "c" is never read.
    if (const auto* literal = std::get_if<ast::StringLiteral>(&part.node)) {
      result.text += literal->value;
    } else if (!append_literal_elements(std::get<ast::FStringPart>(part.node).elements, result.text)) {
      result.complete = false;
      return result;
    }
  }
  return result;
}

LeadingText leading_text_of_tstring(const ast::ExprTString& tstring) {
  LeadingText result{{}, true};
  for (const ast::TStringPart& part : tstring.value.parts()) {
    if (!append_literal_elements(part.elements, result.text)) {
      result.complete = false;
      return result;
    }
  }
  return result;
}

}  // namespace

LeadingText get_leading_text(const ast::Expr& expr) {
  switch (expr.kind()) {
    case ast::ExprKind::StringLiteral:
      return {ast::string_literal_text(*expr.as<ast::ExprStringLiteral>()), true};
    case ast::ExprKind::FString:
      return leading_text_of_fstring(*expr.as<ast::ExprFString>());
    case ast::ExprKind::TString:
      return leading_text_of_tstring(*expr.as<ast::ExprTString>());
    case ast::ExprKind::BinOp: {
      const ast::ExprBinOp& binary = *expr.as<ast::ExprBinOp>();
      if (binary.op == ast::Operator::Add) {
        LeadingText left = get_leading_text(*binary.left);
        // Text right of an unknown value has no known position, so `("a." + x) + ".b"` yields just
        // "a.".
        if (!left.complete) return left;
        LeadingText right = get_leading_text(*binary.right);
        // For `"pkg." + name` the right side is empty and incomplete, which gives "pkg.",
        // incomplete.
        return {left.text + right.text, right.complete};
      }
      if (binary.op == ast::Operator::Mod) {
        if (const auto* literal = binary.left->as<ast::ExprStringLiteral>()) return text_before(*literal, '%');
      }
      return {};
    }
    case ast::ExprKind::Call: {
      const auto* attribute = expr.as<ast::ExprCall>()->func->as<ast::ExprAttribute>();
      if (attribute && attribute->attr == "format") {
        if (const auto* literal = attribute->value->as<ast::ExprStringLiteral>()) return text_before(*literal, '{');
      }
      return {};
    }
    default:
      return {};
  }
}

std::optional<std::string> resolve_relative_name(std::string_view name, size_t level, std::string_view package) {
  // importlib: the package loses level - 1 trailing components, and must have them.
  std::string_view base = package;
  // Levels 0 and 1 both keep the whole package. With package "a.b.c", level 2 and name "x" give
  // "a.b.x"; level 4 runs out of dots and gives nothing.
  for (size_t up = 1; up < level; ++up) {
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    base = base.substr(0, dot);
  }
  if (base.empty()) return std::nullopt;
  std::string absolute(base);
  // A name of dots alone arrives empty and resolves to the package itself, with no trailing dot.
  if (!name.empty()) absolute.append(".").append(name);
  return absolute;
}

bool is_dotted_name(std::string_view text) {
  while (true) {
    size_t dot = text.find('.');
    // With no dot left, `substr` takes the whole remainder, so the last piece is tested before the
    // loop ends.
    if (!treeshake::is_identifier_text(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace vorn::bundle
