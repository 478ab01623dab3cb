/*
 * Turns statement nodes into Python source by appending to one buffer, `out_`; expressions are
 * delegated to `expr` with the loosest precedence allowed at that spot, and `expr` adds
 * parentheses when needed. Each statement calls `start_line` before its first text, which writes
 * the pending line endings and the current indentation. Compound statements print a header and
 * pass their body to `print_body`, which recurses into `print_statement` one level deeper. Nothing
 * writes a line ending after the last statement, so the finished text ends without one.
 */
#include "common/ast/codegen/generator.h"

#include <algorithm>

#include "common/ast/codegen/operator_text.h"

namespace vorn::ast {

// `quote_` reads the member `style_`, not the parameter, which has been moved from by then; this
// relies on `style_` being declared before `quote_`. `source_` is only a view, so the caller's
// text must outlive the generator.
Generator::Generator(Style style, std::string_view source)
    : style_(std::move(style)), quote_(style_.quote == Quote::Single ? '\'' : '"'), source_(source) {}

// ----- Lines and separators -----

void Generator::request_line_endings(uint8_t count) {
  // Requests combine by maximum, not by sum: a top-level function asks for 3 after itself and the
  // next one asks for 3 before itself, giving 3 endings, that is two blank lines, not five.
  if (!initial_) pending_line_endings_ = std::max(pending_line_endings_, count);
}

// Must run before the statement's text, exactly once per printed line. The request for 1 gives
// ordinary statements their own line and leaves a larger pending request as it is. On the very
// first line the request is ignored, so only the indentation is written.
void Generator::start_line() {
  request_line_endings(1);
  for (; pending_line_endings_ > 0; --pending_line_endings_) out_ += style_.line_ending;
  out_ += indent_text_;
  initial_ = false;
}

// Each call needs a matching `dedent`, since the depth and the cached text change together and
// `dedent` cuts off exactly one unit of indentation.
void Generator::indent() {
  ++indent_depth_;
  indent_text_ += style_.indentation;
}

void Generator::dedent() {
  --indent_depth_;
  indent_text_.resize(indent_text_.size() - style_.indentation.size());
}

// A block with no statements left (its statements were removed) still needs one.
void Generator::print_body(const NodeList<Stmt>& body) {
  // The indentation is raised only after the header has been written, because `start_line` uses
  // whatever depth is current.
  indent();
  if (body.empty()) {
    start_line();
    out_ += "pass";
  }
  for (const Stmt& stmt : body) print_statement(stmt);
  dedent();
}

void Generator::print_block_header_end() { out_ += ':'; }

// ----- Statements -----

void Generator::print_statement(const Stmt& stmt) {
  // Each case returns, and each one starts its own line, directly or through the helper it calls.
  switch (stmt.kind()) {
    case StmtKind::FunctionDef: return print_function_def(*stmt.as<StmtFunctionDef>());
    case StmtKind::ClassDef: return print_class_def(*stmt.as<StmtClassDef>());
    case StmtKind::Return: {
      const auto& s = *stmt.as<StmtReturn>();
      start_line();
      out_ += "return";
      if (s.value) {
        out_ += ' ';
        // At this level a tuple stays bare, as in `return a, b`, while a yield gets parentheses.
        expr(*s.value, Precedence::Tuple);
      }
      return;
    }
    case StmtKind::Delete: {
      const auto& s = *stmt.as<StmtDelete>();
      start_line();
      out_ += "del ";
      // A tuple among the targets keeps its parentheses, so `del (a, b), c` does not turn into
      // three targets.
      print_sequence(s.targets, Precedence::NamedExpr);
      return;
    }
    case StmtKind::TypeAlias: {
      const auto& s = *stmt.as<StmtTypeAlias>();
      start_line();
      out_ += "type ";
      expr(*s.name, Precedence::Atom);
      if (s.type_params) print_type_params(*s.type_params);
      out_ += " = ";
      expr(*s.value, Precedence::Test);
      return;
    }
    case StmtKind::Assign: {
      const auto& s = *stmt.as<StmtAssign>();
      start_line();
      // Every target is followed by its own ` = `, so targets `a` and `b` with value `1` give `a =
      // b = 1`.
      for (const Expr& target : s.targets) {
        expr(target, Precedence::Tuple);
        out_ += " = ";
      }
      // The loosest level: `x = yield y` and `x = 1, 2` need no parentheses.
      expr(*s.value, Precedence::Yield);
      return;
    }
    case StmtKind::AugAssign: {
      const auto& s = *stmt.as<StmtAugAssign>();
      start_line();
      expr(*s.target, Precedence::Tuple);
      out_ += ' ';
      // The operator text comes without the equals sign, which is added next: `+` becomes `+=`.
      out_ += operator_text(s.op);
      out_ += "= ";
      expr(*s.value, Precedence::Yield);
      return;
    }
    case StmtKind::AnnAssign: {
      const auto& s = *stmt.as<StmtAnnAssign>();
      start_line();
      // A name that is not `simple` was written in parentheses: `(x): int`.
      bool parenthesize = !s.simple && s.target->is<ExprName>();
      if (parenthesize) out_ += '(';
      expr(*s.target, Precedence::Tuple);
      if (parenthesize) out_ += ')';
      out_ += ": ";
      expr(*s.annotation, Precedence::Test);
      if (s.value) {
        out_ += " = ";
        expr(*s.value, Precedence::Yield);
      }
      return;
    }
    case StmtKind::For: {
      const auto& s = *stmt.as<StmtFor>();
      start_line();
      out_ += s.is_async ? "async for " : "for ";
      expr(*s.target, Precedence::Tuple);
      out_ += " in ";
      expr(*s.iter, Precedence::Tuple);
      print_block_header_end();
      print_body(s.body);
      if (!s.orelse.empty()) {
        start_line();
        out_ += "else:";
        print_body(s.orelse);
      }
      return;
    }
    case StmtKind::While: {
      const auto& s = *stmt.as<StmtWhile>();
      start_line();
      out_ += "while ";
      // A walrus may stand bare in a condition, as in `while x := f():`; the same level is used
      // for `if` and `elif`.
      expr(*s.test, Precedence::NamedExpr);
      print_block_header_end();
      print_body(s.body);
      if (!s.orelse.empty()) {
        start_line();
        out_ += "else:";
        print_body(s.orelse);
      }
      return;
    }
    case StmtKind::If: return print_if(*stmt.as<StmtIf>());
    case StmtKind::With: return print_with(*stmt.as<StmtWith>());
    case StmtKind::Match: return print_match(*stmt.as<StmtMatch>());
    case StmtKind::Raise: {
      const auto& s = *stmt.as<StmtRaise>();
      start_line();
      out_ += "raise";
      if (s.exc) {
        out_ += ' ';
        expr(*s.exc, Precedence::Test);
      }
      if (s.cause) {
        out_ += " from ";
        expr(*s.cause, Precedence::Test);
      }
      return;
    }
    case StmtKind::Try: return print_try(*stmt.as<StmtTry>());
    case StmtKind::Assert: {
      const auto& s = *stmt.as<StmtAssert>();
      start_line();
      out_ += "assert ";
      // A tuple is wrapped here; bare, the second item of `assert (a, b)` would be read as the
      // message.
      expr(*s.test, Precedence::Test);
      if (s.msg) {
        out_ += ", ";
        expr(*s.msg, Precedence::Test);
      }
      return;
    }
    case StmtKind::Import: {
      start_line();
      out_ += "import ";
      print_aliases(stmt.as<StmtImport>()->names);
      return;
    }
    case StmtKind::ImportFrom: return print_import_from(*stmt.as<StmtImportFrom>());
    case StmtKind::Global:
      start_line();
      out_ += "global ";
      print_names(stmt.as<StmtGlobal>()->names);
      return;
    case StmtKind::Nonlocal:
      start_line();
      out_ += "nonlocal ";
      print_names(stmt.as<StmtNonlocal>()->names);
      return;
    case StmtKind::Expr:
      start_line();
      // A bare yield or tuple is fine as a statement, but a walrus is not, and `expr` wraps it at
      // this level.
      expr(*stmt.as<StmtExpr>()->value, Precedence::Yield);
      return;
    case StmtKind::Pass:
      start_line();
      out_ += "pass";
      return;
    case StmtKind::Break:
      start_line();
      out_ += "break";
      return;
    case StmtKind::Continue:
      start_line();
      out_ += "continue";
      return;
  }
}

void Generator::print_decorators(const NodeList<Decorator>& decorators) {
  // The first decorator takes up the blank lines requested by the definition; the following ones
  // and the `def` or `class` line then get a single line ending each, so they stay together.
  for (const Decorator& decorator : decorators) {
    start_line();
    out_ += '@';
    expr(*decorator.expression, Precedence::NamedExpr);
  }
}

// Definitions stand apart: two blank lines around top-level ones, one blank line before
// nested ones.
void Generator::print_function_def(const StmtFunctionDef& def) {
  // Depends on indentation alone: a function inside a top-level `if` counts as nested and gets one
  // blank line before it.
  bool top_level = indent_depth_ == 0;
  request_line_endings(top_level ? 3 : 2);
  print_decorators(def.decorators);
  start_line();
  out_ += def.is_async ? "async def " : "def ";
  out_ += def.name;
  if (def.type_params) print_type_params(*def.type_params);
  out_ += '(';
  print_parameters(*def.parameters);
  out_ += ')';
  if (def.returns) {
    out_ += " -> ";
    expr(*def.returns, Precedence::Test);
  }
  print_block_header_end();
  print_body(def.body);
  // Only a request, made after the body has returned to depth 0; it is written if another
  // statement follows.
  if (top_level) request_line_endings(3);
}

void Generator::print_class_def(const StmtClassDef& def) {
  bool top_level = indent_depth_ == 0;
  request_line_endings(top_level ? 3 : 2);
  print_decorators(def.decorators);
  start_line();
  out_ += "class ";
  out_ += def.name;
  if (def.type_params) print_type_params(*def.type_params);
  // Arguments that are present but empty print `()`. A sole generator keeps its own parentheses,
  // since only a call lets it share them.
  if (def.arguments) print_arguments(*def.arguments, false);
  print_block_header_end();
  print_body(def.body);
  if (top_level) request_line_endings(3);
}

void Generator::print_if(const StmtIf& stmt) {
  start_line();
  out_ += "if ";
  expr(*stmt.test, Precedence::NamedExpr);
  print_block_header_end();
  print_body(stmt.body);
  for (const ElifElseClause& clause : stmt.elif_else_clauses) {
    start_line();
    // A clause without a test is the `else`. Clauses are printed in stored order, so it has to be
    // the last one.
    if (clause.test) {
      out_ += "elif ";
      expr(*clause.test, Precedence::NamedExpr);
      print_block_header_end();
    } else {
      out_ += "else:";
    }
    print_body(clause.body);
  }
}

void Generator::print_try(const StmtTry& stmt) {
  start_line();
  out_ += "try:";
  print_body(stmt.body);
  for (const ExceptHandler& handler : stmt.handlers) {
    start_line();
    out_ += stmt.is_star ? "except*" : "except";
    if (handler.type) {
      out_ += ' ';
      // Several types are written as a parenthesised tuple, which every version reads.
      expr(*handler.type, Precedence::Test);
    }
    if (handler.name) {
      out_ += " as ";
      out_ += *handler.name;
    }
    print_block_header_end();
    print_body(handler.body);
  }
  if (!stmt.orelse.empty()) {
    start_line();
    out_ += "else:";
    print_body(stmt.orelse);
  }
  // A `try` needs a handler or a `finally`, even one whose statements were all removed.
  if (!stmt.finalbody.empty() || stmt.handlers.empty()) {
    start_line();
    out_ += "finally:";
    // With no handlers and an empty `finally`, `print_body` supplies `pass`, which keeps the `try`
    // valid.
    print_body(stmt.finalbody);
  }
}

void Generator::print_with(const StmtWith& stmt) {
  start_line();
  out_ += stmt.is_async ? "async with " : "with ";
  // `with (a, b):` would read as two items: a lone tuple item needs its own parentheses.
  bool lone_tuple = stmt.items.size() == 1 && !stmt.items[0].optional_vars &&
                    stmt.items[0].context_expr->is<ExprTuple>() &&
                    !stmt.items[0].context_expr->as<ExprTuple>()->elts.empty();
  bool first = true;
  for (const WithItem& item : stmt.items) {
    if (!first) out_ += ", ";
    first = false;
    // `expr` already wraps a tuple at this level, so this pair is a second one: the result is
    // `with ((a, b)):`.
    if (lone_tuple) out_ += '(';
    expr(*item.context_expr, Precedence::Test);
    if (lone_tuple) out_ += ')';
    if (item.optional_vars) {
      out_ += " as ";
      // A tuple target is wrapped, as in `as (a, b)`; otherwise its comma would start another
      // item.
      expr(*item.optional_vars, Precedence::NamedExpr);
    }
  }
  print_block_header_end();
  print_body(stmt.body);
}

void Generator::print_match(const StmtMatch& stmt) {
  start_line();
  out_ += "match ";
  const auto* tuple = stmt.subject->as<ExprTuple>();
  if (tuple && !tuple->elts.empty()) {
    // The subject may be a bare tuple whose items are named expressions.
    print_sequence(tuple->elts, Precedence::NamedExpr);
    // The comma makes a single item a tuple: `match a,:` rather than `match a:`. An empty tuple
    // takes the other branch and prints `()`.
    if (tuple->elts.size() == 1) out_ += ',';
  } else {
    expr(*stmt.subject, Precedence::NamedExpr);
  }
  print_block_header_end();
  // Cases are not statements, so `print_body` cannot print them and the depth is managed here:
  // `case` lines sit one level in, their bodies two.
  indent();
  for (const MatchCase& match_case : stmt.cases) {
    start_line();
    out_ += "case ";
    pattern(*match_case.pattern, PatternLevel::Any);
    if (match_case.guard) {
      out_ += " if ";
      expr(*match_case.guard, Precedence::NamedExpr);
    }
    print_block_header_end();
    print_body(match_case.body);
  }
  dedent();
}

void Generator::print_import_from(const StmtImportFrom& stmt) {
  start_line();
  out_ += "from ";
  // One dot per level, directly followed by the module: level 2 with module `a` gives `from ..a
  // import`, level 1 without a module gives `from . import`.
  out_.append(stmt.level, '.');
  if (stmt.module) out_ += *stmt.module;
  out_ += " import ";
  print_aliases(stmt.names);
}

void Generator::print_names(const std::vector<std::string>& names) {
  bool first = true;
  for (const std::string& name : names) {
    if (!first) out_ += ", ";
    first = false;
    out_ += name;
  }
}

void Generator::print_aliases(const NodeList<Alias>& aliases) {
  bool first = true;
  for (const Alias& alias : aliases) {
    if (!first) out_ += ", ";
    first = false;
    out_ += alias.name;
    if (alias.asname) {
      out_ += " as ";
      out_ += *alias.asname;
    }
  }
}

void Generator::print_type_params(const TypeParams& params) {
  out_ += '[';
  bool first = true;
  for (const TypeParam& param : params.type_params) {
    if (!first) out_ += ", ";
    first = false;
    // Points at the default of whichever kind matched, so that the ` = ` part is written once for
    // all of them, after any bound: `[T: int = str]`.
    const OptionalBox<Expr>* default_value = nullptr;
    if (const auto* type_var = std::get_if<TypeParamTypeVar>(&param.node)) {
      out_ += type_var->name;
      if (type_var->bound) {
        out_ += ": ";
        expr(*type_var->bound, Precedence::Test);
      }
      default_value = &type_var->default_value;
    } else if (const auto* spec = std::get_if<TypeParamParamSpec>(&param.node)) {
      out_ += "**";
      out_ += spec->name;
      default_value = &spec->default_value;
    } else if (const auto* tuple = std::get_if<TypeParamTypeVarTuple>(&param.node)) {
      out_ += '*';
      out_ += tuple->name;
      default_value = &tuple->default_value;
    }
    if (default_value && *default_value) {
      out_ += " = ";
      expr(**default_value, Precedence::Test);
    }
  }
  out_ += ']';
}

bool Generator::has_source_text(Range range) const {
  // Rejects empty or reversed ranges and those reaching past the text. The end is exclusive, so it
  // may equal the size: 0 to 5 is accepted for a text of 5 bytes. Without a source, the size is 0
  // and no real range passes.
  return range.start < range.end && range.end <= source_.size();
}

}  // namespace vorn::ast
