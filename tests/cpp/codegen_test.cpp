/*
 * Checks that Python syntax trees turn back into source text with the right layout, quoting and
 * parentheses. Small builder functions make trees by hand, which either go straight to a Generator
 * or pass through generate_source along with a text and tokens that supply the style. The
 * table-driven tests start from source instead: they parse it, remove the statements marked
 * `drop()`, and regenerate the rest. Hand-built cases isolate one printing rule at a time, while
 * the tables check that parser, transformer, style detection and generator agree. Text from a
 * Generator alone has no final line break, whereas generate_source ends its last statement with
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ast/codegen/generator.h"
#include "common/ast/codegen/style_detector.h"
#include "common/ast/generate_source.h"
#include "common/ast/parser/parser.h"
#include "common/ast/transformer/transformer.h"

using namespace vorn::ast;

namespace {

// ----- Building trees by hand (ranges are left empty) -----

Expr name(std::string id) { return ExprName{{}, std::move(id), ExprContext::Load}; }
// The literal is carried as text, and `kind` tells the printer how to treat it: an Int followed by
// an attribute needs a space, a Float does not.
Expr number(std::string text, NumberKind kind = NumberKind::Int) { return ExprNumberLiteral{{}, std::move(text), kind}; }
Expr binop(Expr left, Operator op, Expr right) { return ExprBinOp{{}, std::move(left), op, std::move(right)}; }
Expr unary(UnaryOperator op, Expr operand) { return ExprUnaryOp{{}, op, std::move(operand)}; }
// The trailing flag is false for each tuple built here, yet the expected texts differ: `a, b` on
// its own but `a((b,))` as an argument. The brackets there must come from the position of the
// tuple.
Expr tuple(NodeList<Expr> elts) { return ExprTuple{{}, std::move(elts), ExprContext::Load, false}; }
Expr starred(Expr value) { return ExprStarred{{}, std::move(value), ExprContext::Load}; }
Expr call(Expr func, NodeList<Expr> args) { return ExprCall{{}, std::move(func), Arguments{{}, std::move(args), {}}}; }
Expr attribute(Expr value, std::string attr) { return ExprAttribute{{}, std::move(value), std::move(attr), ExprContext::Load}; }
Expr subscript(Expr value, Expr slice) { return ExprSubscript{{}, std::move(value), std::move(slice), ExprContext::Load}; }
Expr slice(OptionalBox<Expr> lower, OptionalBox<Expr> upper) { return ExprSlice{{}, std::move(lower), std::move(upper), nullptr}; }
Expr walrus(std::string target, Expr value) { return ExprNamedExpr{{}, name(std::move(target)), std::move(value)}; }
Expr yield(OptionalBox<Expr> value) { return ExprYield{{}, std::move(value)}; }
// Holds exactly one operator and one right-hand side. Nesting two calls therefore gives a
// comparison inside a comparison, not the chain `a < b < c`.
Expr compare(Expr left, CmpOperator op, Expr right) {
  return ExprCompare{{}, std::move(left), {op}, {std::move(right)}};
}
// Parameters follow the order of the source, `body if test else orelse`, while the node stores the
// test first. Keep the swap when editing either side.
Expr if_exp(Expr body, Expr test, Expr orelse) { return ExprIfExp{{}, std::move(test), std::move(body), std::move(orelse)}; }
Expr lambda(Expr body) { return ExprLambda{{}, nullptr, std::move(body)}; }

StringLiteral string_part(std::string value, StringFlags flags = {}) { return StringLiteral{{}, std::move(value), flags}; }
Expr string(std::string value, StringFlags flags = {}) {
  return ExprStringLiteral{{}, StringLiteralValue::single(string_part(std::move(value), flags))};
}
Expr bytes(std::string value, StringFlags flags = {}) {
  return ExprBytesLiteral{{}, BytesLiteralValue::single(BytesLiteral{{}, std::move(value), flags})};
}
// The value is the unescaped text: braces go in single and the printer has to double them.
InterpolatedStringElement literal_element(std::string value) { return {InterpolatedStringLiteralElement{{}, std::move(value)}}; }
// An empty `spec` leaves format_spec null, so the field prints without a colon. Elements of `spec`
// may themselves be fields, which is how `{y!r:>{w}}` is built.
InterpolatedStringElement field(Expr value, ConversionFlag conversion = ConversionFlag::None,
                                NodeList<InterpolatedStringElement> spec = {}) {
  InterpolationElement element{{}, std::move(value), std::nullopt, conversion, nullptr};
  if (!spec.empty()) element.format_spec = InterpolatedStringFormatSpec{{}, std::move(spec)};
  return {std::move(element)};
}
Expr fstring(NodeList<InterpolatedStringElement> elements, StringFlags flags = {}) {
  return ExprFString{{}, FStringValue::single(FStringValuePart{FStringPart{{}, std::move(elements), flags}})};
}
Expr tstring(NodeList<InterpolatedStringElement> elements) {
  return ExprTString{{}, TStringValue::single(TStringPart{{}, std::move(elements), {}})};
}

Stmt expr_stmt(Expr value) { return StmtExpr{{}, std::move(value)}; }
Stmt assign(Expr target, Expr value) { return StmtAssign{{}, {std::move(target)}, std::move(value)}; }
Stmt pass() { return StmtPass{}; }
// An empty `body` is allowed and stands for a function whose statements were all removed; the
// printer has to supply `pass`.
Stmt function(std::string def_name, NodeList<Stmt> body) {
  return StmtFunctionDef{{}, false, {}, std::move(def_name), nullptr, Parameters{}, nullptr, std::move(body)};
}
Stmt class_def(std::string class_name, NodeList<Stmt> body) {
  return StmtClassDef{{}, {}, std::move(class_name), nullptr, nullptr, std::move(body)};
}
Stmt if_stmt(Expr test, NodeList<Stmt> body) { return StmtIf{{}, std::move(test), std::move(body), {}}; }

// One Generator prints the whole list, so what it puts between two statements can depend on the
// one before. The returned text has no line break after the last statement.
std::string print_statements(const NodeList<Stmt>& statements, Style style = {}) {
  Generator generator(std::move(style));
  for (const Stmt& stmt : statements) generator.print_statement(stmt);
  return generator.take_text();
}

std::string print(const Expr& expr, Style style = {}) {
  Generator generator(std::move(style));
  generator.print_expression(expr);
  return generator.take_text();
}

// Offsets count bytes and the end is exclusive: 6 to 9 covers the bytes at 6, 7 and 8.
Token token(TokenKind kind, uint32_t start, uint32_t end) { return Token{kind, Range{start, end}}; }

// generate_source over a text, with the tokens the style is read from.
std::string regenerate(const NodeList<Stmt>& statements, std::string_view text, std::vector<Token> tokens = {}) {
  // Only the tokens are filled in; the module inside `parsed` stays default, because the
  // statements are passed separately. `text` therefore need not match the tree: a test can pass an
  // empty text to get the default style.
  ParsedModule parsed;
  parsed.tokens = std::move(tokens);
  return generate_source(statements, parsed, text);
}

}  // namespace

// ----- Style detection -----

TEST(CodegenStyle, LineEndingIsTheFirstLineBreak) {
  struct Case {
    std::string text;
    std::string line_ending;
  };
  // A `\r\n` pair counts as one break, so the first case must not stop at `\r`. The lone `\r` in
  // the third case is the last character, with nothing after it to look at. Texts without a break
  // fall back to `\n`.
  for (const Case& c : std::vector<Case>{{"x\r\ny\n", "\r\n"}, {"x\ry\n", "\r"}, {"x\r", "\r"},
                                         {"x\ny\r\n", "\n"}, {"x", "\n"}, {"", "\n"}}) {
    EXPECT_EQ(detect_style({}, c.text).line_ending, c.line_ending) << c.text;
  }
}

TEST(CodegenStyle, IndentationFromIndentTokenAfterFormFeed) {
  // Byte 5 is the line break, byte 6 the form feed, and bytes 7 and 8 the tabs. The token spans
  // all of 6 to 9, so the form feed has to be cut off before the rest becomes the indentation
  // unit.
  std::string text = "if x:\n\x0c\t\ty\n";
  EXPECT_EQ(detect_style({token(TokenKind::Indent, 6, 9)}, text).indentation, "\t\t");
}

TEST(CodegenStyle, IndentationFromContinuationLineThenDefault) {
  // The first bracketed line break is followed by an empty line; the second one's
  // line starts with two spaces and a no-break space.
  std::string text = "x = (\n\n  \xC2\xA0 1)\n";
  // The breaks sit at bytes 5 and 6, and the digit at byte 12. The white space taken is thus bytes
  // 7 to 11: two spaces, the two-byte no-break space and one more space.
  std::vector<Token> tokens = {token(TokenKind::NonLogicalNewline, 5, 6), token(TokenKind::NonLogicalNewline, 6, 7)};
  EXPECT_EQ(detect_style(tokens, text).indentation, "  \xC2\xA0 ");
  // The same text without tokens gives the default, so the continuation line is found through the
  // tokens and not by searching the text.
  EXPECT_EQ(detect_style({}, text).indentation, "    ");
}

TEST(CodegenStyle, QuoteOfFirstSingleLineStringOrFString) {
  struct Case {
    std::string text;  // each token spans a whole line
    std::vector<TokenKind> kinds;
    Quote quote;
  };
  // A triple-quoted plain string or bytes literal does not decide, but a triple-quoted f-string
  // start does. T-string starts are passed over too, so `t'` followed by `"a"` gives double
  // quotes. Prefixes in either case, such as `Rb`, must be skipped to reach the quote. When
  // nothing decides, the result is double.
  std::vector<Case> cases = {
      {"'a'\n", {TokenKind::String}, Quote::Single},
      {"'''doc'''\n", {TokenKind::String}, Quote::Double},
      {"'''doc'''\n'a'\n", {TokenKind::String, TokenKind::String}, Quote::Single},
      {"rb'''x'''\nb\"y\"\n", {TokenKind::String, TokenKind::String}, Quote::Double},
      {"f'''\n", {TokenKind::FStringStart}, Quote::Single},
      {"t'\n\"a\"\n", {TokenKind::TStringStart, TokenKind::String}, Quote::Double},
      {"Rb'x'\n", {TokenKind::String}, Quote::Single},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    uint32_t start = 0;
    for (TokenKind kind : c.kinds) {
      // Each line of a case text must end in `\n`, or the search finds nothing and the token's end
      // is meaningless. For `'''doc'''` followed by `'a'` the tokens are 0 to 9 and 10 to 13, with
      // the break at 9 left out.
      auto end = static_cast<uint32_t>(c.text.find('\n', start));
      tokens.push_back(token(kind, start, end));
      start = end + 1;
    }
    EXPECT_EQ(detect_style(tokens, c.text).quote, c.quote) << c.text;
  }
}

// ----- generate_source -----

TEST(CodegenSource, EmptyStatementsGiveEmptyText) { EXPECT_EQ(regenerate({}, "# only a comment\n"), ""); }

TEST(CodegenSource, LineEndingsFollowTheText) {
  NodeList<Stmt> body;
  body.push_back(assign(name("x"), number("1")));
  body.push_back(if_stmt(name("x"), {pass()}));
  EXPECT_EQ(regenerate(body, "x = 1\r\nif x:\r\n    pass\r\n"), "x = 1\r\nif x:\r\n    pass\r\n");
  EXPECT_EQ(regenerate(body, "x = 1\rif x:\r    pass\r"), "x = 1\rif x:\r    pass\r");
  // This text does not match the tree; it only shows that without a line break `\n` is used,
  // including after the last statement.
  EXPECT_EQ(regenerate(body, "x = 1; y = 2"), "x = 1\nif x:\n    pass\n");
}

TEST(CodegenSource, TabIndentationAtEveryLevel) {
  NodeList<Stmt> body;
  body.push_back(if_stmt(name("a"), {if_stmt(name("b"), {pass()})}));
  std::string text = "if a:\n\tif b:\n\t\tpass\n";
  // The first Indent token holds one tab and the second holds two. The first sets the unit, which
  // is then repeated for each level; taking the second would double the indentation.
  EXPECT_EQ(regenerate(body, text, {token(TokenKind::Indent, 6, 7), token(TokenKind::Indent, 13, 15)}), text);
}

TEST(CodegenSource, PreferredQuoteFromTheText) {
  NodeList<Stmt> body;
  body.push_back(assign(name("x"), string("a")));
  EXPECT_EQ(regenerate(body, "x = 'a'\n", {token(TokenKind::String, 4, 7)}), "x = 'a'\n");
  // The only token is triple-quoted and so passed over, which leaves the double-quote default. The
  // string node itself has no triple flag, so it prints with single marks on each side.
  EXPECT_EQ(regenerate(body, "x = '''a'''\n", {token(TokenKind::String, 4, 11)}), "x = \"a\"\n");
}

TEST(CodegenSource, DefinitionsStandApart) {
  NodeList<Stmt> body;
  body.push_back(StmtImport{{}, {Alias{{}, "os", std::nullopt}}});
  body.push_back(class_def("A", {assign(name("x"), number("1")), function("f", {pass()}), function("g", {})}));
  body.push_back(function("h", {}));
  // Two blank lines go around definitions at module level and one around those in a class body.
  // The end of `g` is also the end of `A`, yet only two blank lines follow, so the separators do
  // not add up. A definition at the very end still gets its two blank lines.
  EXPECT_EQ(regenerate(body, ""),
            "import os\n\n\nclass A:\n    x = 1\n\n    def f():\n        pass\n\n    def g():\n        pass\n\n\n"
            "def h():\n    pass\n\n\n");
}

TEST(CodegenSource, FirstStatementHasNoSeparator) {
  NodeList<Stmt> body;
  body.push_back(function("f", {pass()}));
  body.push_back(expr_stmt(call(name("f"), {})));
  // A definition in first place gets no blank lines before it. The text ends in a single break
  // because its last statement is not a definition.
  EXPECT_EQ(regenerate(body, ""), "def f():\n    pass\n\n\nf()\n");
}

TEST(CodegenSource, EmptiedBlocksGetPass) {
  NodeList<Stmt> body;
  body.push_back(class_def("A", {}));
  body.push_back(if_stmt(name("x"), {}));
  EXPECT_EQ(regenerate(body, ""), "class A:\n    pass\n\n\nif x:\n    pass\n");
}

// ----- Regeneration of parsed text: the style table -----

namespace {

// Removes every statement `drop()`, at any depth, so that a case can empty a body.
struct DropMarkedStatements : Transformer<DropMarkedStatements> {
  // Returning nullopt takes the statement out of its list. Anything else goes through walk_stmt,
  // which carries the visit into nested bodies; without that call, a `drop()` inside a function or
  // an `if` would stay.
  std::optional<Stmt> visit_stmt(Stmt stmt) {
    // Matches only an expression statement that calls the plain name `drop`; arguments are not
    // looked at. `x = drop()` and `a.drop()` are kept. The pointers taken here look into `stmt`,
    // so they must not be used after it is moved into walk_stmt below.
    if (const auto* statement = stmt.as<StmtExpr>()) {
      if (const auto* call = statement->value->as<ExprCall>()) {
        if (const auto* callee = call->func->as<ExprName>(); callee && callee->id == "drop") return std::nullopt;
      }
    }
    return walk_stmt(*this, std::move(stmt));
  }
};

// Parses `text`, drops the marked statements, and regenerates what is left.
std::string regenerate_text(std::string_view text) {
  auto parsed = parse_module(text);
  if (!parsed) {
    // ADD_FAILURE records the error without ending the test, so the remaining cases of a table
    // still run. The empty result then normally fails the caller's comparison as well.
    ADD_FAILURE() << "does not parse: " << text << "\n" << parsed.error().debug_rendering();
    return {};
  }
  ParsedModule module = std::move(parsed).value();
  DropMarkedStatements dropper;
  // The filtered statements are a separate list, while the tokens in `module` still describe the
  // full text. Style is therefore read from the input as it was before the removal.
  NodeList<Stmt> statements = walk_body(dropper, module.module.body);
  // `text` has to be the one that was parsed, since token and node ranges are offsets into it.
  return generate_source(statements, module, text);
}

// The views point at string literals, so they stay valid for the whole run. `name` serves only to
// identify a case when it fails.
struct StyleCase {
  std::string_view name;
  std::string_view text;
  std::string_view expected;
};

// The emptied clauses do not all end alike. A body that the syntax requires gets `pass`, and so
// does the `else` of an `if`. The `else` of a `for` and a `finally` that follows a handler
// disappear, since the statement is complete without them. A `finally` without handlers stays with
// `pass`, because a `try` needs at least one of the two.
const StyleCase kStyleCases[] = {
    // Line endings: the first line break decides, also for the separators after a definition.
    {"crlf", "x = 1\r\nif x:\r\n    y = [\r\n  1]\n", "x = 1\r\nif x:\r\n    y = [1]\r\n"},
    {"lone cr", "x = 1\rif x:\r  y = 2\r", "x = 1\rif x:\r  y = 2\r"},
    {"cr at the very end", "x = 1\r", "x = 1\r"},
    {"no line break", "x = 1; y = 2", "x = 1\ny = 2\n"},
    {"final def, lf", "def f():\n    pass\n", "def f():\n    pass\n\n\n"},
    {"final def, crlf", "x = 1\r\ndef f():\r\n    pass\r\n", "x = 1\r\n\r\n\r\ndef f():\r\n    pass\r\n\r\n\r\n"},
    {"final class, cr", "@d\rclass A:\r    pass", "@d\rclass A:\r    pass\r\r\r"},
    {"final nested def", "class A:\n    x = 1\n    def f(self): pass\n",
     "class A:\n    x = 1\n\n    def f(self):\n        pass\n\n\n"},
    {"empty input", "", ""},
    {"comments only", "# nothing\n\n# here\n", ""},
    // Indentation: the first indented block, after a form feed; else the first
    // continuation line; else four spaces.
    {"tabs at every level", "if a:\n\tif b:\n\t\tc = 1\n", "if a:\n\tif b:\n\t\tc = 1\n"},
    {"two spaces", "class A:\n  def f(self):\n      pass\n", "class A:\n\n  def f(self):\n    pass\n\n\n"},
    {"form feed before the indent", "if a:\n\x0c\t b\n", "if a:\n\t b\n"},
    {"continuation line", "x = (\n\t1)\nif x: pass\n", "x = 1\nif x:\n\tpass\n"},
    {"four spaces by default", "if x: y = 1\n", "if x:\n    y = 1\n"},
    {"form feed alone on a blank line", "x = 1\n\x0c\nif x: pass\n", "x = 1\nif x:\n    pass\n"},
    // Quotes: the first single-line string or f-string decides.
    {"single quotes kept", "x = 'a'\ny = \"b\"\n", "x = 'a'\ny = 'b'\n"},
    {"double quotes kept", "x = \"a\"\ny = 'b'\n", "x = \"a\"\ny = \"b\"\n"},
    {"value holds the preferred quote", "x = 'a'\ny = \"it's\"\nz = 'say \"hi\"'\n",
     "x = 'a'\ny = \"it's\"\nz = 'say \"hi\"'\n"},
    {"value holds both quotes", "x = 'a'\ny = \"it's \\\"q\\\"\"\n", "x = 'a'\ny = 'it\\'s \"q\"'\n"},
    {"triple-quoted strings pass over", "'''doc'''\nx = 'a'\n", "'''doc'''\nx = 'a'\n"},
    {"only triple-quoted strings", "'''doc'''\nx = b'''a'''\n", "\"\"\"doc\"\"\"\nx = b\"\"\"a\"\"\"\n"},
    {"f-string start decides", "x = f'''{a}'''\ny = \"b\"\n", "x = f'''{a}'''\ny = 'b'\n"},
    {"t-string passes over", "x = t'{a}'\ny = 'b'\nz = \"c\"\n", "x = t'{a}'\ny = 'b'\nz = 'c'\n"},
    {"bytes decide", "x = rb'\\d'\n", "x = rb'\\d'\n"},
    // Syntax newer than CPython 3.13: t-strings keep each field's text as written.
    {"t-string nesting", "T'{t\"{y}\"!s}'\n", "t'{t\"{y}\"!s}'\n"},
    {"t-string format spec and conversion", "t'a{x!r:>{w}}b'\n", "t\"a{x!r:>{w}}b\"\n"},
    {"t-string debug", "t'{ x = }{y=!s:>10}'\n", "t\"{ x = }{y=!s:>10}\"\n"},
    {"t-string expression text", "t'{a+b:{c}}' rt'\\{d}'\n", "t\"{a+b:{c}}\" t\"\\\\{d}\"\n"},
    {"except without parentheses", "try:\n    pass\nexcept A, B:\n    pass\n",
     "try:\n    pass\nexcept (A, B):\n    pass\n"},
    {"except* without parentheses", "try:\n    pass\nexcept* A, B:\n    pass\n",
     "try:\n    pass\nexcept* (A, B):\n    pass\n"},
    // Bodies left empty by removal get `pass`.
    {"emptied function and class", "def f():\n    drop()\nclass A:\n    drop()\n    drop()\n",
     "def f():\n    pass\n\n\nclass A:\n    pass\n\n\n"},
    {"emptied nested blocks",
     "class A:\n    def f(self):\n        if x:\n            drop()\n        else:\n            drop()\n",
     "class A:\n\n    def f(self):\n        if x:\n            pass\n        else:\n            pass\n\n\n"},
    {"emptied clauses",
     "try:\n    drop()\nexcept E:\n    drop()\nfinally:\n    drop()\nfor x in y:\n    drop()\nelse:\n    drop()\n",
     "try:\n    pass\nexcept E:\n    pass\nfor x in y:\n    pass\n"},
    {"emptied finally without handlers", "try:\n    x = 1\nfinally:\n    drop()\n",
     "try:\n    x = 1\nfinally:\n    pass\n"},
    {"everything dropped", "drop()\ndrop()\n", ""},
};

}  // namespace

TEST(CodegenRegeneration, StyleTable) {
  for (const StyleCase& c : kStyleCases) EXPECT_EQ(regenerate_text(c.text), c.expected) << c.name;
}

namespace {

// Forms that every Python from 3.8 on reads, from input that used them or newer ones. In
// the fields of f-strings and t-strings: no quote that closes an enclosing string, no
// backslash where the input had none. A module's first single-line string sets the
// preferred quote.
const StyleCase kOldestFormCases[] = {
    {"field string keeps its quote", "f\"{d['k']}\"\n", "f\"{d['k']}\"\n"},
    {"field string of the preferred quote", "s = \"\"\nf'{d[\"k\"]}'\n", "s = \"\"\nf\"{d['k']}\"\n"},
    {"field string takes the preferred quote where it can", "s = \"\"\nf'''{'a'}'''\n",
     "s = \"\"\nf\"\"\"{\"a\"}\"\"\"\n"},
    {"quote reused in a field", "f\"{d[\"k\"]}\"\n", "f\"{d['k']}\"\n"},
    {"literal text holds the other quote", "f\"it's {d['k']}\" f'say \"{d[\"k\"]}\"'\n",
     "f\"it's {d['k']}\" f'say \"{d[\"k\"]}\"'\n"},
    {"marks inside field strings", "f\"{'#'}{'a:b'}{'{'}{'!r'}\"\n", "f\"{'#'}{'a:b'}{'{'}{'!r'}\"\n"},
    {"characters written as they are", "f\"{'\t\xC2\xA0\x0c'}\"\n", "f\"{'\t\xC2\xA0\x0c'}\"\n"},
    {"nested f-strings, four levels", "f'''{f\"\"\"{f'{f\"{x}\"}'}\"\"\"}'''\n",
     "f'''{f\"\"\"{f'{f\"{x}\"}'}\"\"\"}'''\n"},
    {"nested f-string reusing the quote", "f\"{f\"{x!r}\"}\"\n", "f\"{f'{x!r}'}\"\n"},
    {"nested f-string with a quote in its text", "f'''{f\"it's {x}\"}'''\n", "f'''{f\"it's {x}\"}'''\n"},
    {"format spec with nested fields", "f\"{x:>{w}.{p}f}{x:{'>' if a else '<'}{w}}{x:{f'{w}'}}\"\n",
     "f\"{x:>{w}.{p}f}{x:{'>' if a else '<'}{w}}{x:{f'{w}'}}\"\n"},
    {"debug text decides the quote", "s = \"\"\nf'{d[\"k\"]=!r:>10}' f\"{d[\"k\"] = }\"\n",
     "s = \"\"\nf'{d[\"k\"]=!r:>10}' f'{d[\"k\"] = }'\n"},
    {"conversions", "f\"{x!r}{x!s:>3}{x!a:{w}}\"\n", "f\"{x!r}{x!s:>3}{x!a:{w}}\"\n"},
    {"t-string text decides the quote", "t\"{d['k']}\" t\"{d[\"k\"]}\"\n", "t\"{d['k']}\" t'{d[\"k\"]}'\n"},
    {"raw and byte prefixes", "rf\"\\d{x}\" f\"{rb'd' + b'q'}{r'a'}{u'u'}\"\n",
     "rf\"\\d{x}\" f\"{rb'd' + b'q'}{r'a'}{u'u'}\"\n"},
    {"triple-quoted with line breaks", "f'''a\n{\"\"\"b\nc\"\"\"}\n{d['k']}'''\n",
     "f'''a\n{\"\"\"b\nc\"\"\"}\n{d['k']}'''\n"},
    {"lone quote inside a triple quote", "f\"\"\"{'\"'}\"\"\"\n", "f\"\"\"{'\"'}\"\"\"\n"},
    {"triple quote reused in a field", "f\"\"\"{'\"\"\"'}\"\"\"\n", "f'''{'\"\"\"'}'''\n"},
    // An escape in a field reads from 3.12 on only: kept, in a quote that is not reused.
    {"escape kept", "f\"{\"\\n\".join(a)}\"\n", "f\"{'\\n'.join(a)}\"\n"},
    {"line break in a single-quoted string's field", "f\"{'''a\nb'''}\"\n", "f\"{'''a\nb'''}\"\n"},
    // Other forms: the oldest that means the same.
    {"starred tuples in parentheses", "def f():\n    return *a, b\nfor x in *a, b:\n    c += *a, b\n",
     "def f():\n    return (*a, b)\n\n\nfor x in (*a, b):\n    c += (*a, b)\n"},
    {"starred targets stay bare", "for *a, b in c:\n    *d, e = a\n", "for *a, b in c:\n    *d, e = a\n"},
    {"starred subscripts", "a[*b]\na[*b, c]\na[1:2, *b]\n", "a[(*b,)]\na[(*b, c)]\na[1:2, *b]\n"},
    {"walrus in sets, subscripts and bare generators",
     "{x := 1}\n{y := v for v in a}\na[x := 1]\na[x := 1, 2]\na[(w := 0):1]\nf(y := v for v in a)\n",
     "{(x := 1)}\n{(y := v) for v in a}\na[(x := 1)]\na[(x := 1), 2]\na[(w := 0):1]\nf((y := v) for v in a)\n"},
    {"walrus stays bare where 3.8 reads it", "if x := 1:\n    [y := 2, (z := 3)]\n    f(w := 4)\n",
     "if x := 1:\n    [y := 2, z := 3]\n    f(w := 4)\n"},
    {"parenthesised context managers", "with (a as b, c as d):\n    pass\n", "with a as b, c as d:\n    pass\n"},
};

}  // namespace

TEST(CodegenRegeneration, OldestFormsTable) {
  for (const StyleCase& c : kOldestFormCases) {
    // The second pass reads its style from the first output, which may prefer another quote than
    // the input did. For example `f"""{'"""'}"""` becomes `f'''{'"""'}'''`, so the preference
    // turns from double to single, and the text must still come out unchanged.
    std::string once = regenerate_text(c.text);
    EXPECT_EQ(once, c.expected) << c.name;
    // Where a case starts with `s = ""`, that string fixes double quotes as the preference in both
    // passes. Without it the f-string under test would be the first string and decide for itself.
    EXPECT_EQ(regenerate_text(once), once) << c.name << ": printed once more";
  }
}

// ----- Expressions -----

TEST(CodegenExpressions, ParenthesesExactlyWherePrecedenceNeedsThem) {
  auto a = [] { return name("a"); };
  auto b = [] { return name("b"); };
  auto c = [] { return name("c"); };
  struct Case {
    Expr expr;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({binop(binop(a(), Operator::Add, b()), Operator::Mult, c()), "(a + b) * c"});
  // Subtraction groups to the left, so the left operand needs no parentheses but an
  // equal-precedence right operand does: `a - (b - c)` differs from `a - b - c`.
  cases.push_back({binop(binop(a(), Operator::Sub, b()), Operator::Sub, c()), "a - b - c"});
  cases.push_back({binop(a(), Operator::Sub, binop(b(), Operator::Sub, c())), "a - (b - c)"});
  // `**` groups to the right, the reverse of subtraction, so here it is the left operand that
  // needs parentheses.
  cases.push_back({binop(a(), Operator::Pow, binop(b(), Operator::Pow, c())), "a ** b ** c"});
  cases.push_back({binop(binop(a(), Operator::Pow, b()), Operator::Pow, c()), "(a ** b) ** c"});
  // A unary minus binds looser than a `**` on its right but may stand bare as the exponent. `-a **
  // b` means `-(a ** b)`, so the negated base must be bracketed.
  cases.push_back({binop(unary(UnaryOperator::USub, a()), Operator::Pow, b()), "(-a) ** b"});
  cases.push_back({unary(UnaryOperator::USub, binop(a(), Operator::Pow, b())), "-a ** b"});
  cases.push_back({binop(a(), Operator::Pow, unary(UnaryOperator::USub, b())), "a ** -b"});
  cases.push_back({unary(UnaryOperator::Not, compare(a(), CmpOperator::Eq, b())), "not a == b"});
  // Without parentheses this would read as a chain, meaning `a < b and b < c`.
  cases.push_back({compare(compare(a(), CmpOperator::Lt, b()), CmpOperator::Lt, c()), "(a < b) < c"});
  cases.push_back({compare(unary(UnaryOperator::Not, a()), CmpOperator::Eq, b()), "(not a) == b"});
  cases.push_back({ExprBoolOp{{}, BoolOperator::And, {ExprBoolOp{{}, BoolOperator::Or, {a(), b()}}, c()}},
                   "(a or b) and c"});
  cases.push_back({if_exp(a(), b(), if_exp(c(), a(), b())), "a if b else c if a else b"});
  cases.push_back({if_exp(lambda(a()), b(), c()), "(lambda: a) if b else c"});
  // `1.real` would be read as the float `1.` followed by a name, so a space separates the integer
  // from the dot. `1.5` already has its point and needs none.
  cases.push_back({attribute(number("1"), "real"), "1 .real"});
  cases.push_back({attribute(number("1.5", NumberKind::Float), "real"), "1.5.real"});
  cases.push_back({attribute(unary(UnaryOperator::USub, number("1")), "real"), "(-1).real"});
  cases.push_back({ExprAwait{{}, attribute(a(), "b")}, "await a.b"});
  cases.push_back({attribute(ExprAwait{{}, a()}, "b"), "(await a).b"});
  cases.push_back({ExprAwait{{}, yield(nullptr)}, "await (yield)"});
  cases.push_back({call(a(), {walrus("x", number("1")), starred(ExprBoolOp{{}, BoolOperator::Or, {b(), c()}})}),
                   "a(x := 1, *b or c)"});
  cases.push_back({walrus("x", number("1")), "(x := 1)"});
  cases.push_back({tuple({a(), b()}), "a, b"});
  // Without its own parentheses the tuple would be read as the plain argument `b` with a trailing
  // comma.
  cases.push_back({call(a(), {tuple({b()})}), "a((b,))"});
  // A slice cannot stand inside parentheses, so a tuple that contains one stays bare even with a
  // starred element. The next case has no slice and takes the older bracketed form.
  cases.push_back({subscript(a(), tuple({slice(number("1"), nullptr), starred(b())})), "a[1:, *b]"});
  cases.push_back({subscript(a(), tuple({starred(b())})), "a[(*b,)]"});
  // The trailing comma is what keeps this a one-element tuple; `a[b]` would be a different index.
  cases.push_back({subscript(a(), tuple({b()})), "a[b,]"});
  cases.push_back({subscript(a(), tuple({})), "a[()]"});
  cases.push_back({subscript(a(), walrus("x", b())), "a[(x := b)]"});
  cases.push_back({yield(tuple({a(), b()})), "yield a, b"});
  // `{}` is an empty dict, so an empty set is written by unpacking an empty tuple.
  cases.push_back({ExprSet{{}, {}}, "{*()}"});
  // A generator that is the sole argument shares the parentheses of the call.
  cases.push_back({call(a(), {ExprGeneratorExp{{}, b(), {Comprehension{{}, name("b"), c(), {}, false}}, false}}),
                   "a(b for b in c)"});
  // The target tuple may stay bare, but a conditional as the iterable must be bracketed, since its
  // `if` would be taken for the filter of the comprehension.
  cases.push_back({ExprListComp{{}, a(), {Comprehension{{}, tuple({a(), b()}), if_exp(a(), b(), c()),
                                                        {lambda(a())}, true}}},
                   "[a async for a, b in (a if b else c) if (lambda: a)]"});
  for (const Case& c : cases) EXPECT_EQ(print(c.expr), c.text);
}

TEST(CodegenExpressions, LongOperatorAndAttributeChainsPrintFlat) {
  Expr sum = name("a");
  Expr chain = name("a");
  // Both trees grow on their left side, 20000 operators deep in one case and 20000 call and
  // attribute pairs in the other. A printer that used a stack frame for each level could run out
  // of stack.
  for (int i = 0; i < 20000; ++i) {
    sum = binop(std::move(sum), Operator::Add, name("b"));
    chain = attribute(call(std::move(chain), {}), "c");
  }
  std::string text = print(sum);
  // The first `a` is one character and each ` + b` adds four, giving 80001.
  EXPECT_EQ(text.size(), 1 + 20000 * 4u);
  EXPECT_EQ(text.substr(0, 9), "a + b + b");
  EXPECT_EQ(print(chain).substr(0, 9), "a().c().c");
}

TEST(CodegenExpressions, StatementContexts) {
  NodeList<Stmt> body;
  // A walrus is not allowed bare as a statement, though it is as the test of the `if` further
  // down. Likewise `yield` stays bare on the right of an assignment but is bracketed after
  // `return`.
  body.push_back(expr_stmt(walrus("x", number("1"))));
  body.push_back(StmtAssign{{}, {tuple({name("a"), name("b")})}, yield(name("c"))});
  body.push_back(StmtReturn{{}, yield(nullptr)});
  body.push_back(StmtDelete{{}, {tuple({name("a"), name("b")}), name("c")}});
  body.push_back(if_stmt(walrus("y", name("a")), {StmtReturn{{}, tuple({starred(name("a")), name("b")})}}));
  // The false flag makes the target print as `(x)`. The parentheses carry meaning: Python does not
  // record the annotation for a bracketed name.
  body.push_back(StmtAnnAssign{{}, name("x"), name("int"), nullptr, false});
  NodeList<WithItem> items;
  // This is one context manager that happens to be a tuple. With single parentheses, `with (a,
  // b):` would be read as two managers, hence the doubled pair.
  items.push_back(WithItem{{}, tuple({name("a"), name("b")}), nullptr});
  body.push_back(StmtWith{{}, false, std::move(items), {pass()}});
  EXPECT_EQ(print_statements(body),
            "(x := 1)\na, b = yield c\nreturn (yield)\ndel (a, b), c\nif y := a:\n    return (*a, b)\n(x): int\n"
            "with ((a, b)):\n    pass");
}

TEST(CodegenExpressions, ExceptWithSeveralTypesIsParenthesised) {
  StmtTry stmt;
  stmt.body.push_back(pass());
  stmt.handlers.push_back(ExceptHandler{{}, tuple({name("A"), name("B")}), std::nullopt, {pass()}});
  stmt.is_star = true;
  EXPECT_EQ(print_statements({Stmt(std::move(stmt))}), "try:\n    pass\nexcept* (A, B):\n    pass");
}

TEST(CodegenExpressions, DefinitionHeaders) {
  StmtFunctionDef def{{}, true, {}, "f", nullptr, Parameters{}, nullptr, {}};
  def.decorators.push_back(Decorator{{}, call(name("d"), {})});
  TypeParams type_params;
  type_params.type_params.push_back(TypeParam{TypeParamTypeVar{{}, "T", name("int"), name("bool")}});
  type_params.type_params.push_back(TypeParam{TypeParamTypeVarTuple{{}, "Ts", starred(name("U"))}});
  type_params.type_params.push_back(TypeParam{TypeParamParamSpec{{}, "P", nullptr}});
  def.type_params = std::move(type_params);
  // A reference into `def`, so the parameters must be filled in before `def` is moved into the
  // statement at the end.
  Parameters& params = *def.parameters;
  params.posonlyargs.push_back(ParameterWithDefault{{}, Parameter{{}, "a", nullptr}, nullptr});
  params.args.push_back(ParameterWithDefault{{}, Parameter{{}, "b", name("T")}, number("1")});
  // `*args` already marks where keyword-only parameters begin, so no separate bare `*` is printed
  // before `c`. The `/` after `a` closes the positional-only group.
  params.vararg = Parameter{{}, "args", starred(name("Ts"))};
  params.kwonlyargs.push_back(ParameterWithDefault{{}, Parameter{{}, "c", nullptr}, number("2")});
  params.kwarg = Parameter{{}, "kw", nullptr};
  def.returns = tuple({name("T")});
  EXPECT_EQ(print_statements({Stmt(std::move(def))}),
            "@d()\nasync def f[T: int = bool, *Ts = *U, **P](a, /, b: T = 1, *args: *Ts, c=2, **kw) -> (T,):\n    pass");
}

TEST(CodegenExpressions, MatchPatterns) {
  StmtMatch match{{}, tuple({name("a"), name("b")}), {}};
  // `as` binds looser than `|`, so `2 as x` needs parentheses as an alternative, while the whole
  // alternation can stand bare before `as y`.
  Pattern or_pattern = PatternMatchOr{{}, {PatternMatchValue{{}, number("1")}, PatternMatchSingleton{{}, Singleton::None},
                                           PatternMatchAs{{}, Pattern(PatternMatchValue{{}, number("2")}), "x"}}};
  // A default PatternMatchAs has neither pattern nor name and prints as `_`; a star without a name
  // prints as `*_`.
  Pattern sequence = PatternMatchSequence{
      {}, {PatternMatchAs{{}, Pattern(std::move(or_pattern)), "y"}, PatternMatchStar{{}, std::nullopt}, PatternMatchAs{}}};
  match.cases.push_back(MatchCase{{}, Pattern(std::move(sequence)), walrus("z", name("a")), {pass()}});
  PatternMatchClass cls{{}, attribute(name("m"), "C"), {}};
  // With a name but no inner pattern this is a plain capture and prints as `p` alone.
  cls.arguments.patterns.push_back(PatternMatchAs{{}, nullptr, "p"});
  cls.arguments.keywords.push_back(PatternKeyword{{}, "k", Pattern(PatternMatchMapping{{}, {string("s")}, {PatternMatchAs{}}, "rest"})});
  match.cases.push_back(MatchCase{{}, Pattern(std::move(cls)), nullptr, {}});
  EXPECT_EQ(print_statements({Stmt(std::move(match))}),
            "match a, b:\n    case [1 | None | (2 as x) as y, *_, _] if z := a:\n        pass\n"
            "    case m.C(p, k={\"s\": _, **rest}):\n        pass");
}

// ----- Strings -----

TEST(CodegenStrings, QuotesAndEscapes) {
  StringFlags raw;
  raw.raw = true;
  StringFlags unicode;
  unicode.unicode = true;
  StringFlags triple;
  triple.triple_quoted = true;
  struct Case {
    Expr expr;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({string("it's"), "\"it's\""});
  cases.push_back({string("say \"hi\""), "'say \"hi\"'"});
  // Neither quote avoids an escape here, so the preferred one is kept and only that mark is
  // escaped.
  cases.push_back({string("both ' and \""), "\"both ' and \\\"\""});
  cases.push_back({string("tab\tnl\ncr\rnul\x01 \\ \x7f"), "\"tab\\tnl\\ncr\\rnul\\x01 \\\\ \\x7f\""});
  // Printable characters outside ASCII are written as they are. The zero-width space would be
  // invisible, and a lone surrogate has no valid encoding in a source file, so both become
  // escapes.
  cases.push_back({string("\xE2\x80\x8B \xC3\xA9 \xF0\x9F\x98\x80 \xED\xA0\x80"), "\"\\u200b \xC3\xA9 \xF0\x9F\x98\x80 \\ud800\""});
  cases.push_back({string("\\d+", raw), "r\"\\d+\""});
  // A raw string cannot escape its quote without keeping the backslash in the value, so it
  // switches to the other mark.
  cases.push_back({string("\\d\"", raw), "r'\\d\"'"});
  // With both quotes in the value no single-line raw form fits, so the prefix is dropped and the
  // backslash doubled.
  cases.push_back({string("\\d\"'", raw), "\"\\\\d\\\"'\""});
  // A raw string cannot end in a single backslash, since it would shield the closing quote; the
  // prefix is dropped here too.
  cases.push_back({string("trailing\\", raw), "\"trailing\\\\\""});
  cases.push_back({string("u", unicode), "u\"u\""});
  // Line breaks, tabs and inner quotes stay as they are between triple quotes. Only the last quote
  // is escaped, as it would otherwise merge with the closing marks.
  cases.push_back({string("line\n\"quoted\"\ttab\"", triple), "\"\"\"line\n\"quoted\"\ttab\\\"\"\"\""});
  // Two quotes in a row are harmless, so only the third is escaped.
  cases.push_back({string("\"\"\"", triple), "\"\"\"\"\"\\\"\"\"\""});
  // The length is given because the value contains a zero byte, at which the plain constructor
  // would stop.
  cases.push_back({bytes(std::string("a\x00\xff'\"", 5)), "b\"a\\x00\\xff'\\\"\""});
  cases.push_back({bytes("\\x", raw), "rb\"\\x\""});
  for (const Case& c : cases) EXPECT_EQ(print(c.expr), c.text);
  Style single;
  single.quote = Quote::Single;
  EXPECT_EQ(print(string("a"), single), "'a'");
  EXPECT_EQ(print(string("it's"), single), "\"it's\"");
}

TEST(CodegenStrings, ImplicitConcatenationKeepsParts) {
  StringFlags raw;
  raw.raw = true;
  // The parts must stay separate: only the second is raw, and each keeps its own prefix.
  Expr value = ExprStringLiteral{{}, StringLiteralValue::concatenated({string_part("a"), string_part("\\b", raw)})};
  EXPECT_EQ(print(value), "\"a\" r\"\\b\"");
}

TEST(CodegenStrings, FStrings) {
  struct Case {
    Expr expr;
    std::string text;
  };
  std::vector<Case> cases;
  // The doubled braces belong to the literal text; the single ones open and close the field.
  cases.push_back({fstring({literal_element("{x} "), field(name("y"), ConversionFlag::Repr,
                                                           {literal_element(">"), field(name("w"))})}),
                   "f\"{{x}} {y!r:>{w}}\""});
  // A string in a field takes a quote that does not close the f-string.
  cases.push_back({fstring({field(subscript(name("d"), string("k")))}), "f\"{d['k']}\""});
  // A set at the start of a field needs a space before it, because `{{` would read as an escaped
  // brace.
  cases.push_back({fstring({literal_element("'"), field(ExprSet{{}, {number("1")}})}), "f\"'{ {1}}\""});
  // A bare colon at the top level of a field starts the format spec, so the lambda is bracketed;
  // the walrus in the next case is for the same reason.
  cases.push_back({fstring({literal_element("\""), field(lambda(name("x")))}), "f'\"{(lambda: x)}'"});
  cases.push_back({fstring({field(walrus("x", number("1")))}), "f\"{(x := 1)}\""});
  cases.push_back({fstring({field(tuple({name("a"), name("b")}))}), "f\"{a, b}\""});
  // Escapes in a field read only from Python 3.12 on: where one is needed, still no quote is reused.
  cases.push_back({fstring({field(fstring({literal_element("\n")}))}), "f\"{f'\\n'}\""});
  cases.push_back({tstring({literal_element("a"), field(name("b"), ConversionFlag::Str)}), "t\"a{b!s}\""});
  for (const Case& c : cases) EXPECT_EQ(print(c.expr), c.text);
}

TEST(CodegenStrings, DebugAndTStringExpressionsKeepTheirText) {
  // f"{a+b = }" and t"{a+b}": the expression text is part of the value.
  std::string source = "f\"{a+b = }\"\nt\"{a+b}\"\n";
  Expr sum = binop(name("a"), Operator::Add, name("b"));
  // Bytes 3 to 6 of `source` hold `a+b`. The range is what gives access to that text; printing the
  // node itself would give `a + b` with spaces.
  sum.range_mut() = Range{3, 6};
  // `sum` is copied into the element, so the range set on the second copy below does not affect
  // it. The text after the expression, ` = `, is stored apart from it.
  InterpolationElement debug{{}, sum, DebugText{"", " = "}, ConversionFlag::None, nullptr};
  Expr t_sum = sum;
  // The second line starts at byte 12, and after `t"{` its expression covers bytes 15 to 18.
  t_sum.range_mut() = Range{15, 18};
  // The generator needs the source here because it copies the expression text from it by range.
  Generator generator(Style{}, source);
  generator.print_statement(expr_stmt(fstring({InterpolatedStringElement{std::move(debug)}})));
  generator.print_statement(expr_stmt(tstring({field(std::move(t_sum))})));
  EXPECT_EQ(generator.text(), "f\"{a+b = }\"\nt\"{a+b}\"");
}
