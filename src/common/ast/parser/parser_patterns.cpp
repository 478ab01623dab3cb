// Patterns of `case` clauses.

#include "common/ast/parser/parser_state.h"

namespace vorn::ast {

namespace {

// Shared by the operand check in parse_signed_number and the choice of error message in
// parse_literal_expression_for_pattern.
bool is_number(TokenKind kind) {
  return kind == TokenKind::Int || kind == TokenKind::Float || kind == TokenKind::Complex;
}

}  // namespace

// patterns: an open sequence `a, *b` (a MatchSequence without brackets) or one pattern.
Pattern Parser::parse_patterns() {
  uint32_t patterns_start = start();
  Pattern first = parse_maybe_star_pattern();
  if (!at(TokenKind::Comma)) {
    // A star needs a sequence around it, and only a comma makes one here: `case *a:` fails, while
    // `case *a,:` gives a sequence with one element.
    if (first.is<PatternMatchStar>()) fail("can't use starred expression here", first.range());
    return first;
  }
  NodeList<Pattern> patterns;
  patterns.push_back(std::move(first));
  while (eat(TokenKind::Comma)) {
    // A colon or guard after a comma means the comma was trailing, so `case a,:` is still a
    // one-element sequence. Its range ends after that comma, since previous_end() reports the last
    // token consumed.
    if (at(TokenKind::Colon) || at(TokenKind::If)) break;
    parse_into(patterns, &Parser::parse_maybe_star_pattern);
  }
  return PatternMatchSequence{Range{patterns_start, previous_end()}, std::move(patterns)};
}

// Parses one element of a sequence, starred or not. Callers that can't accept a lone star must
// check the result for PatternMatchStar themselves. Only a plain name may follow the star, and
// `*_` leaves the name empty because it binds nothing.
Pattern Parser::parse_maybe_star_pattern() {
  if (!at(TokenKind::Star)) return parse_pattern();
  uint32_t star = start();
  advance();
  if (!at(TokenKind::Name)) fail_invalid_syntax();
  std::optional<std::string> name;
  if (token_text() != "_") name = identifier(token_text());
  advance();
  return PatternMatchStar{Range{star, previous_end()}, std::move(name)};
}

// pattern: or_pattern ['as' NAME]
Pattern Parser::parse_pattern() {
  uint32_t pattern_start = start();
  // The whole alternation is parsed before `as` is looked for, so in `1 | 2 as x` the name covers
  // both alternatives, not just `2`.
  Pattern pattern = parse_or_pattern();
  if (!at(TokenKind::As)) return pattern;
  advance();
  std::string name = parse_capture_target_name();
  return PatternMatchAs{Range{pattern_start, previous_end()}, OptionalBox<Pattern>(std::move(pattern)), std::move(name)};
}

// Reads the name bound by `as` or by `**` in a mapping. Unlike a bare capture pattern, `_` is an
// error here.
std::string Parser::parse_capture_target_name() {
  if (!at(TokenKind::Name)) fail_here("invalid pattern target");
  if (token_text() == "_") fail_here("cannot use '_' as a target");
  // Looks one token past the name, so that `as a.b`, `as f(` and `as x=` are reported as bad
  // targets at the name instead of as a stray token after it.
  if (peek_kind(1) == TokenKind::Dot || peek_kind(1) == TokenKind::LeftParen || peek_kind(1) == TokenKind::Equal) {
    fail_here("invalid pattern target");
  }
  std::string name = identifier(token_text());
  advance();
  return name;
}

// Alternatives are collected in one flat list: `1 | 2 | 3` is a single PatternMatchOr with three
// entries. A lone pattern is returned unwrapped.
Pattern Parser::parse_or_pattern() {
  uint32_t first_start = start();
  Pattern first = parse_closed_pattern();
  if (!at(TokenKind::VerticalBar)) return first;
  NodeList<Pattern> patterns;
  patterns.push_back(std::move(first));
  while (eat(TokenKind::VerticalBar)) parse_into(patterns, &Parser::parse_closed_pattern);
  Range whole{first_start, previous_end()};
  return PatternMatchOr{whole, std::move(patterns)};
}

Pattern Parser::parse_closed_pattern() {
  // Groups, sequences, mapping values and class arguments all recurse back through this function,
  // so one guard here bounds the depth of nested patterns.
  DepthGuard guard(*this);
  // Taken before anything is consumed: it is the full range of a one-token pattern, and for a
  // bracketed one r.start stays at the opening bracket.
  Range r = range();
  switch (kind()) {
    case TokenKind::None:
      advance();
      return PatternMatchSingleton{r, Singleton::None};
    case TokenKind::True:
      advance();
      return PatternMatchSingleton{r, Singleton::True};
    case TokenKind::False:
      advance();
      return PatternMatchSingleton{r, Singleton::False};
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
    case TokenKind::Minus:
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: {
      Expr value = parse_literal_expression_for_pattern();
      Range value_range = value.range();
      return PatternMatchValue{value_range, Box<Expr>(std::move(value))};
    }
    case TokenKind::LeftParen: {
      advance();
      if (eat(TokenKind::RightParen)) return PatternMatchSequence{Range{r.start, previous_end()}, {}};
      Pattern first = parse_maybe_star_pattern();
      if (at(TokenKind::RightParen)) {
        // Reached only when no comma followed the first pattern, so `(*a)` is refused but `(*a,)`
        // goes on to become a sequence.
        if (first.is<PatternMatchStar>()) fail_invalid_syntax();
        advance();
        return first;  // a group: the parentheses are not part of the pattern
      }
      NodeList<Pattern> patterns;
      patterns.push_back(std::move(first));
      while (eat(TokenKind::Comma)) {
        if (at(TokenKind::RightParen)) break;
        parse_into(patterns, &Parser::parse_maybe_star_pattern);
      }
      expect(TokenKind::RightParen, ")");
      return PatternMatchSequence{Range{r.start, previous_end()}, std::move(patterns)};
    }
    case TokenKind::LeftBracket:
      advance();
      // parse_sequence_pattern expects the opening bracket to be consumed already, whereas
      // parse_mapping_pattern and parse_class_pattern consume theirs. `[a]` is a one-element
      // sequence, unlike the group `(a)`.
      return parse_sequence_pattern(TokenKind::RightBracket, r.start);
    case TokenKind::LeftBrace:
      return parse_mapping_pattern();
    case TokenKind::Name: {
      // The next token decides what a name means: `x` alone captures, `x.y` is a value to compare
      // with, and `x(` or `x.y(` starts a class pattern. `_` becomes a PatternMatchAs with neither
      // pattern nor name.
      if (peek_kind(1) != TokenKind::Dot && peek_kind(1) != TokenKind::LeftParen) {
        std::optional<std::string> name;
        if (token_text() != "_") name = identifier(token_text());
        advance();
        return PatternMatchAs{r, nullptr, std::move(name)};
      }
      Expr value = parse_name_or_attribute();
      if (at(TokenKind::LeftParen)) return parse_class_pattern(std::move(value));
      Range value_range = value.range();
      return PatternMatchValue{value_range, Box<Expr>(std::move(value))};
    }
    default:
      fail_invalid_syntax();
  }
}

Pattern Parser::parse_sequence_pattern(TokenKind closing, uint32_t open_start) {
  NodeList<Pattern> patterns;
  while (!at(closing)) {
    parse_into(patterns, &Parser::parse_maybe_star_pattern);
    if (!eat(TokenKind::Comma)) break;
  }
  expect(closing, closing == TokenKind::RightBracket ? "]" : ")");
  return PatternMatchSequence{Range{open_start, previous_end()}, std::move(patterns)};
}

// keys and patterns grow in step, so the entry at an index in one belongs to the same index in the
// other. The `**` name is kept apart in rest: `{1: x, **r}` gives one key, one pattern and rest
// `r`.
Pattern Parser::parse_mapping_pattern() {
  uint32_t open = start();
  advance();
  NodeList<Expr> keys;
  NodeList<Pattern> patterns;
  std::optional<std::string> rest;
  while (!at(TokenKind::RightBrace)) {
    if (at(TokenKind::DoubleStar)) {
      advance();
      rest = parse_capture_target_name();
      eat(TokenKind::Comma);
      // Nothing but one optional comma may come between the `**` name and the closing brace, so it
      // has to be the last item.
      if (!at(TokenKind::RightBrace)) fail_invalid_syntax();
      break;
    }
    Expr key = [&]() -> Expr {
      switch (kind()) {
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::Int:
        case TokenKind::Float:
        case TokenKind::Complex:
        case TokenKind::Minus:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
          return parse_literal_expression_for_pattern();
        case TokenKind::Name: {
          // A bare name can't be a key: `{a.b: x}` is accepted and `{a: x}` is a syntax error.
          if (peek_kind(1) != TokenKind::Dot) fail_invalid_syntax();
          return parse_name_or_attribute();
        }
        default:
          fail_invalid_syntax();
      }
    }();
    expect(TokenKind::Colon, ":");
    keys.push_back(std::move(key));
    parse_into(patterns, &Parser::parse_pattern);
    if (!eat(TokenKind::Comma)) break;
  }
  expect(TokenKind::RightBrace, "}");
  return PatternMatchMapping{Range{open, previous_end()}, std::move(keys), std::move(patterns), std::move(rest)};
}

// Entered at the `(`, with the class expression already parsed.
Pattern Parser::parse_class_pattern(Expr cls) {
  uint32_t open = start();
  advance();
  PatternArguments arguments;
  while (!at(TokenKind::RightParen)) {
    // Needs the second token to tell the keyword form `x=1` from a positional capture `x`. The two
    // advances below then consume the name and the `=`.
    if (at(TokenKind::Name) && peek_kind(1) == TokenKind::Equal) {
      uint32_t keyword_start = start();
      std::string attr = identifier(token_text());
      advance();
      advance();
      Pattern pattern = parse_pattern();
      arguments.keywords.push_back(PatternKeyword{Range{keyword_start, previous_end()}, std::move(attr),
                                                  Box<Pattern>(std::move(pattern))});
    } else {
      Pattern pattern = parse_pattern();
      // Checked after parsing so that the error spans the whole pattern: `C(x=1, 2)` fails at `2`.
      if (!arguments.keywords.empty()) fail("positional patterns follow keyword patterns", pattern.range());
      arguments.patterns.push_back(std::move(pattern));
    }
    if (!eat(TokenKind::Comma)) break;
  }
  expect(TokenKind::RightParen, ")");
  // The arguments' range runs from `(` to `)`, while the class pattern's own range starts at the
  // class expression.
  arguments.range = Range{open, previous_end()};
  uint32_t cls_start = cls.range().start;
  return PatternMatchClass{Range{cls_start, previous_end()}, Box<Expr>(std::move(cls)), std::move(arguments)};
}

Expr Parser::parse_name_or_attribute() {
  Expr value = ExprName{range(), identifier(token_text()), ExprContext::Load};
  advance();
  while (eat(TokenKind::Dot)) {
    if (!at(TokenKind::Name)) fail_invalid_syntax();
    std::string attr = identifier(token_text());
    uint32_t end = range().end;
    advance();
    uint32_t value_start = value.range().start;
    // Each dot wraps what came before, so `a.b.c` is attribute `c` of `a.b`, and every level
    // starts where `a` starts.
    value = ExprAttribute{Range{value_start, end}, Box<Expr>(std::move(value)), std::move(attr), ExprContext::Load};
  }
  return value;
}

// A signed number: `1`, `-1`.
Expr Parser::parse_signed_number() {
  uint32_t number_start = start();
  bool negative = eat(TokenKind::Minus);
  // At most one minus is taken, so `--1` and `-x` fail here.
  if (!is_number(kind())) fail_invalid_syntax();
  NumberKind number_kind = kind() == TokenKind::Int     ? NumberKind::Int
                           : kind() == TokenKind::Float ? NumberKind::Float
                                                        : NumberKind::Complex;
  Expr number = ExprNumberLiteral{range(), std::string(token_text()), number_kind};
  advance();
  if (!negative) return number;
  // For `-1` the outer range includes the minus and the inner literal's range covers only `1`.
  return ExprUnaryOp{Range{number_start, previous_end()}, UnaryOperator::USub, Box<Expr>(std::move(number))};
}

// Literals allowed as values in patterns: signed numbers, complex numbers written as
// `real + imag` or `real - imag`, strings (not f-strings or t-strings), None, True, False.
Expr Parser::parse_literal_expression_for_pattern() {
  Range r = range();
  switch (kind()) {
    case TokenKind::None:
      advance();
      return ExprNoneLiteral{r};
    case TokenKind::True:
      advance();
      return ExprBooleanLiteral{r, true};
    case TokenKind::False:
      advance();
      return ExprBooleanLiteral{r, false};
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: {
      Expr strings = parse_strings();
      // The check is on the finished node, so it follows how parse_strings classified the literal,
      // and the error covers all of it.
      if (strings.is<ExprFString>() || strings.is<ExprTString>()) {
        fail("patterns may only match literals and attribute lookups", strings.range());
      }
      return strings;
    }
    default:
      break;
  }
  Expr real = parse_signed_number();
  if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return real;
  Operator op = at(TokenKind::Plus) ? Operator::Add : Operator::Sub;
  advance();
  // The right-hand part must be an unsigned imaginary number. `1 + 2` gets the specific message;
  // `1 + x` and `1 + -2j` get the general one.
  if (!at(TokenKind::Complex)) {
    if (is_number(kind())) fail_here("imaginary number required in complex literal");
    fail_invalid_syntax();
  }
  // parse_signed_number returns either a literal or a minus around one, so these two cases are
  // enough. `2j + 3j` and `-2j + 3j` are both refused.
  if (real.is<ExprNumberLiteral>() ? real.as<ExprNumberLiteral>()->kind == NumberKind::Complex
                                   : real.as<ExprUnaryOp>()->operand->as<ExprNumberLiteral>()->kind == NumberKind::Complex) {
    fail("real number required in complex literal", real.range());
  }
  Expr imaginary = ExprNumberLiteral{range(), std::string(token_text()), NumberKind::Complex};
  advance();
  uint32_t real_start = real.range().start;
  // `-1 - 2j` becomes a subtraction whose left side is the negated `1` and whose right side is
  // `2j`; the second minus lives in op, not in the literal.
  return ExprBinOp{Range{real_start, previous_end()}, Box<Expr>(std::move(real)), op, Box<Expr>(std::move(imaginary))};
}

}  // namespace vorn::ast
