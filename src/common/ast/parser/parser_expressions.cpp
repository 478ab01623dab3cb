// Expressions: precedence climbing for binary operators, one function per rule above it.

#include <algorithm>

#include "common/ast/parser/parser_state.h"

namespace vorn::ast {

namespace {

// `op` has a meaning only when `precedence` is above 0.
struct BinaryOperator {
  Operator op;
  int precedence;  // 0: not a binary operator
};

// A higher number binds tighter. Callers pass a minimum of 1 or more, so the 0 of the default case
// falls below it and ends their loop. `**` is absent because continue_power handles it, with its
// own associativity.
BinaryOperator binary_operator(TokenKind kind) {
  switch (kind) {
    case TokenKind::VerticalBar: return {Operator::BitOr, 1};
    case TokenKind::Circumflex: return {Operator::BitXor, 2};
    case TokenKind::Ampersand: return {Operator::BitAnd, 3};
    case TokenKind::LeftShift: return {Operator::LShift, 4};
    case TokenKind::RightShift: return {Operator::RShift, 4};
    case TokenKind::Plus: return {Operator::Add, 5};
    case TokenKind::Minus: return {Operator::Sub, 5};
    case TokenKind::Star: return {Operator::Mult, 6};
    case TokenKind::Slash: return {Operator::Div, 6};
    case TokenKind::DoubleSlash: return {Operator::FloorDiv, 6};
    case TokenKind::Percent: return {Operator::Mod, 6};
    case TokenKind::At: return {Operator::MatMult, 6};
    default: return {Operator::Add, 0};
  }
}


}  // namespace

// A primary, or a prefix operator, `lambda` or a star before one.
bool Parser::at_expression_start() const {
  // Besides choosing a rule, this tells a trailing comma from a separating one in finish_tuple,
  // and a bare `yield` from one with a value. A new prefix form has to be added here too, or those
  // callers will stop in front of it.
  switch (kind()) {
    case TokenKind::Minus:
    case TokenKind::Plus:
    case TokenKind::Tilde:
    case TokenKind::Star:
    case TokenKind::Not:
    case TokenKind::Lambda:
    case TokenKind::Await:
      return true;
    default:
      return at_primary_start();
  }
}

// ----- Tuples and starred expressions -----

Expr Parser::finish_tuple(Expr first, uint32_t start, bool, Expr (Parser::*element)()) {
  // Collects the rest of a tuple without parentheses; `first` is parsed and a comma is next. A
  // comma with no expression behind it ends the tuple, so `a,` gives one element. The range runs
  // to the last token consumed and so takes in that trailing comma. `element` decides which forms
  // the later elements may have.
  NodeList<Expr> elts;
  elts.push_back(std::move(first));
  while (eat(TokenKind::Comma)) {
    if (!at_expression_start()) break;
    elts.push_back((this->*element)());
  }
  return ExprTuple{Range{start, previous_end()}, std::move(elts), ExprContext::Load, false};
}

// The rules below that may pass their first operand through unchanged return one named
// result on every path, so that the compiler builds it in the caller's slot: an operand
// handed up the chain of rules is then never moved.

Expr Parser::parse_star_expressions() {
  // Taken from the token and not from the parsed expression, whose range leaves out its own
  // parentheses: the tuple `(a), b` has to start at the parenthesis. The other rules save their
  // start for the same reason.
  uint32_t first_start = start();
  Expr result = parse_star_expression();
  if (at(TokenKind::Comma)) result = finish_tuple(std::move(result), first_start, true, &Parser::parse_star_expression);
  return result;
}

// The operand of the star is a binary-operator expression, so `*a | b` unpacks `a | b`, while a
// comparison, `and`, `or` or `if` after it is left to the caller.
Expr Parser::parse_star_expression() {
  if (!at(TokenKind::Star)) return parse_expression();
  uint32_t star = start();
  advance();
  Expr value = parse_bitwise(1);
  uint32_t end = previous_end();
  return ExprStarred{Range{star, end}, Box<Expr>(std::move(value)), ExprContext::Load};
}

// Differs from parse_star_expression in the form without a star, which may be a walrus here.
// Elements of parenthesized, list and set displays come through this rule.
Expr Parser::parse_star_named_expression() {
  if (!at(TokenKind::Star)) return parse_named_expression();
  uint32_t star = start();
  advance();
  Expr value = parse_bitwise(1);
  uint32_t end = previous_end();
  return ExprStarred{Range{star, end}, Box<Expr>(std::move(value)), ExprContext::Load};
}

Expr Parser::parse_named_expression() {
  // Two tokens settle it: a walrus target is a plain name directly followed by `:=`. Anything else
  // is parsed as an ordinary expression first, so that for `a.b := 1` the whole target `a.b` is at
  // hand for the error message.
  bool assignment = at(TokenKind::Name) && peek_kind(1) == TokenKind::ColonEqual;
  Expr result = assignment ? parse_assignment_expression() : parse_expression();
  if (!assignment && at(TokenKind::ColonEqual)) fail_target(result, TargetUse::NamedExpr);
  return result;
}

// Needs a name and `:=` as the next two tokens; the two advances skip them unchecked. The value is
// a plain expression, so a second walrus in it needs parentheses.
Expr Parser::parse_assignment_expression() {
  Range name_range = range();
  Expr target = ExprName{name_range, identifier(token_text()), ExprContext::Store};
  advance();
  advance();
  Expr value = parse_expression();
  uint32_t end = previous_end();
  return ExprNamedExpr{Range{name_range.start, end}, Box<Expr>(std::move(target)), Box<Expr>(std::move(value))};
}

Expr Parser::parse_yield_or_star_expressions() {
  if (at(TokenKind::Yield)) return parse_yield_expression();
  return parse_star_expressions();
}

// `yield from` takes a single expression, while `yield a, b` yields one tuple. With nothing that
// can start an expression behind it, as in `(yield)`, the value is null.
Expr Parser::parse_yield_expression() {
  uint32_t yield_start = start();
  advance();
  if (eat(TokenKind::From)) {
    Expr value = parse_expression();
    uint32_t end = previous_end();
    return ExprYieldFrom{Range{yield_start, end}, Box<Expr>(std::move(value))};
  }
  if (!at_expression_start()) return ExprYield{Range{yield_start, previous_end()}, nullptr};
  Expr value = parse_star_expressions();
  uint32_t end = previous_end();
  return ExprYield{Range{yield_start, end}, OptionalBox<Expr>(std::move(value))};
}

// ----- Conditional expressions, lambda, boolean operators -----

Expr Parser::parse_expression() {
  // The guard lasts for the whole call, so expressions nested through brackets, lambda bodies or
  // `else` branches use up the nesting limit instead of the stack.
  DepthGuard guard(*this);
  return parse_expression_unguarded();
}

// Picks the shortest route by looking at one or two tokens: a lone atom, a lambda, an expression
// that starts with a primary, or the full chain of rules. The routes differ in speed and not in
// the tree they give, so the order of the tests matters: a lone atom would also pass as a primary.
Expr Parser::parse_expression_unguarded() {
  bool atom = at_lone_atom();
  bool lambda = !atom && at(TokenKind::Lambda);
  bool primary = !atom && !lambda && at_primary_start();
  uint32_t body_start = start();
  Expr result = atom ? parse_atom() : lambda ? parse_lambda() : primary ? parse_disjunction_from_primary() : parse_disjunction();
  // A lone atom has no `if` behind it, by the tokens at_lone_atom accepts. A lambda's body has
  // already taken any conditional: `lambda: a if b else c` is a lambda whose body is the
  // conditional.
  if (!atom && !lambda && at(TokenKind::If)) result = finish_conditional_expression(std::move(result), body_start);
  return result;
}

// Whether the token here is an atom on its own: a name, a number, a plain string, `None`,
// `True`, `False` or `...`.
bool Parser::at_one_token_atom() const {
  switch (kind()) {
    case TokenKind::Name:
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
    case TokenKind::String:
    case TokenKind::None:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Ellipsis:
      return true;
    default:
      return false;
  }
}

// Whether a primary (an atom and its trailers) starts here: the expression's first operand
// then needs no prefix operator rule.
bool Parser::at_primary_start() const {
  switch (kind()) {
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
    case TokenKind::LeftParen:
    case TokenKind::LeftBracket:
    case TokenKind::LeftBrace:
      return true;
    default:
      return at_one_token_atom();
  }
}

// parse_disjunction for an expression that starts with a primary. The primary is parsed
// first and each rule from `**` up to `or` is then applied to it in turn, as the chain of
// rules would apply them on its way back up: most expressions are a primary that none of
// them extends, and they then skip the descent through every rule.
Expr Parser::parse_disjunction_from_primary() {
  uint32_t first_start = start();
  // The nesting bookkeeping of parse_bitwise, whose first operand this is.
  uint32_t saved_high = high_;
  // Starting from depth_ makes high_ - depth_ the height of this primary alone, whatever was
  // parsed before it.
  high_ = depth_;
  Expr result = parse_primary();
  // The power has to come before the next line reads high_, because an exponent can raise it. From
  // here the calls go from the tightest operators to the loosest; another order would group `a ==
  // b or c` wrongly.
  continue_power(result, first_start);
  continue_bitwise(result, first_start, high_ - depth_, saved_high, 1);
  continue_comparison(result, first_start);
  continue_conjunction(result, first_start);
  continue_disjunction(result, first_start);
  return result;
}

// Whether the expression here is a single name or literal that nothing extends: no
// trailer, operator or further string follows it. Most expressions are, and for them
// the whole chain of operator rules would only hand the atom up unchanged (and leave the
// nesting bookkeeping as it is), so the atom is parsed directly.
bool Parser::at_lone_atom() const {
  if (!at_one_token_atom()) return false;
  // A token that is not listed merely sends the expression down the full chain, so leaving one out
  // costs time, whereas listing one that can extend an atom would cut the expression short. A
  // string followed by another string is therefore not a lone atom.
  switch (peek_kind(1)) {
    case TokenKind::Comma:
    case TokenKind::RightParen:
    case TokenKind::RightBracket:
    case TokenKind::RightBrace:
    case TokenKind::Colon:
    case TokenKind::Newline:
    case TokenKind::Equal:
    case TokenKind::Semicolon:
    case TokenKind::For:
    case TokenKind::Else:
    case TokenKind::As:
      return true;
    default:
      return false;
  }
}

// `body` has been parsed and `if` is next.
Expr Parser::finish_conditional_expression(Expr body, uint32_t body_start) {
  // The condition is a disjunction, so a conditional inside it needs parentheses. The `else`
  // branch is a full expression, which makes the form group to the right: `a if b else c if d else
  // e` has `c if d else e` as its last part.
  advance();
  Expr test = parse_disjunction();
  if (!eat(TokenKind::Else)) {
    // When another expression or the end of the text stands where `else` should be, the error is
    // the general one at that token; otherwise it covers everything from the body on.
    if (at_expression_start() || at(TokenKind::EndOfFile)) fail_invalid_syntax();
    fail("expected 'else' after 'if' expression", Range{body_start, previous_end()});
  }
  Expr orelse = parse_expression();
  Range whole{body_start, previous_end()};
  return ExprIfExp{whole, Box<Expr>(std::move(test)), Box<Expr>(std::move(body)), Box<Expr>(std::move(orelse))};
}

Expr Parser::parse_lambda() {
  uint32_t lambda_start = start();
  advance();
  OptionalBox<Parameters> parameters;
  // `lambda: x` keeps the parameters null instead of storing an empty list. parse_parameters does
  // not set the range of what it returns, so it is filled in here, and it stops before the colon,
  // which is still to be consumed.
  if (!at(TokenKind::Colon)) {
    uint32_t params_start = start();
    Parameters params = parse_parameters(true, TokenKind::Colon);
    params.range = Range{params_start, previous_end()};
    parameters = OptionalBox<Parameters>(std::move(params));
  }
  expect(TokenKind::Colon, ":");
  Expr body = parse_expression();
  uint32_t end = previous_end();
  return ExprLambda{Range{lambda_start, end}, std::move(parameters), Box<Expr>(std::move(body))};
}

// Each rule below with a left operand comes in two parts: parse_X parses the first
// operand and hands it to continue_X, which extends it in place when X's operator follows.

Expr Parser::parse_disjunction() {
  uint32_t first_start = start();
  Expr result = parse_conjunction();
  continue_disjunction(result, first_start);
  return result;
}

// Makes one flat node for a run of the same operator: `a or b or c` is a single BoolOp with three
// values. Without an `or` here, `first` stays as it is.
void Parser::continue_disjunction(Expr& first, uint32_t first_start) {
  if (!at(TokenKind::Or)) return;
  NodeList<Expr> values;
  values.push_back(std::move(first));
  while (eat(TokenKind::Or)) parse_into(values, &Parser::parse_conjunction);
  first = ExprBoolOp{Range{first_start, previous_end()}, BoolOperator::Or, std::move(values)};
}

Expr Parser::parse_conjunction() {
  uint32_t first_start = start();
  Expr result = parse_inversion();
  continue_conjunction(result, first_start);
  return result;
}

// Works as continue_disjunction does, one level tighter: the values are inversions, so `a and not
// b` needs no parentheses, and in `a or b and c` the `and` becomes the second value of the `or`.
void Parser::continue_conjunction(Expr& first, uint32_t first_start) {
  if (!at(TokenKind::And)) return;
  NodeList<Expr> values;
  values.push_back(std::move(first));
  while (eat(TokenKind::And)) parse_into(values, &Parser::parse_inversion);
  first = ExprBoolOp{Range{first_start, previous_end()}, BoolOperator::And, std::move(values)};
}

// `not` binds looser than comparisons, so `not a == b` negates the comparison. Each further `not`
// recurses, and the guard counts it as a level.
Expr Parser::parse_inversion() {
  if (!at(TokenKind::Not)) return parse_comparison();
  uint32_t not_start = start();
  advance();
  DepthGuard guard(*this);
  Expr operand = parse_inversion();
  uint32_t end = previous_end();
  return ExprUnaryOp{Range{not_start, end}, UnaryOperator::Not, Box<Expr>(std::move(operand))};
}

// ----- Comparisons and binary operators -----

Expr Parser::parse_comparison() {
  uint32_t left_start = start();
  Expr result = parse_bitwise(1);
  continue_comparison(result, left_start);
  return result;
}

void Parser::continue_comparison(Expr& left, uint32_t left_start) {
  if (comparison_operator_here()) left = finish_comparison(std::move(left), left_start);
}

bool Parser::comparison_operator_here() const {
  switch (kind()) {
    case TokenKind::EqualEqual:
    case TokenKind::NotEqual:
    case TokenKind::Less:
    case TokenKind::LessEqual:
    case TokenKind::Greater:
    case TokenKind::GreaterEqual:
    case TokenKind::In:
    case TokenKind::Is:
      return true;
    // `not` continues a comparison only as the first half of `not in`.
    case TokenKind::Not:
      return peek_kind(1) == TokenKind::In;
    default:
      return false;
  }
}

// Gathers a whole chain into one node: `a < b <= c` has `a` as left, the operators Lt and LtE, and
// `b` and `c` as comparators. ops and comparators grow together, so entry i of one belongs to
// entry i of the other.
Expr Parser::finish_comparison(Expr left, uint32_t left_start) {
  NodeList<CmpOperator> ops;
  NodeList<Expr> comparators;
  for (;;) {
    CmpOperator op;
    switch (kind()) {
      case TokenKind::EqualEqual: op = CmpOperator::Eq; break;
      case TokenKind::NotEqual: op = CmpOperator::NotEq; break;
      case TokenKind::Less: op = CmpOperator::Lt; break;
      case TokenKind::LessEqual: op = CmpOperator::LtE; break;
      case TokenKind::Greater: op = CmpOperator::Gt; break;
      case TokenKind::GreaterEqual: op = CmpOperator::GtE; break;
      case TokenKind::In: op = CmpOperator::In; break;
      case TokenKind::Is:
        // For the two-word operators `is not` and `not in` the first word is consumed inside the
        // switch and the second by the shared advance below it.
        if (peek_kind(1) == TokenKind::Not) {
          advance();
          op = CmpOperator::IsNot;
        } else {
          op = CmpOperator::Is;
        }
        break;
      case TokenKind::Not:
        // Nothing has been consumed at this point, so the caller finds `not` still ahead. The jump
        // is needed since a break would leave only the switch.
        if (peek_kind(1) != TokenKind::In) goto done;
        advance();
        op = CmpOperator::NotIn;
        break;
      default:
        goto done;
    }
    advance();
    ops.push_back(op);
    comparators.emplace_back(Deferred{[&] { return parse_bitwise(1); }});
  }
done:
  if (ops.empty()) return left;
  Range whole{left_start, previous_end()};
  return ExprCompare{whole, Box<Expr>(std::move(left)), std::move(ops), std::move(comparators)};
}

// A left-associative chain builds its left spine in a loop, not by recursion, so the
// loop itself counts the spine's height against the nesting limit.
Expr Parser::parse_bitwise(int min_precedence) {
  // Parses one operand and then every operator of at least `min_precedence` that follows. high_ is
  // set aside and restarted at depth_, so that after parse_factor the difference is the height of
  // `left` alone; continue_bitwise merges the old value back in.
  uint32_t saved_high = high_;
  high_ = depth_;
  uint32_t left_start = start();
  Expr left = parse_factor();
  continue_bitwise(left, left_start, high_ - depth_, saved_high, min_precedence);
  return left;
}

// `height` is the height of `left` above depth_; `saved_high` is high_ as it was before
// `left` was parsed.
void Parser::continue_bitwise(Expr& left, uint32_t left_start, uint32_t height, uint32_t saved_high,
                              int min_precedence) {
  // Take `a - b * c - d` with a minimum of 1. The first `-` has precedence 5, so its right side is
  // parsed with a minimum of 6 and takes `b * c` but stops at the second `-`. The loop then makes
  // `a - (b * c)` the left side of the next subtraction. With plain names the height goes from 0
  // to 2 and then to 3.
  for (;;) {
    BinaryOperator op = binary_operator(kind());
    if (op.precedence < min_precedence) break;
    advance();
    // parse_bitwise ends by merging its operand's height with the high_ it found, so without this
    // reset the height of earlier operands would be counted as the right side's.
    high_ = depth_;
    Expr right = parse_bitwise(op.precedence + 1);
    height = std::max(height, high_ - depth_) + 1;
    // Tested before the node is built. The recursion depth does not grow along the chain, so
    // depth_ alone would not notice a long one.
    if (depth_ + height > kMaxNestingDepth) fail("too many nested expressions or statements", right.range());
    Range whole{left_start, previous_end()};
    left = ExprBinOp{whole, Box<Expr>(std::move(left)), op.op, Box<Expr>(std::move(right))};
  }
  // The caller sees the highest point of all it has parsed so far, not just of this chain.
  high_ = std::max(saved_high, depth_ + height);
}

// The operand is another factor, which reaches `**` through parse_power: `-a ** b` is the negation
// of `a ** b`, and `- -a` nests two nodes, each counted by the guard.
Expr Parser::parse_factor() {
  UnaryOperator op;
  switch (kind()) {
    case TokenKind::Plus: op = UnaryOperator::UAdd; break;
    case TokenKind::Minus: op = UnaryOperator::USub; break;
    case TokenKind::Tilde: op = UnaryOperator::Invert; break;
    default: return parse_power();
  }
  uint32_t op_start = start();
  advance();
  DepthGuard guard(*this);
  Expr operand = parse_factor();
  uint32_t end = previous_end();
  return ExprUnaryOp{Range{op_start, end}, op, Box<Expr>(std::move(operand))};
}

Expr Parser::parse_power() {
  uint32_t base_start = start();
  // `await` belongs to the base, so `await a ** b` raises the awaited value to the power `b`.
  Expr result = at(TokenKind::Await) ? parse_await() : parse_primary();
  continue_power(result, base_start);
  return result;
}

// The exponent is a factor, which permits `a ** -b` and takes any further `**` itself. So `a ** b
// ** c` becomes `a ** (b ** c)` with one step here and no loop.
void Parser::continue_power(Expr& base, uint32_t base_start) {
  if (!at(TokenKind::DoubleStar)) return;
  advance();
  DepthGuard guard(*this);
  Expr exponent = parse_factor();
  uint32_t end = previous_end();
  base = ExprBinOp{Range{base_start, end}, Box<Expr>(std::move(base)), Operator::Pow, Box<Expr>(std::move(exponent))};
}

Expr Parser::parse_await() {
  uint32_t await_start = start();
  advance();
  // A primary includes its trailers, so `await f(x).y` awaits the whole of `f(x).y`. It has no
  // prefix operators: `await -x` is a syntax error.
  Expr value = parse_primary();
  uint32_t end = previous_end();
  return ExprAwait{Range{await_start, end}, Box<Expr>(std::move(value))};
}

// ----- Primaries: atoms and their trailers -----

Expr Parser::parse_primary() {
  // high_ restarts at depth_ because parse_trailers reads the height of the atom from it on entry;
  // the earlier maximum comes back at the end.
  uint32_t saved_high = high_;
  high_ = depth_;
  uint32_t atom_start = start();
  // A name or literal with trailers (`self.x`, `f(...)`), the most common chain, goes
  // straight into a box; any other atom is boxed once a trailer follows it.
  Expr result = at_one_token_atom() && is_trailer_start(peek_kind(1))
                    ? parse_trailers(parse_boxed(&Parser::parse_atom), atom_start)
                    : parse_atom();
  // After the first branch this is false, since parse_trailers returns only when no trailer is
  // left. It serves brackets, f-strings and adjacent strings, whose end cannot be seen one token
  // ahead.
  if (is_trailer_start(kind())) result = parse_trailers(Box<Expr>(std::move(result)), atom_start);
  high_ = std::max(saved_high, high_);
  return result;
}

// These kinds have to match the cases of the switch in parse_trailers: one listed here without a
// case there would end in its syntax error.
bool Parser::is_trailer_start(TokenKind token_kind) {
  return token_kind == TokenKind::Dot || token_kind == TokenKind::LeftParen || token_kind == TokenKind::LeftBracket;
}

// Applies the trailers that follow (at least one) to `object` and returns the result.
// Each trailer's node is built in place: in the box that the next trailer takes as its
// object, or, for the last, as the result. high_ holds the object's height above depth_
// on entry, and the result's on return.
Expr Parser::parse_trailers(Box<Expr> object, uint32_t object_start) {
  // Trailers nest leftwards like binary operators, with `a.b(c)[d]` as three nodes around `a`, so
  // the loop keeps the height itself.
  uint32_t height = high_ - depth_;
  for (;;) {
    // Counts the trailer's level and says whether another trailer follows.
    auto another_follows = [&](Range whole) {
      ++height;
      if (depth_ + height > kMaxNestingDepth) fail("too many nested expressions or statements", whole);
      if (is_trailer_start(kind())) return true;
      // Written once, after the last trailer. Until then high_ is free for measuring arguments and
      // slices.
      high_ = depth_ + height;
      return false;
    };
    switch (kind()) {
      case TokenKind::Dot: {
        advance();
        // A keyword has a token kind of its own, so `a.if` is rejected here.
        if (!at(TokenKind::Name)) fail_invalid_syntax();
        std::string_view attr = token_text();
        advance();
        Range whole{object_start, previous_end()};
        // The lambda moves `object` into the new node, so it may run just once per trailer: for
        // the returned result, or for the new box, which is built before it replaces `object`.
        auto node = [&] { return ExprAttribute{whole, std::move(object), identifier(attr), ExprContext::Load}; };
        if (!another_follows(whole)) return Deferred{node};
        object = Box<Expr>(Deferred{node});
        break;
      }
      case TokenKind::LeftParen: {
        // The arguments are measured from depth_ on their own. They sit beside the called object
        // in the tree, not above it, so the larger of the two heights counts and not their sum.
        high_ = depth_;
        Arguments arguments = parse_call_arguments();
        height = std::max(height, high_ - depth_);
        Range whole{object_start, previous_end()};
        auto node = [&] { return ExprCall{whole, std::move(object), std::move(arguments)}; };
        if (!another_follows(whole)) return Deferred{node};
        object = Box<Expr>(Deferred{node});
        break;
      }
      case TokenKind::LeftBracket: {
        advance();
        high_ = depth_;
        // The contents of the brackets are one level deeper than the subscripted object. They are
        // parsed while the box is made, so high_ is up to date for the line after it. An empty
        // `a[]` fails in there, as no slice element can start with `]`.
        Box<Expr> slice(Deferred{[&] {
          DepthGuard guard(*this);
          return parse_slices();
        }});
        height = std::max(height, high_ - depth_);
        expect(TokenKind::RightBracket, "]");
        Range whole{object_start, previous_end()};
        auto node = [&] { return ExprSubscript{whole, std::move(object), std::move(slice), ExprContext::Load}; };
        if (!another_follows(whole)) return Deferred{node};
        object = Box<Expr>(Deferred{node});
        break;
      }
      default:
        // Callers come here only with a trailer ahead.
        fail_invalid_syntax();
    }
  }
}

// Range and text are read before each advance, because afterwards they would be those of the next
// token. The three bracket forms lead back into the expression rules, hence their guards.
Expr Parser::parse_atom() {
  Range r = range();
  switch (kind()) {
    case TokenKind::Name: {
      // Built in the returned node itself, its name never moved (see deferred.h).
      std::string_view name = token_text();
      advance();
      return Deferred{[&] { return ExprName{r, identifier(name), ExprContext::Load}; }};
    }
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex: {
      NumberKind number_kind = kind() == TokenKind::Int     ? NumberKind::Int
                               : kind() == TokenKind::Float ? NumberKind::Float
                                                            : NumberKind::Complex;
      // The literal keeps its spelling from the source; no value is computed here.
      std::string_view text = token_text();
      advance();
      return Deferred{[&] { return ExprNumberLiteral{r, std::string(text), number_kind}; }};
    }
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
      return parse_strings();
    case TokenKind::None:
      advance();
      return ExprNoneLiteral{r};
    case TokenKind::True:
      advance();
      return ExprBooleanLiteral{r, true};
    case TokenKind::False:
      advance();
      return ExprBooleanLiteral{r, false};
    case TokenKind::Ellipsis:
      advance();
      return ExprEllipsisLiteral{r};
    case TokenKind::LeftParen: {
      DepthGuard guard(*this);
      return parse_parenthesized_atom();
    }
    case TokenKind::LeftBracket: {
      DepthGuard guard(*this);
      return parse_list_atom();
    }
    case TokenKind::LeftBrace: {
      DepthGuard guard(*this);
      return parse_brace_atom();
    }
    case TokenKind::Star:
      fail_here("cannot use starred expression here");
    default:
      fail_invalid_syntax();
  }
}

// What follows the first element decides the result: a comprehension, a tuple if a comma is next,
// or else the element itself. The element comes back with its own range, without the parentheses,
// whereas a tuple or generator includes them.
Expr Parser::parse_parenthesized_atom() {
  uint32_t open = start();
  advance();
  if (eat(TokenKind::RightParen)) return ExprTuple{Range{open, previous_end()}, {}, ExprContext::Load, true};
  if (at(TokenKind::Yield)) {
    Expr value = parse_yield_expression();
    expect(TokenKind::RightParen, ")");
    return value;
  }
  Expr first = parse_star_named_expression();
  if (at_comprehension()) {
    if (first.is<ExprStarred>()) fail("iterable unpacking cannot be used in comprehension", first.range());
    NodeList<Comprehension> generators = parse_comprehension_clauses();
    expect(TokenKind::RightParen, ")");
    return ExprGeneratorExp{Range{open, previous_end()}, Box<Expr>(std::move(first)), std::move(generators), true};
  }
  if (at(TokenKind::Comma)) {
    NodeList<Expr> elts;
    elts.push_back(std::move(first));
    while (eat(TokenKind::Comma)) {
      // Permits a trailing comma, which is also what makes `(a,)` a tuple.
      if (at(TokenKind::RightParen)) break;
      parse_into(elts, &Parser::parse_star_named_expression);
    }
    expect(TokenKind::RightParen, ")");
    return ExprTuple{Range{open, previous_end()}, std::move(elts), ExprContext::Load, true};
  }
  // `(*a)` is an error, but `(*a,)` has been returned as a tuple by now.
  if (first.is<ExprStarred>()) fail("cannot use starred expression here", first.range());
  expect(TokenKind::RightParen, ")");
  return first;
}

Expr Parser::parse_list_atom() {
  uint32_t open = start();
  advance();
  NodeList<Expr> elts;
  if (!at(TokenKind::RightBracket)) {
    Expr first = parse_star_named_expression();
    // Checked after the first element only, so in `[a, b for b in c]` the `for` meets the expected
    // bracket and fails.
    if (at_comprehension()) {
      if (first.is<ExprStarred>()) fail("iterable unpacking cannot be used in comprehension", first.range());
      NodeList<Comprehension> generators = parse_comprehension_clauses();
      expect(TokenKind::RightBracket, "]");
      return ExprListComp{Range{open, previous_end()}, Box<Expr>(std::move(first)), std::move(generators)};
    }
    elts.push_back(std::move(first));
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::RightBracket)) break;
      parse_into(elts, &Parser::parse_star_named_expression);
    }
  }
  expect(TokenKind::RightBracket, "]");
  return ExprList{Range{open, previous_end()}, std::move(elts), ExprContext::Load};
}

Expr Parser::parse_brace_atom() {
  uint32_t open = start();
  advance();
  // Empty braces are a dict, so the sets built below have at least one element.
  if (eat(TokenKind::RightBrace)) return ExprDict{Range{open, previous_end()}, {}};

  // A null key marks `**` unpacking. The operand of `**` is a binary-operator expression, while
  // keys and values are full expressions.
  auto parse_dict_item = [&]() -> DictItem {
    if (eat(TokenKind::DoubleStar)) return DictItem{nullptr, Box<Expr>(Deferred{[&] { return parse_bitwise(1); }})};
    OptionalBox<Expr> key = parse_boxed(&Parser::parse_expression);
    expect(TokenKind::Colon, ":");
    return DictItem{std::move(key), parse_boxed(&Parser::parse_expression)};
  };
  // Takes the first item ready made, because by the time the braces are known to hold a dict, that
  // item has been parsed on one of two paths.
  auto finish_dict = [&](DictItem first) -> Expr {
    NodeList<DictItem> items;
    items.push_back(std::move(first));
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::RightBrace)) break;
      items.push_back(parse_dict_item());
    }
    expect(TokenKind::RightBrace, "}");
    return ExprDict{Range{open, previous_end()}, std::move(items)};
  };

  if (at(TokenKind::DoubleStar)) {
    uint32_t star = start();
    DictItem first = parse_dict_item();
    if (at_comprehension()) fail("dict unpacking cannot be used in dict comprehension", Range{star, first.value->range().end});
    return finish_dict(std::move(first));
  }
  // Whether this is a dict key or a set element shows only in the next token, so it is parsed as a
  // set element, the form that allows a star.
  Expr first = parse_star_named_expression();
  // A starred element cannot be a key. `{*a: b}` goes on to the set rules and fails there at the
  // colon.
  if (at(TokenKind::Colon) && !first.is<ExprStarred>()) {
    advance();
    Expr value = parse_expression();
    if (at_comprehension()) {
      NodeList<Comprehension> generators = parse_comprehension_clauses();
      expect(TokenKind::RightBrace, "}");
      return ExprDictComp{Range{open, previous_end()}, Box<Expr>(std::move(first)), Box<Expr>(std::move(value)),
                          std::move(generators)};
    }
    return finish_dict(DictItem{OptionalBox<Expr>(std::move(first)), Box<Expr>(std::move(value))});
  }
  if (at_comprehension()) {
    if (first.is<ExprStarred>()) fail("iterable unpacking cannot be used in comprehension", first.range());
    NodeList<Comprehension> generators = parse_comprehension_clauses();
    expect(TokenKind::RightBrace, "}");
    return ExprSetComp{Range{open, previous_end()}, Box<Expr>(std::move(first)), std::move(generators)};
  }
  NodeList<Expr> elts;
  elts.push_back(std::move(first));
  while (eat(TokenKind::Comma)) {
    if (at(TokenKind::RightBrace)) break;
    parse_into(elts, &Parser::parse_star_named_expression);
  }
  expect(TokenKind::RightBrace, "}");
  return ExprSet{Range{open, previous_end()}, std::move(elts)};
}

// Returns the clauses in source order: `for a in b for c in d` gives two, the outer loop first.
// Each clause keeps the filters that follow it.
NodeList<Comprehension> Parser::parse_comprehension_clauses() {
  NodeList<Comprehension> generators;
  while (at_comprehension()) {
    uint32_t clause_start = start();
    bool is_async = eat(TokenKind::Async);
    advance();  // for
    // Targets have a rule of their own, since an ordinary expression would take the `in` as a
    // comparison operator.
    Box<Expr> target = parse_boxed(&Parser::parse_star_targets);
    expect(TokenKind::In, "in");
    // A disjunction and not a full expression, because that would read the `if` of a filter as the
    // start of a conditional. The filters below are disjunctions too, so `if p if q` gives two of
    // them.
    Box<Expr> iter = parse_boxed(&Parser::parse_disjunction);
    NodeList<Expr> ifs;
    while (eat(TokenKind::If)) parse_into(ifs, &Parser::parse_disjunction);
    generators.push_back(Comprehension{Range{clause_start, previous_end()}, std::move(target), std::move(iter),
                                       std::move(ifs), is_async});
  }
  return generators;
}

// ----- Subscripts -----

Expr Parser::parse_slices() {
  uint32_t first_start = start();
  Expr result = parse_slice_element();
  // `a[b]` has `b` itself as its slice and `a[b,]` a tuple of one. A lone `a[*b]` becomes a tuple
  // of one as well, even without a comma.
  if (at(TokenKind::Comma) || result.is<ExprStarred>()) {
    NodeList<Expr> elts;
    elts.push_back(std::move(result));
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::RightBracket)) break;
      parse_into(elts, &Parser::parse_slice_element);
    }
    result = ExprTuple{Range{first_start, previous_end()}, std::move(elts), ExprContext::Load, false};
  }
  return result;
}

// A starred element cannot also be a slice: after `*a` a colon is left for the caller, which
// rejects it.
Expr Parser::parse_slice_element() {
  if (!at(TokenKind::Star)) return parse_slice();
  uint32_t star = start();
  advance();
  Expr value = parse_bitwise(1);
  uint32_t end = previous_end();
  return ExprStarred{Range{star, end}, Box<Expr>(std::move(value)), ExprContext::Load};
}

Expr Parser::parse_slice() {
  uint32_t slice_start = start();
  // A leading colon means that there is no lower bound, so the slice starts at once. Otherwise an
  // expression comes first, and a colon after it turns it into the lower bound.
  bool has_lower = !at(TokenKind::Colon);
  Expr result = has_lower ? parse_named_expression() : finish_slice(nullptr, slice_start);
  if (has_lower && at(TokenKind::Colon)) {
    // A walrus bound needs its parentheses (which its range leaves out).
    if (result.is<ExprNamedExpr>() && result.range().end == previous_end()) fail_invalid_syntax();
    result = finish_slice(OptionalBox<Expr>(std::move(result)), slice_start);
  }
  return result;
}

// The rest of a slice, from its first colon.
Expr Parser::finish_slice(OptionalBox<Expr> lower, uint32_t slice_start) {
  advance();  // :
  // A bound is missing when one of these three tokens stands in its place. `[::2]` has null lower
  // and upper bounds and a step, and `[1::]` has the same fields as `[1:]` with a range one
  // longer.
  auto bound_follows = [&] { return !at(TokenKind::Colon) && !at(TokenKind::Comma) && !at(TokenKind::RightBracket); };
  OptionalBox<Expr> upper;
  if (bound_follows()) upper = parse_boxed(&Parser::parse_expression);
  OptionalBox<Expr> step;
  if (eat(TokenKind::Colon)) {
    if (bound_follows()) step = parse_boxed(&Parser::parse_expression);
  }
  return ExprSlice{Range{slice_start, previous_end()}, std::move(lower), std::move(upper), std::move(step)};
}

// ----- Call arguments -----

Arguments Parser::parse_call_arguments() {
  // Positional and starred arguments go to `args`, named and `**` ones to `keywords`, each list in
  // source order. The two flags remember what has been passed, for the rules on order.
  uint32_t open = start();
  advance();
  Arguments arguments;
  bool seen_keyword = false;
  bool seen_keyword_unpacking = false;
  while (!at(TokenKind::RightParen)) {
    uint32_t arg_start = start();
    if (at(TokenKind::Star)) {
      advance();
      // A full expression, unlike the star elsewhere: `f(*a or b)` unpacks `a or b`.
      Box<Expr> value = parse_boxed(&Parser::parse_expression);
      Range whole{arg_start, previous_end()};
      // Only a preceding `**` forbids this: `f(k=1, *a)` is accepted and `f(**k, *a)` is not.
      if (seen_keyword_unpacking) fail("iterable argument unpacking follows keyword argument unpacking", whole);
      arguments.args.push_back(ExprStarred{whole, std::move(value), ExprContext::Load});
    } else if (at(TokenKind::DoubleStar)) {
      advance();
      Box<Expr> value = parse_boxed(&Parser::parse_expression);
      Range whole{arg_start, previous_end()};
      arguments.keywords.push_back(Keyword{whole, std::nullopt, std::move(value)});
      seen_keyword_unpacking = true;
    } else if (at(TokenKind::Name) && peek_kind(1) == TokenKind::Equal) {
      std::string name = identifier(token_text());
      advance();
      advance();
      Box<Expr> value = parse_boxed(&Parser::parse_expression);
      Range whole{arg_start, previous_end()};
      arguments.keywords.push_back(Keyword{whole, std::move(name), std::move(value)});
      seen_keyword = true;
    } else {
      // Parsed straight into its slot: most arguments stay there.
      Expr& value = parse_into(arguments.args, &Parser::parse_named_expression);
      if (at_comprehension()) {
        // The element leaves its slot and the slot is removed before `alone` is worked out, which
        // would otherwise count the element itself. `value` refers to the removed slot from here
        // on and must not be used.
        Expr element = std::move(value);
        arguments.args.pop_back();
        if (element.is<ExprStarred>()) fail("iterable unpacking cannot be used in comprehension", element.range());
        bool alone = arguments.args.empty() && arguments.keywords.empty();
        NodeList<Comprehension> generators = parse_comprehension_clauses();
        Range generator_range{element.range().start, previous_end()};
        // A generator without parentheses has to be the sole argument, with not even a comma
        // behind it: `f(x for x in y)` passes, while `f(a, x for x in y)` and `f(x for x in y,)`
        // fail.
        if (!alone || !at(TokenKind::RightParen)) fail("Generator expression must be parenthesized", generator_range);
        uint32_t close_end = range().end;
        // The generator shares the parentheses of the call, so its range includes them: in `f(x
        // for x in y)` it is 1..15. The closing one is still consumed after the loop.
        arguments.args.push_back(
            ExprGeneratorExp{Range{open, close_end}, Box<Expr>(std::move(element)), std::move(generators), false});
        break;
      }
      // A name before `=` was handled as a keyword argument above, so what stands here cannot be
      // one, as in `f(a.b=1)` or `f(True=1)`.
      if (at(TokenKind::Equal)) {
        if (value.is<ExprBooleanLiteral>() || value.is<ExprNoneLiteral>()) fail_target(value, TargetUse::Assign);
        fail("expression cannot contain assignment, perhaps you meant \"==\"?", Range{value.range().start, range().end});
      }
      if (seen_keyword_unpacking) fail("positional argument follows keyword argument unpacking", value.range());
      if (seen_keyword) fail("positional argument follows keyword argument", value.range());
    }
    // After a comma the loop condition looks for the closing parenthesis, which permits a trailing
    // comma.
    if (!eat(TokenKind::Comma)) break;
  }
  expect(TokenKind::RightParen, ")");
  arguments.range = Range{open, previous_end()};
  return arguments;
}

// ----- Parameters of functions and lambdas -----

Parameter Parser::parse_parameter(bool is_lambda, bool star_annotation) {
  Range name_range = range();
  if (!at(TokenKind::Name)) fail_invalid_syntax();
  std::string name = identifier(token_text());
  advance();
  OptionalBox<Expr> annotation;
  // In a lambda the colon ends the parameter list, so it must not be read as the start of an
  // annotation. `star_annotation` is set for the `*` parameter, which may be annotated as in
  // `*args: *Ts`.
  if (!is_lambda && eat(TokenKind::Colon)) {
    annotation = OptionalBox<Expr>(star_annotation ? parse_star_expression() : parse_expression());
  }
  return Parameter{Range{name_range.start, previous_end()}, std::move(name), std::move(annotation)};
}

// Sorts the parameters as it goes: `a, /, b, *, c` ends with `a` as positional-only, `b` in args
// and `c` as keyword-only. It stops in front of `closing` and leaves that token, and the range of
// the result, to the caller.
Parameters Parser::parse_parameters(bool is_lambda, TokenKind closing) {
  Parameters params;
  bool seen_slash = false;
  bool seen_star = false;
  bool seen_default = false;
  std::optional<Range> bare_star;
  while (!at(closing)) {
    // Tested after the loop has looked for `closing`, so `**k,` with a trailing comma passes and
    // `**k, a` does not.
    if (params.kwarg) fail_here("arguments cannot follow var-keyword argument");
    if (at(TokenKind::Slash)) {
      if (seen_slash) fail_here("/ may appear only once");
      if (seen_star) fail_here("/ must be ahead of *");
      if (params.args.empty()) fail_here("at least one argument must precede /");
      // Until a `/` turns up, plain parameters are collected in args; it shows that all of them
      // were positional-only. args is cleared to have a known state after the move. seen_default
      // stays set across the slash, so `a=1, /, b` is rejected.
      params.posonlyargs = std::move(params.args);
      params.args.clear();
      seen_slash = true;
      advance();
    } else if (at(TokenKind::Star)) {
      Range star = range();
      if (seen_star) fail_here("* argument may appear only once");
      seen_star = true;
      advance();
      // A `*` without a name only separates. Its range is kept because whether a named parameter
      // follows is not known until the end of the list.
      if (at(TokenKind::Comma) || at(closing)) {
        bare_star = star;
      } else {
        Parameter vararg = parse_parameter(is_lambda, true);
        if (at(TokenKind::Equal)) fail_here("var-positional argument cannot have default value");
        params.vararg = OptionalBox<Parameter>(std::move(vararg));
      }
    } else if (at(TokenKind::DoubleStar)) {
      advance();
      Parameter kwarg = parse_parameter(is_lambda, false);
      if (at(TokenKind::Equal)) fail_here("var-keyword argument cannot have default value");
      params.kwarg = OptionalBox<Parameter>(std::move(kwarg));
    } else {
      Parameter parameter = parse_parameter(is_lambda, false);
      OptionalBox<Expr> default_value;
      if (eat(TokenKind::Equal)) default_value = parse_boxed(&Parser::parse_expression);
      Range whole{parameter.range.start, previous_end()};
      // Behind a `*` the order of defaults is free, since those parameters are passed by name: `*,
      // a=1, b` is accepted and `a=1, b` is not.
      if (!seen_star) {
        if (default_value) {
          seen_default = true;
        } else if (seen_default) {
          fail("parameter without a default follows parameter with a default", parameter.range);
        }
      }
      ParameterWithDefault entry{whole, std::move(parameter), std::move(default_value)};
      (seen_star ? params.kwonlyargs : params.args).push_back(std::move(entry));
    }
    if (!eat(TokenKind::Comma)) break;
  }
  // Neither a `**` parameter nor a trailing comma satisfies a bare star: `*, **k` and `*,` both
  // fail, at the star.
  if (bare_star && params.kwonlyargs.empty()) fail("named arguments must follow bare *", *bare_star);
  if (!at(closing)) fail_invalid_syntax();
  return params;
}

}  // namespace vorn::ast
