// Statements, dispatched on their first token; blocks; decorators, imports, type
// parameter lists.

#include <algorithm>

#include "common/ast/parser/parser_state.h"

namespace vorn::ast {

namespace {

// Doubles as the test for an augmented assignment: parse_expression_or_assignment calls it on
// whatever token follows the first expression, and nullopt means the statement is not one. The
// caller consumes the token itself.
std::optional<Operator> augmented_operator(TokenKind kind) {
  switch (kind) {
    case TokenKind::PlusEqual: return Operator::Add;
    case TokenKind::MinusEqual: return Operator::Sub;
    case TokenKind::StarEqual: return Operator::Mult;
    case TokenKind::AtEqual: return Operator::MatMult;
    case TokenKind::SlashEqual: return Operator::Div;
    case TokenKind::PercentEqual: return Operator::Mod;
    case TokenKind::AmpersandEqual: return Operator::BitAnd;
    case TokenKind::VerticalBarEqual: return Operator::BitOr;
    case TokenKind::CircumflexEqual: return Operator::BitXor;
    case TokenKind::LeftShiftEqual: return Operator::LShift;
    case TokenKind::RightShiftEqual: return Operator::RShift;
    case TokenKind::DoubleStarEqual: return Operator::Pow;
    case TokenKind::DoubleSlashEqual: return Operator::FloorDiv;
    default: return std::nullopt;
  }
}

}  // namespace

// Returns a line number counted from 1, not an offset. It scans the text from the beginning on
// each call, which is acceptable because the callers here need it only while building an error
// message.
uint32_t Parser::line_start_of(uint32_t offset) const {
  uint32_t line = 1;
  for (uint32_t i = 0; i < offset && i < text_.size(); ++i) {
    // A "\r\n" pair counts once, at its '\n', while a lone '\r' counts by itself. In "a\r\nb" with
    // offset 3, index 1 is skipped because '\n' follows, index 2 adds one, and the result is 2.
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Appends one compound statement, or a whole line of simple statements, to `out`. Compound
// statements are recognised by their first token alone, apart from `async`, which needs one token
// more, and `match`, which has to be tried.
void Parser::parse_statement(NodeList<Stmt>& out) {
  // Each statement is parsed straight into its slot in the body (see deferred.h).
  auto add = [&](auto parse) { out.emplace_back(Deferred{parse}); };
  switch (kind()) {
    case TokenKind::Def:
      add([&] { return parse_function_def({}, start(), false); });
      return;
    case TokenKind::Class:
      add([&] { return parse_class_def({}); });
      return;
    case TokenKind::If:
      add([&] { return parse_if(); });
      return;
    case TokenKind::While:
      add([&] { return parse_while(); });
      return;
    case TokenKind::For:
      add([&] { return parse_for(start(), false); });
      return;
    case TokenKind::With:
      add([&] { return parse_with(start(), false); });
      return;
    case TokenKind::Try:
      add([&] { return parse_try(); });
      return;
    case TokenKind::At:
      add([&] { return parse_decorated(); });
      return;
    case TokenKind::Async: {
      // Taken before `async` is consumed, so that the node's range covers the keyword. The
      // sub-parsers expect to stand on `def`, `for` or `with`, hence the advance before each of
      // them.
      uint32_t async_start = start();
      switch (peek_kind(1)) {
        case TokenKind::Def:
          advance();
          add([&] { return parse_function_def({}, async_start, true); });
          return;
        case TokenKind::For:
          advance();
          add([&] { return parse_for(async_start, true); });
          return;
        case TokenKind::With:
          advance();
          add([&] { return parse_with(async_start, true); });
          return;
        default:
          advance();
          // The code relies on this call not returning: control would otherwise run on into the
          // Name case.
          fail_invalid_syntax();
      }
    }
    case TokenKind::Name:
      if (token_text() == "match") {
        // The result is tested before anything is added to `out`, so this statement does not go
        // through `add`. On nullopt the position is back at `match`, and the line is read again as
        // simple statements.
        if (std::optional<Stmt> match = try_parse_match()) {
          out.push_back(std::move(*match));
          return;
        }
      }
      break;
    // parse_block and try_parse_match consume the indent they expect, so one met at the start of a
    // statement belongs to no block header.
    case TokenKind::Indent:
      fail("unexpected indent", range(), ParseErrorKind::Indentation);
    default:
      break;
  }
  parse_simple_statements(out);
}

// Reads one logical line. For `a; b;` it parses `a`, eats the semicolon, parses `b`, eats the
// second semicolon and stops at the newline, so a trailing semicolon adds no statement.
void Parser::parse_simple_statements(NodeList<Stmt>& out) {
  for (;;) {
    parse_into(out, &Parser::parse_simple_statement);
    if (!eat(TokenKind::Semicolon)) break;
    if (at(TokenKind::Newline)) break;
  }
  // Catches whatever a statement parser left unread. Those parsers stop at the first token they
  // cannot use and leave it to this check to reject the rest of the line.
  if (!at(TokenKind::Newline)) fail_invalid_syntax();
  // Must be read before the newline is consumed, or the newline would count as part of the line.
  // Compound statements take their range end from this field, so for `if a: x;` the end lies after
  // the semicolon.
  last_line_end_ = previous_end();
  advance();
}

Stmt Parser::parse_simple_statement() {
  uint32_t statement_start = start();
  switch (kind()) {
    case TokenKind::Pass:
      advance();
      return StmtPass{range_of_previous()};
    case TokenKind::Break:
      advance();
      return StmtBreak{range_of_previous()};
    case TokenKind::Continue:
      advance();
      return StmtContinue{range_of_previous()};
    case TokenKind::Return:
      return parse_return();
    case TokenKind::Raise:
      return parse_raise();
    case TokenKind::Global:
    case TokenKind::Nonlocal:
      return parse_global_or_nonlocal();
    case TokenKind::Del:
      return parse_delete();
    case TokenKind::Assert:
      return parse_assert();
    case TokenKind::Import:
      return parse_import();
    case TokenKind::From:
      return parse_import_from();
    case TokenKind::Name:
      // Two names in a row cannot begin an expression, so `type X = int` is an alias while `type =
      // 1` and `type(x)` stay ordinary statements.
      if (peek_kind(1) == TokenKind::Name && token_text() == "type") return parse_type_alias();
      break;
    default:
      break;
  }
  (void)statement_start;
  return parse_expression_or_assignment();
}

// Parses an expression first and lets the next token decide what it was: `=` makes it a target,
// `:` an annotated target, an augmented operator its left side. With none of these it is an
// expression statement.
Stmt Parser::parse_expression_or_assignment() {
  uint32_t statement_start = start();
  // Noted before parsing because `simple` below depends on it, and the kind of the parsed
  // expression alone does not answer the question.
  bool starts_with_parenthesis = at(TokenKind::LeftParen);
  // Parsed straight into the box the statement keeps it in.
  Box<Expr> first = parse_boxed(&Parser::parse_yield_or_star_expressions);

  if (at(TokenKind::Equal)) {
    NodeList<Expr> targets;
    Box<Expr> value = std::move(first);
    bool first_target = true;
    // Each further `=` shows that the value read so far was really a target. For `a = b = c`,
    // `value` is first `a`, which moves to `targets` when `b` is read, then `b` moves likewise,
    // leaving targets [a, b] and value `c`.
    while (eat(TokenKind::Equal)) {
      check_target(*value, TargetUse::Assign, first_target);
      first_target = false;
      targets.push_back(std::move(*value));
      value = parse_boxed(&Parser::parse_yield_or_star_expressions);
    }
    uint32_t end = previous_end();
    return StmtAssign{Range{statement_start, end}, std::move(targets), std::move(value)};
  }

  if (at(TokenKind::Colon)) {
    // Tuples and lists are turned down before the general check, so neither can be annotated,
    // although both can be targets of a plain assignment.
    if (first->is<ExprTuple>() || first->is<ExprList>()) fail_target(*first, TargetUse::Annotated);
    check_target(*first, TargetUse::Annotated);
    // True for `x: int`; false for `(x): int`, because of the parenthesis, and for `a.b: int`,
    // which is not a bare name.
    bool simple = first->is<ExprName>() && !starts_with_parenthesis;
    advance();
    Expr annotation = parse_expression();
    OptionalBox<Expr> value;
    if (eat(TokenKind::Equal)) value = parse_boxed(&Parser::parse_yield_or_star_expressions);
    return StmtAnnAssign{Range{statement_start, previous_end()}, std::move(first),
                         Box<Expr>(std::move(annotation)), std::move(value), simple};
  }

  if (std::optional<Operator> op = augmented_operator(kind())) {
    check_target(*first, TargetUse::AugAssign);
    advance();
    // Reads one value and does not loop, so augmented assignments do not chain: in `a += b += c`
    // the second `+=` is left over and parse_simple_statements rejects it.
    Box<Expr> value = parse_boxed(&Parser::parse_yield_or_star_expressions);
    uint32_t end = previous_end();
    return StmtAugAssign{Range{statement_start, end}, std::move(first), *op, std::move(value)};
  }

  // The end comes from the last token consumed, so for `(x)` the statement's range includes the
  // closing parenthesis.
  return StmtExpr{Range{statement_start, previous_end()}, std::move(first)};
}

Stmt Parser::parse_return() {
  uint32_t statement_start = start();
  advance();
  OptionalBox<Expr> value;
  // A bare `return` leaves the value null. Any token that cannot start an expression is left for
  // the end-of-line check in parse_simple_statements.
  if (at_expression_start()) value = parse_boxed(&Parser::parse_star_expressions);
  return StmtReturn{Range{statement_start, previous_end()}, std::move(value)};
}

Stmt Parser::parse_raise() {
  uint32_t statement_start = start();
  advance();
  OptionalBox<Expr> exc;
  OptionalBox<Expr> cause;
  if (at_expression_start()) {
    exc = parse_boxed(&Parser::parse_expression);
    // `from` is looked for only after an exception, so a cause never stands alone: `raise from x`
    // leaves `from` unread and fails at the end-of-line check.
    if (eat(TokenKind::From)) cause = parse_boxed(&Parser::parse_expression);
  }
  return StmtRaise{Range{statement_start, previous_end()}, std::move(exc), std::move(cause)};
}

Stmt Parser::parse_global_or_nonlocal() {
  uint32_t statement_start = start();
  bool is_global = at(TokenKind::Global);
  advance();
  std::vector<std::string> names;
  do {
    // Checked on every round, so the list holds at least one name and a comma must be followed by
    // another; `global a,` is an error.
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    names.push_back(identifier(token_text()));
    advance();
  } while (eat(TokenKind::Comma));
  Range whole{statement_start, previous_end()};
  if (is_global) return StmtGlobal{whole, std::move(names)};
  return StmtNonlocal{whole, std::move(names)};
}

Stmt Parser::parse_delete() {
  uint32_t statement_start = start();
  advance();
  NodeList<Expr> targets;
  do {
    // Lets the list end after a comma, as in `del a,`. It also stops a bare `del` before any
    // target is read, which the emptiness check after the loop then reports.
    if (at(TokenKind::Semicolon) || at(TokenKind::Newline)) break;
    Expr target = parse_star_expression();
    check_target(target, TargetUse::Delete);
    targets.push_back(std::move(target));
  } while (eat(TokenKind::Comma));
  if (targets.empty()) fail_invalid_syntax();
  return StmtDelete{Range{statement_start, previous_end()}, std::move(targets)};
}

Stmt Parser::parse_assert() {
  uint32_t statement_start = start();
  advance();
  Expr test = parse_expression();
  OptionalBox<Expr> msg;
  if (eat(TokenKind::Comma)) msg = parse_boxed(&Parser::parse_expression);
  return StmtAssert{Range{statement_start, previous_end()}, Box<Expr>(std::move(test)), std::move(msg)};
}

// Rebuilds the name from its tokens, so spaces around the dots disappear: `a . b` gives "a.b". A
// dot must be followed by a name, otherwise the parse fails.
std::string Parser::parse_dotted_name() {
  if (!at(TokenKind::Name)) fail_invalid_syntax();
  std::string name = identifier(token_text());
  advance();
  while (at(TokenKind::Dot)) {
    advance();
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    name += '.';
    name += identifier(token_text());
    advance();
  }
  return name;
}

Stmt Parser::parse_import() {
  uint32_t statement_start = start();
  advance();
  NodeList<Alias> names;
  // Every comma requires another module name, so a trailing comma fails in parse_dotted_name. Each
  // alias gets its own range, running from the name to the end of its `as` part if it has one.
  do {
    uint32_t alias_start = start();
    std::string name = parse_dotted_name();
    std::optional<std::string> asname;
    if (eat(TokenKind::As)) asname = take_name("a name after 'as'");
    names.push_back(Alias{Range{alias_start, previous_end()}, std::move(name), std::move(asname)});
  } while (eat(TokenKind::Comma));
  return StmtImport{Range{statement_start, previous_end()}, std::move(names)};
}

Stmt Parser::parse_import_from() {
  uint32_t statement_start = start();
  advance();
  uint32_t level = 0;
  // Counts the leading dots, which arrive as single dots or as ellipsis tokens worth three. `from
  // ....a import b` has one ellipsis and one dot, so the level is 4.
  for (;;) {
    if (eat(TokenKind::Dot)) {
      level += 1;
    } else if (eat(TokenKind::Ellipsis)) {
      level += 3;
    } else {
      break;
    }
  }
  std::optional<std::string> module;
  // The module may be left out only after at least one dot. `from . import x` keeps it empty with
  // level 1, while `from import x` has level 0 and therefore fails in parse_dotted_name.
  if (!at(TokenKind::Import) || level == 0) module = parse_dotted_name();
  expect(TokenKind::Import, "import");
  NodeList<Alias> names;
  // The star is accepted only directly after `import`, and nothing may be listed beside it. Inside
  // parentheses it would fail in take_name.
  if (at(TokenKind::Star)) {
    names.push_back(Alias{range(), "*", std::nullopt});
    advance();
  } else {
    bool parenthesized = eat(TokenKind::LeftParen);
    for (;;) {
      uint32_t alias_start = start();
      std::string name = take_name("a name to import");
      std::optional<std::string> asname;
      if (eat(TokenKind::As)) asname = take_name("a name after 'as'");
      names.push_back(Alias{Range{alias_start, previous_end()}, std::move(name), std::move(asname)});
      if (!at(TokenKind::Comma)) break;
      advance();
      // A trailing comma is fine inside parentheses. Without them, a comma with no name after it
      // is reported at the comma itself, which is the previous token by then.
      if (parenthesized && at(TokenKind::RightParen)) break;
      if (!parenthesized && !at(TokenKind::Name)) {
        fail("trailing comma not allowed without surrounding parentheses", range_of_previous());
      }
    }
    if (parenthesized) expect(TokenKind::RightParen, ")");
  }
  return StmtImportFrom{Range{statement_start, previous_end()}, std::move(module), std::move(names), level};
}

// Expects to stand on `type` with a name after it, as parse_simple_statement has established by
// looking ahead. That is why the alias name is taken below without checking its kind.
Stmt Parser::parse_type_alias() {
  uint32_t statement_start = start();
  advance();
  Expr name = ExprName{range(), identifier(token_text()), ExprContext::Store};
  advance();
  OptionalBox<TypeParams> type_params = parse_optional_type_params();
  expect(TokenKind::Equal, "=");
  Expr value = parse_expression();
  uint32_t end = previous_end();
  return StmtTypeAlias{Range{statement_start, end}, Box<Expr>(std::move(name)), std::move(type_params),
                       Box<Expr>(std::move(value))};
}

// Returns null when no `[` follows, so functions, classes and type aliases can call it
// unconditionally after their name.
OptionalBox<TypeParams> Parser::parse_optional_type_params() {
  if (!at(TokenKind::LeftBracket)) return nullptr;
  uint32_t open = start();
  advance();
  if (at(TokenKind::RightBracket)) fail_here("Type parameter list cannot be empty");
  TypeParams params;
  DepthGuard guard(*this);
  for (;;) {
    uint32_t param_start = start();
    if (eat(TokenKind::Star)) {
      std::string name = take_name("a name");
      // Tested right after the name to give a precise message; the missing `]` would otherwise be
      // reported instead. The `**` branch does the same.
      if (at(TokenKind::Colon)) fail_here("cannot use bound with TypeVarTuple");
      OptionalBox<Expr> default_value;
      // Only this kind of parameter may have a starred default, as in `*Ts = *tuple[int]`; the
      // other two use parse_expression.
      if (eat(TokenKind::Equal)) default_value = parse_boxed(&Parser::parse_star_expression);
      params.type_params.push_back(
          TypeParam{TypeParamTypeVarTuple{Range{param_start, previous_end()}, std::move(name), std::move(default_value)}});
    } else if (eat(TokenKind::DoubleStar)) {
      std::string name = take_name("a name");
      if (at(TokenKind::Colon)) fail_here("cannot use bound with ParamSpec");
      OptionalBox<Expr> default_value;
      if (eat(TokenKind::Equal)) default_value = parse_boxed(&Parser::parse_expression);
      params.type_params.push_back(
          TypeParam{TypeParamParamSpec{Range{param_start, previous_end()}, std::move(name), std::move(default_value)}});
    } else {
      std::string name = take_name("a name");
      OptionalBox<Expr> bound;
      if (eat(TokenKind::Colon)) bound = parse_boxed(&Parser::parse_expression);
      OptionalBox<Expr> default_value;
      if (eat(TokenKind::Equal)) default_value = parse_boxed(&Parser::parse_expression);
      params.type_params.push_back(TypeParam{TypeParamTypeVar{Range{param_start, previous_end()}, std::move(name),
                                                               std::move(bound), std::move(default_value)}});
    }
    if (!eat(TokenKind::Comma)) break;
    // Allows a trailing comma, as in `[T, U,]`. A comma on its own still fails, because the loop
    // starts by requiring a parameter.
    if (at(TokenKind::RightBracket)) break;
  }
  expect(TokenKind::RightBracket, "]");
  params.range = Range{open, previous_end()};
  return OptionalBox<TypeParams>(std::move(params));
}

// ----- Blocks -----

NodeList<Stmt> Parser::parse_block(const char* after, uint32_t line_offset) {
  // The caller has already consumed the colon. `after` and `line_offset` serve only the error
  // message: they name the construct and give the offset from which its line number is counted.
  NodeList<Stmt> body;
  DepthGuard guard(*this);
  // No line break after the colon means the body is on the header's line, as in `if a: x; y`, and
  // that one line is the whole block.
  if (!eat(TokenKind::Newline)) {
    parse_simple_statements(body);
    return body;
  }
  if (!at(TokenKind::Indent)) {
    fail(std::string("expected an indented block after ") + after + " on line " +
             std::to_string(line_start_of(line_offset)),
         range(), ParseErrorKind::Indentation);
  }
  advance();
  // Most indented blocks hold a few statements: room for them up front saves growing
  // the list (and moving its statements) once or twice.
  body.reserve(4);
  while (!at(TokenKind::Dedent) && !at(TokenKind::EndOfFile)) parse_statement(body);
  // Optional because the loop also stops at the end of the file. Consuming the dedent here is what
  // lets the caller see an `else`, `elif`, `except` or `finally` as its next token.
  eat(TokenKind::Dedent);
  return body;
}

// Expects to stand on `else` and consumes it along with its colon. Callers that need the clause's
// start must read it beforehand, as parse_if does.
NodeList<Stmt> Parser::parse_else_block() {
  uint32_t else_start = start();
  advance();
  expect(TokenKind::Colon, ":");
  return parse_block("'else' statement", else_start);
}

// ----- Compound statements -----

Stmt Parser::parse_decorated() {
  NodeList<Decorator> decorators;
  while (at(TokenKind::At)) {
    uint32_t at_start = start();
    advance();
    Box<Expr> expression = parse_boxed(&Parser::parse_named_expression);
    uint32_t end = previous_end();
    decorators.push_back(Decorator{Range{at_start, end}, std::move(expression)});
    // Each decorator must end its line; the newline is consumed so that the loop sees either the
    // next `@` or the definition.
    if (!at(TokenKind::Newline)) fail_invalid_syntax();
    advance();
  }
  switch (kind()) {
    case TokenKind::Def:
      // The definition's range starts at its own keyword, not at the first `@`; the decorators
      // carry their own ranges.
      return parse_function_def(std::move(decorators), start(), false);
    case TokenKind::Class:
      return parse_class_def(std::move(decorators));
    case TokenKind::Async:
      // Of the `async` forms only `async def` can be decorated. `async for` and `async with` fall
      // through to the error.
      if (peek_kind(1) == TokenKind::Def) {
        uint32_t async_start = start();
        advance();
        return parse_function_def(std::move(decorators), async_start, true);
      }
      [[fallthrough]];
    default:
      fail_invalid_syntax();
  }
}

// Must be called standing on `def`. `def_start` is passed in because the definition may begin
// earlier, at an `async` that the caller has already consumed.
Stmt Parser::parse_function_def(NodeList<Decorator> decorators, uint32_t def_start, bool is_async) {
  advance();  // def
  std::string name = take_name("a function name");
  OptionalBox<TypeParams> type_params = parse_optional_type_params();
  uint32_t open = start();
  if (!at(TokenKind::LeftParen)) fail_here("expected '('");
  advance();
  Parameters parameters = parse_parameters(false, TokenKind::RightParen);
  expect(TokenKind::RightParen, ")");
  // Set again here so that the range includes both parentheses, which are consumed in this method
  // and not by parse_parameters.
  parameters.range = Range{open, previous_end()};
  OptionalBox<Expr> returns;
  if (eat(TokenKind::Arrow)) returns = parse_boxed(&Parser::parse_expression);
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("function definition", def_start);
  // The end is `last_line_end_`, not previous_end(): parse_block has already consumed the newline
  // and perhaps the dedent, so the previous token lies beyond the body's text. The other compound
  // statements do the same.
  return StmtFunctionDef{Range{def_start, last_line_end_}, is_async, std::move(decorators), std::move(name),
                         std::move(type_params), Box<Parameters>(std::move(parameters)), std::move(returns),
                         std::move(body)};
}

Stmt Parser::parse_class_def(NodeList<Decorator> decorators) {
  uint32_t class_start = start();
  advance();
  std::string name = take_name("a class name");
  OptionalBox<TypeParams> type_params = parse_optional_type_params();
  OptionalBox<Arguments> arguments;
  // `class A:` leaves the arguments null, while `class A():` yields an Arguments node without
  // entries. The parenthesis is left for parse_call_arguments to consume.
  if (at(TokenKind::LeftParen)) {
    DepthGuard guard(*this);
    arguments = OptionalBox<Arguments>(parse_call_arguments());
  }
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("class definition", class_start);
  return StmtClassDef{Range{class_start, last_line_end_}, std::move(decorators), std::move(name),
                      std::move(type_params), std::move(arguments), std::move(body)};
}

// Keeps `elif` and `else` as a flat list of clauses instead of nested ifs. `if a: … elif b: …
// else: …` gives two clauses, the first with test `b` and the second with a null test, which marks
// the `else`.
Stmt Parser::parse_if() {
  uint32_t if_start = start();
  advance();
  Box<Expr> test = parse_boxed(&Parser::parse_named_expression);
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'if' statement", if_start);
  // Updated after every block, so the statement ends where its last present clause ends.
  uint32_t end = last_line_end_;
  NodeList<ElifElseClause> clauses;
  while (at(TokenKind::Elif)) {
    uint32_t elif_start = start();
    advance();
    Box<Expr> elif_test = parse_boxed(&Parser::parse_named_expression);
    expect(TokenKind::Colon, ":");
    NodeList<Stmt> elif_body = parse_block("'elif' statement", elif_start);
    end = last_line_end_;
    clauses.push_back(ElifElseClause{Range{elif_start, end}, OptionalBox<Expr>(std::move(elif_test)), std::move(elif_body)});
  }
  if (at(TokenKind::Else)) {
    uint32_t else_start = start();
    NodeList<Stmt> else_body = parse_else_block();
    end = last_line_end_;
    clauses.push_back(ElifElseClause{Range{else_start, end}, nullptr, std::move(else_body)});
  }
  return StmtIf{Range{if_start, end}, std::move(test), std::move(body), std::move(clauses)};
}

Stmt Parser::parse_while() {
  uint32_t while_start = start();
  advance();
  Box<Expr> test = parse_boxed(&Parser::parse_named_expression);
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'while' statement", while_start);
  uint32_t end = last_line_end_;
  NodeList<Stmt> orelse;
  if (at(TokenKind::Else)) {
    orelse = parse_else_block();
    end = last_line_end_;
  }
  return StmtWhile{Range{while_start, end}, std::move(test), std::move(body), std::move(orelse)};
}

Stmt Parser::parse_for(uint32_t for_start, bool is_async) {
  // The start of `for` itself, used for the line number in a missing-block error. `for_start` may
  // point to a preceding `async` and is used for the node's range.
  uint32_t keyword_start = start();
  advance();
  // Targets have their own parser because an ordinary expression would take `x in y` as a
  // comparison and swallow the `in` expected next.
  Box<Expr> target = parse_boxed(&Parser::parse_star_targets);
  expect(TokenKind::In, "in");
  Box<Expr> iter = parse_boxed(&Parser::parse_star_expressions);
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'for' statement", keyword_start);
  uint32_t end = last_line_end_;
  NodeList<Stmt> orelse;
  if (at(TokenKind::Else)) {
    orelse = parse_else_block();
    end = last_line_end_;
  }
  return StmtFor{Range{for_start, end}, is_async, std::move(target), std::move(iter), std::move(body),
                 std::move(orelse)};
}

WithItem Parser::parse_with_item() {
  Box<Expr> context = parse_boxed(&Parser::parse_expression);
  OptionalBox<Expr> vars;
  if (eat(TokenKind::As)) {
    // Reads a single target, so in `with a as b, c:` the comma ends the item and `c` becomes the
    // next context expression.
    Box<Expr> target = parse_boxed(&Parser::parse_single_star_target);
    check_target(*target, TargetUse::With, false);
    vars = OptionalBox<Expr>(std::move(target));
  }
  Range whole{context->range().start, previous_end()};
  return WithItem{whole, std::move(context), std::move(vars)};
}

// `with (a, b as c):` lists items in parentheses; `with (a, b) as c:` or `with (yield):`
// is an ordinary item whose expression starts with a parenthesis. The first reading is
// tried first and given up when the closing parenthesis is not followed by `:`.
bool Parser::try_parse_parenthesized_with_items(NodeList<WithItem>& items) {
  // Position and both depth counters are saved together and put back together, so the second
  // reading starts from the same state as the first.
  Mark saved_pos = mark();
  uint32_t saved_depth = depth_;
  uint32_t saved_high = high_;
  try {
    DepthGuard guard(*this);
    advance();  // (
    // Collected locally and handed over only on success; a failed attempt leaves the caller's list
    // untouched.
    NodeList<WithItem> parsed;
    for (;;) {
      parsed.push_back(parse_with_item());
      if (!eat(TokenKind::Comma)) break;
      if (at(TokenKind::RightParen)) break;
    }
    // The colon decides. `with (a, b):` gives two items here, but in `with (a, b) as c:` an `as`
    // follows the parenthesis, so the attempt is undone and `(a, b)` is read again as one
    // expression.
    if (eat(TokenKind::RightParen) && at(TokenKind::Colon)) {
      items = std::move(parsed);
      return true;
    }
  } catch (const ParseFailure&) {
  }
  // Reached both when the colon is missing and when a parse failure was caught above, as for `with
  // (yield):`. The failure is dropped, and any real error comes up again in the ordinary reading.
  reset_to(saved_pos);
  depth_ = saved_depth;
  high_ = saved_high;
  return false;
}

Stmt Parser::parse_with(uint32_t with_start, bool is_async) {
  uint32_t keyword_start = start();
  advance();
  NodeList<WithItem> items;
  // The parenthesised reading is tried only on `(`. If it is given up, the position is back on
  // that parenthesis and the loop reads plain items, where a trailing comma is not allowed.
  if (!at(TokenKind::LeftParen) || !try_parse_parenthesized_with_items(items)) {
    for (;;) {
      items.push_back(parse_with_item());
      if (!eat(TokenKind::Comma)) break;
    }
  }
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'with' statement", keyword_start);
  return StmtWith{Range{with_start, last_line_end_}, is_async, std::move(items), std::move(body)};
}

Stmt Parser::parse_try() {
  uint32_t try_start = start();
  advance();
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'try' statement", try_start);
  uint32_t end = last_line_end_;
  NodeList<ExceptHandler> handlers;
  bool is_star = false;
  while (at(TokenKind::Except)) {
    uint32_t except_start = start();
    advance();
    bool star = eat(TokenKind::Star);
    // The first handler decides between `except` and `except*`, and later ones must agree. With
    // `except* A:` first, `is_star` is true, so a following `except B:` fails.
    if (handlers.empty()) {
      is_star = star;
    } else if (star != is_star) {
      fail("cannot have both 'except' and 'except*' on the same 'try'", Range{except_start, previous_end()});
    }
    OptionalBox<Expr> type;
    std::optional<std::string> name;
    // A plain `except:` is allowed and leaves the type null; `except*:` must name at least one
    // type.
    if (at(TokenKind::Colon)) {
      if (star) fail_here("expected one or more exception types");
    } else {
      uint32_t type_start = start();
      Expr first = parse_expression();
      if (at(TokenKind::Comma)) {
        // Several types without parentheses (accepted since Python 3.14, but not with `as`).
        NodeList<Expr> elts;
        elts.push_back(std::move(first));
        while (eat(TokenKind::Comma)) {
          // Allows a trailing comma, so `except A,:` gives a tuple of one type. Stopping at `as`
          // as well lets the check below report it with the range of all the types.
          if (at(TokenKind::Colon) || at(TokenKind::As)) break;
          parse_into(elts, &Parser::parse_expression);
        }
        Range types_range{type_start, previous_end()};
        if (at(TokenKind::As)) fail("multiple exception types must be parenthesized when using 'as'", types_range);
        first = ExprTuple{types_range, std::move(elts), ExprContext::Load, false};
      }
      type = OptionalBox<Expr>(std::move(first));
      if (eat(TokenKind::As)) name = take_name("a name after 'as'");
    }
    expect(TokenKind::Colon, ":");
    NodeList<Stmt> handler_body = parse_block(star ? "'except*' statement" : "'except' statement", except_start);
    end = last_line_end_;
    handlers.push_back(ExceptHandler{Range{except_start, end}, std::move(type), std::move(name), std::move(handler_body)});
  }
  NodeList<Stmt> orelse;
  // `else` counts only after a handler. Without one it stays unread, so no `finally` is found
  // either and the check at the end reports the missing block.
  if (at(TokenKind::Else) && !handlers.empty()) {
    orelse = parse_else_block();
    end = last_line_end_;
  }
  NodeList<Stmt> finalbody;
  if (at(TokenKind::Finally)) {
    uint32_t finally_start = start();
    advance();
    expect(TokenKind::Colon, ":");
    finalbody = parse_block("'finally' statement", finally_start);
    end = last_line_end_;
  }
  // An empty `finalbody` stands for an absent `finally`, since parse_block either fails or returns
  // at least one statement.
  if (handlers.empty() && finalbody.empty()) fail_here("expected 'except' or 'finally' block");
  return StmtTry{Range{try_start, end}, std::move(body), std::move(handlers), std::move(orelse), std::move(finalbody),
                 is_star};
}

// `match` is a keyword only where a match statement parses: `match x:` followed by a
// line break. Anything else (`match = 1`, `match(x)`) is read as ordinary statements.
std::optional<Stmt> Parser::try_parse_match() {
  Mark saved_pos = mark();
  uint32_t saved_depth = depth_;
  uint32_t saved_high = high_;
  uint32_t match_start = start();
  advance();
  // A quick way out for cases such as `match = 1`. Only the position has moved so far, so only the
  // position is restored.
  if (!at_expression_start()) {
    reset_to(saved_pos);
    return std::nullopt;
  }
  std::optional<Expr> subject;
  try {
    uint32_t subject_start = start();
    Expr first = parse_star_named_expression();
    // A comma makes the subject a tuple, as in `match a, b:`. The start offset saved above lets
    // the tuple's range begin at its first element.
    if (at(TokenKind::Comma)) {
      first = finish_tuple(std::move(first), subject_start, true, &Parser::parse_star_named_expression);
    }
    // The subject is set only if a colon follows, so the call `match(x)` on a line of its own is
    // given up here. A lone starred subject such as `*a` does not qualify, whereas `*a, b` has
    // become a tuple by now.
    if (at(TokenKind::Colon) && !first.is<ExprStarred>()) subject.emplace(std::move(first));
  } catch (const ParseFailure&) {
  }
  if (!subject) {
    reset_to(saved_pos);
    depth_ = saved_depth;
    high_ = saved_high;
    return std::nullopt;
  }
  advance();  // :
  if (!at(TokenKind::Newline)) fail_invalid_syntax();
  advance();
  if (!at(TokenKind::Indent)) {
    fail("expected an indented block after 'match' statement on line " + std::to_string(line_start_of(match_start)),
         range(), ParseErrorKind::Indentation);
  }
  advance();
  DepthGuard guard(*this);
  NodeList<MatchCase> cases;
  while (at_name("case")) cases.push_back(parse_match_case());
  // The block must hold at least one case and nothing but cases: any other statement ends the loop
  // before the dedent and is rejected.
  if (cases.empty() || !at(TokenKind::Dedent)) fail_invalid_syntax();
  advance();
  // The last case's range already ends at its body's last line, so the end needs no separate
  // reading of `last_line_end_`.
  uint32_t end = cases.back().range.end;
  return Stmt(StmtMatch{Range{match_start, end}, Box<Expr>(std::move(*subject)), std::move(cases)});
}

// Called standing on the name `case`, which try_parse_match has checked. In `case x if y:` the
// part after `if` becomes the guard; without it the guard is null.
MatchCase Parser::parse_match_case() {
  uint32_t case_start = start();
  advance();
  Pattern pattern = parse_patterns();
  OptionalBox<Expr> guard;
  if (eat(TokenKind::If)) guard = parse_boxed(&Parser::parse_named_expression);
  expect(TokenKind::Colon, ":");
  NodeList<Stmt> body = parse_block("'case' statement", case_start);
  uint32_t end = last_line_end_;
  return MatchCase{Range{case_start, end}, Box<Pattern>(std::move(pattern)), std::move(guard), std::move(body)};
}

}  // namespace vorn::ast
