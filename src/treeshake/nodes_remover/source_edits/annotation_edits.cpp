/*
 * Decides which Python annotations can leave a module's text and records the cuts as text edits.
 * The free functions judge the syntax tree; AnnotationCutter then searches the token list for the
 * colon, arrow and brackets that bound each cut, and appends to an edit list the caller owns.
 * cut_function checks each annotation but not the decorators, and cut_assigned checks neither
 * annotation nor scope, so the verdicts must be asked for first.
 */
#include "treeshake/nodes_remover/source_edits/annotation_edits.h"

#include <algorithm>

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

namespace {

// Evaluating it looks names up and builds types, nothing more.
bool is_inert_annotation(const ast::Expr& expr) {
  // An expression passes only when its parts pass: `dict[str, int | None]` goes through Subscript,
  // Tuple and BinOp down to names and `None`, while `list[f()]` fails at the call.
  switch (expr.kind()) {
    case ast::ExprKind::Name:
    case ast::ExprKind::StringLiteral:
    case ast::ExprKind::NumberLiteral:
    case ast::ExprKind::BooleanLiteral:
    case ast::ExprKind::NoneLiteral:
    case ast::ExprKind::EllipsisLiteral:
      return true;
    case ast::ExprKind::Attribute:
      return is_inert_annotation(*expr.as<ast::ExprAttribute>()->value);
    case ast::ExprKind::Subscript: {
      const auto& subscript = *expr.as<ast::ExprSubscript>();
      return is_inert_annotation(*subscript.value) && is_inert_annotation(*subscript.slice);
    }
    case ast::ExprKind::Starred:
      return is_inert_annotation(*expr.as<ast::ExprStarred>()->value);
    case ast::ExprKind::BinOp: {
      const auto& op = *expr.as<ast::ExprBinOp>();
      return op.op == ast::Operator::BitOr && is_inert_annotation(*op.left) && is_inert_annotation(*op.right);
    }
    case ast::ExprKind::Tuple: {
      const auto& elements = expr.as<ast::ExprTuple>()->elts;
      return std::all_of(elements.begin(), elements.end(), [](const ast::Expr& e) { return is_inert_annotation(e); });
    }
    case ast::ExprKind::List: {
      const auto& elements = expr.as<ast::ExprList>()->elts;
      return std::all_of(elements.begin(), elements.end(), [](const ast::Expr& e) { return is_inert_annotation(e); });
    }
    default:
      return false;
  }
}

// Gives `wraps` for both `wraps` and `functools.wraps`. Other expressions give an empty view,
// which matches no name it is compared with, so their decorator counts as reading annotations.
std::string_view last_name_of(const ast::Expr& expr) {
  if (const auto* name = expr.as<ast::ExprName>()) return name->id;
  if (const auto* attribute = expr.as<ast::ExprAttribute>()) return attribute->attr;
  return {};
}

// A decorator that reads nothing of the function it is given.
bool reads_no_annotation(const ast::Decorator& decorator) {
  const ast::Expr& expression = *decorator.expression;
  if (const auto* call = expression.as<ast::ExprCall>()) {
    // functools.wraps(f) copies f's annotations over the wrapper's own.
    return last_name_of(*call->func) == "wraps";
  }
  std::string_view name = last_name_of(expression);
  if (expression.is<ast::ExprAttribute>() && (name == "setter" || name == "getter" || name == "deleter")) return true;
  return name == "staticmethod" || name == "classmethod" || name == "property" || name == "overload" ||
         name == "abstractmethod";
}

bool opens(ast::TokenKind kind) {
  return kind == ast::TokenKind::LeftParen || kind == ast::TokenKind::LeftBracket || kind == ast::TokenKind::LeftBrace;
}

bool closes(ast::TokenKind kind) {
  return kind == ast::TokenKind::RightParen || kind == ast::TokenKind::RightBracket ||
         kind == ast::TokenKind::RightBrace;
}

}  // namespace

// The value is tested before the scope, so `x: int = 1` inside a function is still cut, while a
// bare `x: int` there stays.
AnnotationStrip annotation_strip_of(const ast::StmtAnnAssign& statement, AnnotationScope scope) {
  if (scope == AnnotationScope::ReadableClass || !is_inert_annotation(*statement.annotation)) {
    return AnnotationStrip::Keep;
  }
  if (statement.value) return AnnotationStrip::CutAnnotation;
  if (scope == AnnotationScope::Function || !statement.simple) return AnnotationStrip::Keep;
  return AnnotationStrip::RemoveStatement;
}

bool class_annotations_readable(const ast::StmtClassDef& class_def) {
  return !class_def.decorators.empty() || class_def.arguments;
}

// With no decorators std::all_of holds, so an undecorated function is not readable; a single
// unrecognized decorator makes it readable.
bool function_annotations_readable(const ast::StmtFunctionDef& function) {
  return !std::all_of(function.decorators.begin(), function.decorators.end(), reads_no_annotation);
}

// A binary search, so the tokens must be ordered by start; gives tokens_.size() when none starts
// that late.
size_t AnnotationCutter::token_at(uint32_t offset) const {
  auto found = std::lower_bound(tokens_.begin(), tokens_.end(), offset,
                                [](const ast::Token& token, uint32_t at) { return token.range.start < at; });
  return static_cast<size_t>(found - tokens_.begin());
}

// When the range of `int` in `x: (int) = 1` leaves out the brackets, the first loop ends with
// depth 1 from the `(`, and the second moves the end past the `)`. With depth 0 the annotation's
// own end stands.
uint32_t AnnotationCutter::annotation_end(size_t from, const ast::Expr& annotation) const {
  int depth = 0;
  size_t at = from;
  for (; at < tokens_.size() && tokens_[at].range.start < annotation.range().end; ++at) {
    if (opens(tokens_[at].kind)) ++depth;
    if (closes(tokens_[at].kind)) --depth;
  }
  uint32_t end = annotation.range().end;
  for (; depth > 0 && at < tokens_.size(); ++at) {
    if (closes(tokens_[at].kind)) {
      --depth;
      end = tokens_[at].range.end;
    }
  }
  return end;
}

// With kept line numbers the breaks inside the cut stay; outside brackets they need backslashes,
// or the statement would end at the first one.
void AnnotationCutter::cut(uint32_t start, uint32_t end, bool in_brackets) {
  std::string replacement;
  if (layout_.keep_line_numbers) {
    replacement = in_brackets ? line_breaks_of(text_, start, end) : continued_line_breaks_of(text_, start, end);
  }
  edits_.push_back(TextEdit{start, end, std::move(replacement)});
}

void AnnotationCutter::cut_parameter(const ast::Parameter& parameter) {
  if (!parameter.annotation || !is_inert_annotation(*parameter.annotation)) return;
  // The name's token, then the colon.
  size_t name = token_at(parameter.range.start);
  if (name + 1 >= tokens_.size() || tokens_[name + 1].kind != ast::TokenKind::Colon) return;
  // `a: int = 1` becomes `a = 1`. A `def` parameter list stands in parentheses, so plain line
  // breaks are enough.
  cut(tokens_[name].range.end, annotation_end(name + 1, *parameter.annotation), true);
}

// Edits are not appended in text order: in `def f(*a: int, b: int)` the cut for `b` comes before
// the one for `a`.
void AnnotationCutter::cut_function(const ast::StmtFunctionDef& function) {
  const ast::Parameters& parameters = *function.parameters;
  for (const auto* list : {&parameters.posonlyargs, &parameters.args, &parameters.kwonlyargs}) {
    for (const ast::ParameterWithDefault& parameter : *list) cut_parameter(parameter.parameter);
  }
  if (parameters.vararg) cut_parameter(*parameters.vararg);
  if (parameters.kwarg) cut_parameter(*parameters.kwarg);
  if (!function.returns || !is_inert_annotation(*function.returns)) return;
  // From the `)` before the arrow.
  size_t arrow = token_at(function.returns->range().start);
  while (arrow > 0 && tokens_[arrow].kind != ast::TokenKind::Arrow) --arrow;
  if (arrow == 0 || tokens_[arrow].kind != ast::TokenKind::Arrow) return;
  // Starting from the end of the token before the arrow takes the blanks too: `def f() -> int:`
  // becomes `def f():`.
  cut(tokens_[arrow - 1].range.end, annotation_end(arrow, *function.returns), false);
}

void AnnotationCutter::cut_assigned(const ast::StmtAnnAssign& statement) {
  // From the colon after the target (and the brackets around it).
  size_t colon = token_at(statement.target->range().end);
  while (colon < tokens_.size() && closes(tokens_[colon].kind)) ++colon;
  if (colon >= tokens_.size() || tokens_[colon].kind != ast::TokenKind::Colon) return;
  // Starting at the colon keeps the target's brackets: `(x): int = 1` becomes `(x) = 1`.
  cut(tokens_[colon].range.start, annotation_end(colon, *statement.annotation), false);
}

}  // namespace vorn::treeshake::source_edits
