/*
 * Tests the Python parser and its string decoding and Unicode name lookup. Tables of snippets go
 * through one helper that turns a parse into `ok` or an error text, which is then matched by its
 * start. Other tests parse a snippet and walk the tree to check source ranges, node shapes, kept
 * tokens and decoded values. The last ones put load on the tree itself: nesting depth, and
 * building, copying and freeing nodes across threads.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "common/ast/parse_python_source.h"
#include "common/ast/parser/parser.h"
#include "common/ast/parser/string_decoding.h"
#include "common/ast/parser/unicode_names.h"

using namespace vorn::ast;

namespace {

// "ok", or the error's kind and message.
std::string outcome(std::string_view source) {
  auto parsed = parse_module(source);
  if (parsed) return "ok";
  const ParseError& error = parsed.error();
  // A kind that is neither Syntax nor Indentation is shown as TabError, so a further kind would
  // need its own branch here.
  std::string kind = error.kind == ParseErrorKind::Syntax ? "SyntaxError"
                     : error.kind == ParseErrorKind::Indentation ? "IndentationError"
                                                                 : "TabError";
  return kind + ": " + error.message;
}

// One row of a table: a snippet and what its parse must give. The source is a C string, so it ends
// at the first zero byte.
struct Case {
  const char* source;
  const char* expected;  // "ok", or the start of "Kind: message"
};

// Runs all rows even after one fails, and names the source in each failure, since a row has no
// other label.
void expect_outcomes(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::string got = outcome(cases[i].source);
    // The result is cut to the length of the expected text before comparing. `SyntaxError` alone
    // therefore accepts a syntax error with whatever message, while a longer text pins down the
    // start of the message. An accepted snippet gives just `ok`, which matches none of the error
    // rows.
    EXPECT_EQ(got.substr(0, std::string_view(cases[i].expected).size()), cases[i].expected)
        << "source: " << cases[i].source << "\ngot: " << got;
  }
}

// The result points into `parsed`, so the caller has to keep the module in a variable while using
// it. The first statement must be an expression statement: for another kind `as` has nothing to
// give, and the dereference is not checked.
const Expr& only_expression(const ParsedModule& parsed) {
  const Stmt& stmt = parsed.module.body.at(0);
  return *stmt.as<StmtExpr>()->value;
}

// For snippets that are meant to parse: a refusal is reported with the source and the parser's own
// rendering of the error. The module is moved out to the caller, who owns the tree.
ParsedModule parse_ok(std::string_view source) {
  auto parsed = parse_module(source);
  EXPECT_TRUE(parsed.ok()) << source << ": " << (parsed.ok() ? "" : parsed.error().debug_rendering());
  return std::move(parsed).value();
}

}  // namespace

TEST(Parser, AcceptsEveryStatement) {
  // Many rows hold several statements, and one refused statement fails the whole row. Only grammar
  // counts here: `return` and `yield` stand at module level, because rules about where they may be
  // used are not the parser's. The soft keywords `match`, `case`, `type` and `_` also have to work
  // as plain names, as in `match[x]` or `match - x`.
  const Case cases[] = {
      {"", "ok"},
      {"pass; break; continue;\n", "ok"},
      {"x = y = 1, 2\nx += 1\nx: int = 3\n(x): int\nx.y: int\nx[0]: int = yield\n", "ok"},
      {"a, *b = c\n[a, (b, *c)] = d\n*a, = b\n", "ok"},
      {"del a, b.c, d[0], (e, [f])\ndel a,\n", "ok"},
      {"return\nreturn *a, b\nraise\nraise E from c\nassert x, 'm'\n", "ok"},
      {"global a, b\nnonlocal c\n", "ok"},
      {"import a.b.c as d, e\nfrom . import (a as b, c,)\nfrom ...a.b import *\nfrom .... import x\n", "ok"},
      {"if a:\n  pass\nelif b:\n  pass\nelse:\n  pass\n", "ok"},
      {"while x: pass\nelse: pass\nfor a, in b: pass\nfor x in *a, *b: pass\n", "ok"},
      {"async def f():\n  async for x in y: pass\n  async with a as b, c: pass\n  await x\n", "ok"},
      {"with (a as b, c as d,): pass\nwith (a, b) as c: pass\nwith (yield): pass\nwith (a): pass\n", "ok"},
      {"try:\n pass\nexcept E as e:\n pass\nexcept:\n pass\nelse:\n pass\nfinally:\n pass\n", "ok"},
      {"try:\n pass\nexcept* (A, B) as e:\n pass\n", "ok"},
      {"try:\n pass\nexcept A, B:\n pass\n", "ok"},
      {"try:\n pass\nexcept* A, B:\n pass\n", "ok"},
      {"@a.b(c)\n@x := y\n@(lambda f: f)\n@a[0] or b\nclass C[T: int = str, *Ts, **P](B, metaclass=M): pass\n", "ok"},
      {"def f[T](a, /, b=1, *args: *Ts, c, d=2, **kw) -> int: pass\n", "ok"},
      {"def f(a, *, b): pass\ndef g(*, a=1, b): pass\nlambda: 0\nlambda a, /, b=1, *c, d, **e: 0\n", "ok"},
      {"type X = int\ntype Y[T: (int, str) = int, *Ts = *tuple[int], **P = [int]] = list[T]\n", "ok"},
      {"match = case = type = _ = 1\nmatch(x)\nmatch[x]\nmatch.x\nmatch - x\ntype(x)\n", "ok"},
      {"match x:\n case 1 | -2 | 3.0 | -4j | 1 + 2j | -1 - 2j | 'a' 'b' | b'c' | None | True:\n  pass\n", "ok"},
      {"match x, *y:\n case [a, *_, b] | (c, d,) | () | [] if a:\n  pass\n case {1: a, 'k': b, X.y: c, **rest}:\n  pass\n"
       " case Point(x, y=0, z=(1 | 2) as w) | a.b.C():\n  pass\n case _:\n  pass\n", "ok"},
      {"match x:\n case (a as b) as c:\n  pass\n case *a, b:\n  pass\n case {}:\n  pass\n", "ok"},
      {"if x:\n  pass\n  # comment\n\n  pass\n", "ok"},
      {"x = 1 \\\n  + 2\n", "ok"},
  };
  expect_outcomes(cases, std::size(cases));
}

TEST(Parser, AcceptsEveryExpression) {
  // Covers each level of operator precedence, unpacking in calls and displays, and string prefixes
  // alone and side by side. Repeated keyword arguments, repeated parameters and a stray `break`
  // are accepted on purpose, as the parser leaves them to later stages. An escape unknown to
  // Python, such as `\q`, is no error either.
  const Case cases[] = {
      {"a if b else c if d else e\nlambda: (yield)\nnot not a and b or c\n", "ok"},
      {"a < b <= c == d != e > f >= g is h is not i in j not in k\n", "ok"},
      {"a | b ^ c & d << e >> f + g - h * i / j // k % l @ m ** -n ** ~o\n", "ok"},
      {"f(a, *b, c=1, *d, **e)\nf(x for x in y)\nf(a := 1)\nf(*a or b)\nf(**a or b)\n", "ok"},
      {"a[1:2, ::3, :, *b]\na[:]\na[b:=1]\na[*b]\na[()]\n", "ok"},
      {"[x async for x in y if a if b for z in w]\n{k: v for k, v in x}\n{x for x in y}\n(x for x in y)\n", "ok"},
      {"{**a, 'b': 1, **c}\n{*a, *b}\n[*a, *b]\n(*a, *b)\n{}\n()\n[]\n{(a := 1): 2}\n", "ok"},
      {"(yield)\nx = yield from y\nx = yield a, *b\nawait x ** 2\n", "ok"},
      {"'a' 'b' u'c' r'\\d'\nb'a' rb'b' BR'c'\nf'{a!r:>{w}} {b=} {c = !s:x}' 'd' f\"{'e'}\"\n", "ok"},
      {"t'{x}' t'y' rt'\\z{w}'\n", "ok"},
      {"f'{x:{y:{z}}}'\nf'{\"nested\" + f\"{1}\"}'\nf'''{\na\n# comment\n}'''\n", "ok"},
      {"x = (\n  1,\n  2,\n)\nprint(*a)\n...\nNone\nTrue\nFalse\n0x_1F\n1_000.5e-3j\n", "ok"},
      {"'\\N{BULLET}\\N{bullet}\\N{LATIN SMALL LETTER A}\\N{CJK UNIFIED IDEOGRAPH-4E00}\\N{HANGUL SYLLABLE GAG}'\n", "ok"},
      {"'\\N{BYTE ORDER MARK}\\N{nbsp}' f'\\N{ZWJ}{x}'\n", "ok"},
      {"'\\q \\777 \\u1234 \\U0001F600 \\x41 \\ud800'\n", "ok"},
      {"*a\nx = *a\n*a = b\nreturn *a\n", "ok"},  // the compiler rejects these, ast.parse accepts
      {"f(a=1, a=2)\ndef f(a, a): pass\nnonlocal x\nbreak\nreturn\nawait x\n", "ok"},
      {"def f():\n try:\n  pass\n finally:\n  return\n", "ok"},
  };
  expect_outcomes(cases, std::size(cases));
}

TEST(Parser, RejectsWhatCPythonRejects) {
  // Rows with a message fix its wording up to the point where they stop; rows with a bare
  // `SyntaxError` only require a refusal. Snippets without a final line break also check that the
  // end of input closes a statement. In the `'\x1'` row the positions 0-2 are those of the three
  // bytes of the escape, counted inside the quotes.
  const Case cases[] = {
      // Targets.
      {"1 = x", "SyntaxError: cannot assign to literal"},
      {"f() = 1", "SyntaxError: cannot assign to function call"},
      {"x = 1 = y", "SyntaxError: cannot assign to literal"},
      {"a + b = c", "SyntaxError: cannot assign to expression"},
      {"True = 1", "SyntaxError: cannot assign to True"},
      {"(a, b) += 1", "SyntaxError: 'tuple' is an illegal expression for augmented assignment"},
      {"f() += 1", "SyntaxError: 'function call' is an illegal expression for augmented assignment"},
      {"a, b: int", "SyntaxError: only single target (not tuple) can be annotated"},
      {"del f()", "SyntaxError: cannot delete function call"},
      {"del *a", "SyntaxError: cannot delete starred"},
      {"del a + b", "SyntaxError: cannot delete expression"},
      {"for f() in x: pass", "SyntaxError: cannot assign to function call"},
      {"with a as f(): pass", "SyntaxError: cannot assign to function call"},
      {"[x for 1 in y]", "SyntaxError: cannot assign to literal"},
      {"(a.b := 1)", "SyntaxError: cannot use assignment expressions with attribute"},
      {"f((a) := 1)", "SyntaxError: cannot use assignment expressions with name"},
      {"x := 1", "SyntaxError"},
      {"a = b += c", "SyntaxError"},
      // Starred expressions.
      {"(*a)", "SyntaxError: cannot use starred expression here"},
      {"x = (*a)", "SyntaxError: cannot use starred expression here"},
      {"[*a for a in b]", "SyntaxError: iterable unpacking cannot be used in comprehension"},
      {"{**a for b in c}", "SyntaxError: dict unpacking cannot be used in dict comprehension"},
      {"a[b:*c]", "SyntaxError"},
      {"not *a", "SyntaxError"},
      {"assert *a", "SyntaxError"},
      // Calls.
      {"f(**a, *b)", "SyntaxError: iterable argument unpacking follows keyword argument unpacking"},
      {"f(a=1, b)", "SyntaxError: positional argument follows keyword argument"},
      {"f(**a, b)", "SyntaxError: positional argument follows keyword argument unpacking"},
      {"f(x for x in y, 1)", "SyntaxError: Generator expression must be parenthesized"},
      {"f(1, x for x in y)", "SyntaxError: Generator expression must be parenthesized"},
      {"f(a.b=1)", "SyntaxError: expression cannot contain assignment"},
      {"f(*)", "SyntaxError"},
      // Parameters.
      {"def f(a=1, b): pass", "SyntaxError: parameter without a default follows parameter with a default"},
      {"def f(a=1, /, b): pass", "SyntaxError: parameter without a default follows parameter with a default"},
      {"def f(*): pass", "SyntaxError: named arguments must follow bare *"},
      {"def f(*, **k): pass", "SyntaxError: named arguments must follow bare *"},
      {"def f(a, /, /): pass", "SyntaxError: / may appear only once"},
      {"def f(*a, /): pass", "SyntaxError: / must be ahead of *"},
      {"def f(*a=1): pass", "SyntaxError: var-positional argument cannot have default value"},
      {"def f(**k=1): pass", "SyntaxError: var-keyword argument cannot have default value"},
      {"def f(**k, a): pass", "SyntaxError: arguments cannot follow var-keyword argument"},
      {"def f(a", "SyntaxError"},
      {"lambda a=1, b: 0", "SyntaxError: parameter without a default follows parameter with a default"},
      {"def f[*Ts: int](): pass", "SyntaxError: cannot use bound with TypeVarTuple"},
      {"class A[]: pass", "SyntaxError: Type parameter list cannot be empty"},
      // Statements and blocks.
      {"if x:\npass", "IndentationError: expected an indented block after 'if' statement on line 1"},
      {"def f():\nreturn", "IndentationError: expected an indented block after function definition on line 1"},
      {"  x = 1", "IndentationError: unexpected indent"},
      {"x = 1\n    y = 2\n", "IndentationError: unexpected indent"},
      {"try:\n pass\n", "SyntaxError: expected 'except' or 'finally' block"},
      {"try:\n pass\nexcept A:\n pass\nexcept* B:\n pass\n", "SyntaxError: cannot have both 'except' and 'except*'"},
      {"try:\n pass\nexcept*:\n pass\n", "SyntaxError: expected one or more exception types"},
      {"try:\n pass\nexcept A, B as e:\n pass\n", "SyntaxError: multiple exception types must be parenthesized"},
      {"from a import b,", "SyntaxError: trailing comma not allowed without surrounding parentheses"},
      {"x = a if b", "SyntaxError: expected 'else' after 'if' expression"},
      {"a b", "SyntaxError: invalid syntax"},
      {"else: pass", "SyntaxError"},
      {"async x = 1", "SyntaxError"},
      {"match x:\n case a as _:\n  pass\n", "SyntaxError: cannot use '_' as a target"},
      {"match x:\n case C(a=1, b):\n  pass\n", "SyntaxError: positional patterns follow keyword patterns"},
      {"match x:\n case f'{y}':\n  pass\n", "SyntaxError: patterns may only match literals and attribute lookups"},
      {"match x:\n case 1 + 2:\n  pass\n", "SyntaxError: imaginary number required in complex literal"},
      {"match x:\n case *a:\n  pass\n", "SyntaxError"},
      {"match x:\n case a:\n  pass\n case", "SyntaxError"},
      // Strings.
      {"'a' b'b'", "SyntaxError: cannot mix bytes and nonbytes literals"},
      {"t'{x}' 'a'", "SyntaxError: cannot mix t-string literals"},
      {"'a' t'{x}'", "SyntaxError: cannot mix t-string literals"},
      {"t'{x}' f'{y}'", "SyntaxError: cannot mix t-string literals"},
      {"t'' b''", "SyntaxError: cannot mix bytes and nonbytes literals"},
      {"b'\xc3\xa9'", "SyntaxError: bytes can only contain ASCII literal characters"},
      {"'\\x1'", "SyntaxError: (unicode error) 'unicodeescape' codec can't decode bytes in position 0-2: truncated \\xXX"},
      {"'\\N{NO SUCH NAME}'", "SyntaxError: (unicode error)"},
      {"'\\N{KEYCAP NUMBER SIGN}'", "SyntaxError: (unicode error)"},  // a named sequence
      {"'\\N'", "SyntaxError: (unicode error)"},
      {"'\\U00110000'", "SyntaxError: (unicode error)"},
      {"b'\\x4'", "SyntaxError: (value error) invalid \\x escape"},
      {"f'{}'", "SyntaxError: f-string: valid expression required before '}'"},
      {"f'{x!z}'", "SyntaxError: f-string: invalid conversion character 'z'"},
      {"f'{x! r}'", "SyntaxError: f-string: conversion type must come right after the exclamanation mark"},
      // Lexical errors reach the caller too.
      {"x = (", "SyntaxError"},
      {"x = 'abc", "SyntaxError"},
  };
  // The row count comes from the array, so a row can be added without touching this call.
  expect_outcomes(cases, std::size(cases));
}

TEST(Parser, ErrorsBeforeALexicalErrorComeFirst) {
  auto parsed = parse_module("1 = x\ny = 'unterminated\n");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, "cannot assign to literal here. Maybe you meant '==' instead of '='?");
  // Offsets 0 to 1 cover just the `1`, the target that cannot be assigned to.
  EXPECT_EQ(parsed.error().range, (Range{0, 1}));
}

TEST(Parser, RangesFollowCPython) {
  // Ranges are offsets from the start of the source, with the end not included: in `(a)` the name
  // is at offset 1, so its range is {1, 2}.
  struct RangeCase {
    const char* source;
    Range expression;  // the range of the first statement's expression
  };
  const RangeCase cases[] = {
      {"(a)", {1, 2}},              // parentheses are not part of a group
      {"(a, b)", {0, 6}},           // but of a tuple
      {"a, b,", {0, 5}},            // an unparenthesised tuple ends after its trailing comma
      {"(a) + b", {0, 7}},          // an operation spans its operands' parentheses
      {"a + (b)", {0, 7}},
      {"(a).b", {0, 5}},
      {"f(x for x in y)", {0, 15}},
      {"-(a)", {0, 4}},
      {"'a' 'b'", {0, 7}},
      {"a if (b) else (c)", {0, 17}},
  };
  for (const RangeCase& c : cases) {
    // The module needs a variable of its own, because the expression is only a reference into it.
    ParsedModule parsed = parse_ok(c.source);
    // The last row shows the span: `a if (b) else (c)` is 17 characters long, and the range runs
    // to 17 because the closing parenthesis belongs to the operation, though not to `c` itself.
    EXPECT_EQ(only_expression(parsed).range(), c.expression) << c.source;
  }
}

TEST(Parser, StatementRangesEndAtTheirLastToken) {
  // Offsets used below: the decorator takes 0 to 2, `async` begins at 3, the parameter list opens
  // at 14, the `;` is at 33 and `x` at 36.
  ParsedModule parsed = parse_ok("@d\nasync def f(a, *b):\n  return a;\n\nx = (1)\n");
  const auto* function = parsed.module.body.at(0).as<StmtFunctionDef>();
  ASSERT_NE(function, nullptr);
  // An async function is the same node type as a plain one and differs by this flag.
  EXPECT_TRUE(function->is_async);
  EXPECT_EQ(function->range, (Range{3, 34}));  // from `async` to the `;`
  // The decorator lies before the function's own range, so code that replaces a whole definition
  // has to include it separately.
  EXPECT_EQ(function->decorators.at(0).range, (Range{0, 2}));
  // The parameter list includes both parentheses, from `(` at 14 to `)` at 20.
  EXPECT_EQ(function->parameters->range, (Range{14, 21}));
  // The starred parameter covers only its name `b` at 19; the `*` at 18 is left out.
  EXPECT_EQ(function->parameters->vararg->range, (Range{19, 20}));
  // The closing parenthesis at 42 counts for the statement, although the literal inside ends
  // before it.
  EXPECT_EQ(parsed.module.body.at(1).range(), (Range{36, 43}));
}

TEST(Parser, TreeShapes) {
  {
    // Clauses after the `if` form a flat list, and an `else` is a clause without a test. The
    // `elif` starts at 12 and its `pass` ends at 25, so a clause's range stops before the line
    // break.
    ParsedModule parsed = parse_ok("if a:\n pass\nelif b:\n pass\nelse:\n pass\n");
    const auto* stmt = parsed.module.body.at(0).as<StmtIf>();
    ASSERT_NE(stmt, nullptr);
    ASSERT_EQ(stmt->elif_else_clauses.size(), 2u);
    EXPECT_TRUE(stmt->elif_else_clauses[0].test.has_value());
    EXPECT_FALSE(stmt->elif_else_clauses[1].test.has_value());
    EXPECT_EQ(stmt->elif_else_clauses[0].range, (Range{12, 25}));
  }
  {
    ParsedModule parsed = parse_ok("x = 0x_1F + 1.5j\n");
    const auto* binop = parsed.module.body.at(0).as<StmtAssign>()->value->as<ExprBinOp>();
    ASSERT_NE(binop, nullptr);
    // Number text is kept as written, with prefix and underscore, so source can be printed back
    // unchanged.
    EXPECT_EQ(binop->left->as<ExprNumberLiteral>()->text, "0x_1F");
    EXPECT_EQ(binop->right->as<ExprNumberLiteral>()->kind, NumberKind::Complex);
  }
  {
    ParsedModule parsed = parse_ok("'a' \"b\"\nf'x{y!r:>3}' 'z'\n");
    const auto* text = only_expression(parsed).as<ExprStringLiteral>();
    ASSERT_NE(text, nullptr);
    // Strings side by side form one literal with a part for each, and each part remembers its own
    // quotes.
    EXPECT_TRUE(text->value.is_concatenated());
    EXPECT_EQ(text->value.parts()[1].flags.quote, Quote::Double);
    const auto* fstring = parsed.module.body.at(1).as<StmtExpr>()->value->as<ExprFString>();
    ASSERT_NE(fstring, nullptr);
    // The f-string and the plain `'z'` after it are parts of one node, so code that walks the
    // parts has to ask for each whether it is a literal.
    ASSERT_EQ(fstring->value.parts().size(), 2u);
    EXPECT_TRUE(fstring->value.parts()[1].is_literal());
    const auto& part = std::get<FStringPart>(fstring->value.parts()[0].node);
    // The two elements are the text `x` and the field in braces.
    ASSERT_EQ(part.elements.size(), 2u);
    const auto& field = std::get<InterpolationElement>(part.elements[1].node);
    EXPECT_EQ(field.conversion, ConversionFlag::Repr);
    // The first line takes 8 characters with its line break, so the `f` is at 8, the `{` at 11 and
    // the `}` at 18: a field's range includes its braces.
    EXPECT_EQ(field.range, (Range{11, 19}));
    ASSERT_TRUE(field.format_spec.has_value());
    // A format spec is itself a list of elements, as it may hold nested fields; here it is the
    // single text `>3`, without the colon.
    EXPECT_EQ(std::get<InterpolatedStringLiteralElement>(field.format_spec->elements.at(0).node).value, ">3");
  }
  {
    ParsedModule parsed = parse_ok("f'{ x = }'\n");
    const auto& part = std::get<FStringPart>(only_expression(parsed).as<ExprFString>()->value.parts()[0].node);
    const auto& field = std::get<InterpolationElement>(part.elements.at(0).node);
    // With `=`, the field keeps the exact text around the expression, because Python prints it:
    // the space before `x`, and after it everything up to the brace, `=` and spaces included.
    ASSERT_TRUE(field.debug_text.has_value());
    EXPECT_EQ(field.debug_text->leading, " ");
    EXPECT_EQ(field.debug_text->trailing, " = ");
  }
  {
    ParsedModule parsed = parse_ok("t'{x}' t'y'\n");
    const auto* tstring = only_expression(parsed).as<ExprTString>();
    ASSERT_NE(tstring, nullptr);
    // Two t-strings side by side are still one expression, as with plain strings.
    EXPECT_TRUE(tstring->value.is_concatenated());
  }
  {
    ParsedModule parsed = parse_ok("a, *b = c\n");
    const auto* assign = parsed.module.body.at(0).as<StmtAssign>();
    const auto* tuple = assign->targets.at(0).as<ExprTuple>();
    ASSERT_NE(tuple, nullptr);
    // The elements are read before the parser can know that an assignment follows, so the store
    // context has to be set on the tuple and passed down through the star to the name `b`.
    EXPECT_EQ(tuple->ctx, ExprContext::Store);
    EXPECT_EQ(tuple->elts[1].as<ExprStarred>()->value->as<ExprName>()->ctx, ExprContext::Store);
  }
  {
    ParsedModule parsed = parse_ok("match p:\n case Point(x, y=0) | [1, *_] | {'k': v, **r} | None:\n  pass\n");
    const auto* match = parsed.module.body.at(0).as<StmtMatch>();
    ASSERT_NE(match, nullptr);
    const auto* alternatives = match->cases.at(0).pattern->as<PatternMatchOr>();
    ASSERT_NE(alternatives, nullptr);
    // The `|` operators give one flat list of four alternatives, not nested pairs: class,
    // sequence, mapping and singleton.
    ASSERT_EQ(alternatives->patterns.size(), 4u);
    const auto* cls = alternatives->patterns[0].as<PatternMatchClass>();
    ASSERT_NE(cls, nullptr);
    // `x` is a positional pattern and is kept apart, so `y` is the first keyword.
    EXPECT_EQ(cls->arguments.keywords.at(0).attr, "y");
    const auto* sequence = alternatives->patterns[1].as<PatternMatchSequence>();
    // `*_` binds nothing, and is stored as a star without a name.
    EXPECT_FALSE(sequence->patterns.at(1).as<PatternMatchStar>()->name.has_value());
    // `rest` holds the bare name that follows `**`.
    EXPECT_EQ(alternatives->patterns[2].as<PatternMatchMapping>()->rest, "r");
    EXPECT_TRUE(alternatives->patterns[3].is<PatternMatchSingleton>());
  }
  {
    ParsedModule parsed = parse_ok("f(x for x in y)\n");
    const auto* call = only_expression(parsed).as<ExprCall>();
    const auto* generator = call->arguments.args.at(0).as<ExprGeneratorExp>();
    ASSERT_NE(generator, nullptr);
    // A generator that is a call's only argument borrows the call's parentheses, so it must not be
    // marked as having its own.
    EXPECT_FALSE(generator->parenthesized);
  }
  {
    ParsedModule parsed = parse_ok("try:\n pass\nexcept A, B:\n pass\n");
    // A plain pointer to a node the tree owns, valid only while `parsed` lives.
    const auto* handler_type = parsed.module.body.at(0).as<StmtTry>()->handlers.at(0).type.get();
    ASSERT_NE(handler_type, nullptr);
    EXPECT_EQ(handler_type->as<ExprTuple>()->elts.size(), 2u);
    // Exception types listed without parentheses become one tuple. The flag is what tells `except
    // A, B` from `except (A, B)`.
    EXPECT_FALSE(handler_type->as<ExprTuple>()->parenthesized);
  }
}

TEST(Parser, KeepsTheTokenStream) {
  auto parsed = parse_module("x = 1  # c\n");
  ASSERT_TRUE(parsed.ok());
  const auto& tokens = parsed.value().tokens;
  // Makes sure the list is not empty before `back()` is called.
  ASSERT_GE(tokens.size(), 5u);
  EXPECT_EQ(tokens.back().kind, TokenKind::EndOfFile);
  bool has_comment = false;
  // The tree has no node for a comment, so the token list is where a caller finds it.
  for (const Token& token : tokens) has_comment |= token.kind == TokenKind::Comment;
  EXPECT_TRUE(has_comment);
}

TEST(Parser, ParsePythonSourceGivesTheStatements) {
  // This entry point hands out the list of statements alone, without the module node and tokens
  // that parse_module gives.
  auto statements = parse_python_source("import os\nx = 1\n");
  ASSERT_TRUE(statements.ok());
  EXPECT_EQ(statements.value().size(), 2u);
  auto broken = parse_python_source("def f(:\n");
  ASSERT_FALSE(broken.ok());
  // Only the kind of error is looked for, so the rest of the rendering may change.
  EXPECT_NE(broken.error().debug_rendering().find("SyntaxError"), std::string::npos);
}

TEST(StringDecoding, ValuesOfLiterals) {
  // The text is what stands between the quotes, and the options tell the decoder how the literal
  // was prefixed.
  struct DecodeCase {
    const char* text;
    StringDecodeOptions options;
    std::string expected;
  };
  const DecodeCase cases[] = {
      {"a\\nb\\t\\\\\\'\\\"", {}, "a\nb\t\\'\""},
      {"\\x41\\101\\u00e9\\U0001F600", {}, "AA\xc3\xa9\xf0\x9f\x98\x80"},
      {"\\N{EM DASH}\\N{latin small letter a}", {}, "\xe2\x80\x94" "a"},
      {"\\q\\8", {}, "\\q\\8"},                      // not escapes: kept
      {"\\ud800", {}, "\xed\xa0\x80"},               // a lone surrogate, as three bytes
      {"\\777", {}, "\xc7\xbf"},                     // U+01FF
      {"\\777\\xff\\u1234", {true, false, false}, std::string("\xff\xff\\u1234")},
      {"line\\\ncontinued", {}, "linecontinued"},
      {"a\r\nb\rc", {}, "a\nb\nc"},                  // line breaks as Python reads source
      {"\\n{{x}}", {false, true, true}, "\\n{x}"},   // raw f-string literal text
  };
  for (const DecodeCase& c : cases) {
    // A new string for each row, so no row depends on what the one before it left behind.
    std::string out;
    auto error = decode_string_text(c.text, c.options, out);
    EXPECT_FALSE(error.has_value()) << c.text;
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(UnicodeNames, LooksUpNamesAndDerivedNames) {
  EXPECT_EQ(lookup_unicode_name("SPACE"), U' ');
  EXPECT_EQ(lookup_unicode_name("bullet"), U'\u2022');
  EXPECT_EQ(lookup_unicode_name("GREEK SMALL LETTER ALPHA"), U'\u03b1');
  // The code point is read from the hexadecimal digits in the name.
  EXPECT_EQ(lookup_unicode_name("CJK UNIFIED IDEOGRAPH-4E00"), U'\u4e00');
  // Composed from the sounds in the name: first consonant 0, vowel 0 and final consonant 1 give
  // ac00 + (0 * 21 + 0) * 28 + 1 = ac01.
  EXPECT_EQ(lookup_unicode_name("HANGUL SYLLABLE GAG"), U'\uac01');
  EXPECT_EQ(lookup_unicode_name("FACE WITH TEARS OF JOY"), U'\U0001F602');
  // The digits 0041 are well formed, but the letter A is no CJK ideograph, so the number must also
  // lie in a range that has such names.
  EXPECT_FALSE(lookup_unicode_name("CJK UNIFIED IDEOGRAPH-0041").has_value());
  EXPECT_FALSE(lookup_unicode_name("NO SUCH CHARACTER").has_value());
}

// What CPython 3.13 makes of \N{name} in a string literal (checked with eval): names and
// formal aliases in any case, derived names only in capitals, no named sequences.
TEST(UnicodeNames, AcceptsWhatPythonAcceptsInEscapes) {
  // An empty code means the name must not be found.
  struct NameCase {
    const char* name;
    std::optional<char32_t> code;
  };
  // Listed names match in either case, but derived ones demand capitals in both the words and the
  // digits. Digits may carry a leading zero, as in `04E00`, while three are too few. Spaces count:
  // one doubled or put in front makes a listed name unknown. `HANGUL SYLLABLE A` has the silent
  // first consonant, number 11, so it is ac00 + 11 * 588 = c544.
  const NameCase cases[] = {
      {"LATIN SMALL LETTER A", U'a'},
      {"Latin Small Letter A", U'a'},
      {"BYTE ORDER MARK", U'\ufeff'},                 // alias
      {"byte order mark", U'\ufeff'},
      {"LINE FEED", U'\n'},
      {"Line Feed", U'\n'},
      {"NBSP", U'\u00a0'},
      {"nbsp", U'\u00a0'},
      {"ZWJ", U'\u200d'},
      {"VS256", U'\U000E01EF'},
      {"LATIN SMALL LETTER GHA", U'\u01a3'},          // a correction alias...
      {"LATIN SMALL LETTER OI", U'\u01a3'},           // ...and the name it corrects
      {"TIBETAN MARK BKA- SHOG GI MGO RGYAN", U'\u0fd0'},
      {"ALERT", U'\u0007'},
      {"BELL", U'\U0001F514'},                        // the name, not the control code
      {"CJK COMPATIBILITY IDEOGRAPH-F900", U'\uf900'},
      {"cjk compatibility ideograph-f900", U'\uf900'},  // listed by name: any case
      {"CJK UNIFIED IDEOGRAPH-04E00", U'\u4e00'},
      {"CJK UNIFIED IDEOGRAPH-20000", U'\U00020000'},
      {"HANGUL SYLLABLE A", U'\uc544'},
      {"cjk unified ideograph-4e00", std::nullopt},
      {"CJK UNIFIED IDEOGRAPH-4e00", std::nullopt},
      {"CJK UNIFIED IDEOGRAPH-4E0", std::nullopt},
      {"hangul syllable gag", std::nullopt},
      {"HANGUL SYLLABLE gag", std::nullopt},
      {"HANGUL SYLLABLE ", std::nullopt},
      {"LATIN CAPITAL LETTER A WITH MACRON AND GRAVE", std::nullopt},  // a named sequence
      {"KEYCAP NUMBER SIGN", std::nullopt},                            // another
      {"latin  small letter a", std::nullopt},
      {" LATIN SMALL LETTER A", std::nullopt},
      {"NO SUCH CHARACTER", std::nullopt},
  };
  // Whole optionals are compared, so a found code fails a row that expects none, and the reverse.
  for (const NameCase& c : cases) EXPECT_EQ(lookup_unicode_name(c.name), c.code) << c.name;
}

// Deep input ends in a parse error or a tree, never in a stack overflow; the deepest
// accepted trees are also copied, compared and destroyed. Run on a thread of default
// stack size, like a Python thread.
TEST(Parser, DeepNestingIsBounded) {
  // Builds the long inputs below, with the output reserved up front since some run past a million
  // characters.
  auto repeat = [](std::string_view piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  // 3,000 operands make 2,999 nested additions, which must still be accepted.
  std::string chain_3000 = "x = a" + repeat(" + a", 2999) + "\n";
  // A chain of `+` makes the tree deeper with each operand, even for a parser that reads it in a
  // loop. The bound therefore has to cover the depth of the tree, not only of the parser's own
  // calls.
  std::string chain_100000 = "x = a" + repeat(" + a", 99999) + "\n";
  // Each `.b()` adds two levels, an attribute and a call.
  std::string calls_1500 = "x = a" + repeat(".b()", 1500) + "\n";  // 3,000 levels
  std::string unary_1000 = "x = " + repeat("-", 1000) + "a\n";
  std::string unary_100000 = "x = " + repeat("-", 100000) + "a\n";
  std::string lambdas_500 = "f = " + repeat("lambda: ", 500) + "0\n";
  std::string lambdas_5000 = "f = " + repeat("lambda: ", 5000) + "0\n";
  std::string not_100000 = "x = " + repeat("not ", 100000) + "a\n";
  // `**` groups to the right, so this nests on the other side than the `+` chain does.
  std::string power_100000 = "x = a" + repeat(" ** a", 100000) + "\n";
  std::string ternary_100000 = "x = " + repeat("a if b else ", 100000) + "c\n";
  std::string subscripts_100000 = "x = a" + repeat("[0]", 100000) + "\n";
  std::string blocks_10000;
  // Line i is indented by i spaces, so the text holds 10000 * 9999 / 2 spaces, close to 50 MB.
  for (size_t i = 0; i < 10000; ++i) blocks_10000 += std::string(i, ' ') + "if x:\n";
  blocks_10000 += std::string(10000, ' ') + "pass\n";

  // The strings are captured by reference, so the join below has to come before they go out of
  // scope.
  std::thread worker([&] {
    for (const std::string* source : {&chain_3000, &calls_1500, &unary_1000, &lambdas_500}) {
      auto parsed = parse_module(*source);
      // The message is evaluated only when the check fails, so `error()` is asked for only when
      // there is one.
      EXPECT_TRUE(parsed.ok()) << source->substr(0, 40) << ": " << parsed.error().debug_rendering();
      if (parsed.ok()) {
        // The copy, the comparison and the destruction of both trees each go through all levels. A
        // raised nesting limit has to leave enough stack for them as well, not just for parsing.
        ModModule copy = parsed.value().module;
        EXPECT_TRUE(copy == parsed.value().module);
      }
    }
    // The same shapes far beyond the limit, plus others that nest in their own way: to the right
    // for `**` and the conditional, through indentation for blocks. A refusal is enough; its
    // message is not checked.
    for (const std::string* source : {&chain_100000, &unary_100000, &lambdas_5000, &not_100000, &power_100000,
                                       &ternary_100000, &subscripts_100000, &blocks_10000}) {
      EXPECT_FALSE(parse_module(*source).ok()) << source->substr(0, 40);
    }
  });
  worker.join();
}

// Syntax nodes come from per-thread pools: a tree built on one thread may be copied,
// compared and destroyed on another, and threads that end hand their free blocks on.
TEST(Parser, TreesMoveBetweenThreads) {
  const std::string source = "def f(a, b=1):\n    return [x.y(a) for x in b if x]\nclass C(B):\n    z = {1: 'v'}\n";
  auto expected = parse_module(source);
  ASSERT_TRUE(expected.ok());
  // Sized before the threads start and not resized while they run, so the references to its slots
  // stay valid.
  std::vector<ModModule> built(4);
  std::vector<std::thread> threads;
  for (ModModule& slot : built) {
    // Each thread writes only to its own slot, so no lock is needed. `slot` is a reference, and
    // capturing it binds to the element, not to the loop's variable.
    threads.emplace_back([&slot, &source] {
      auto parsed = parse_module(source);
      // A failed parse leaves the slot as an empty module, which the comparison below then
      // reports.
      if (parsed.ok()) slot = std::move(parsed.value().module);
    });
  }
  // All threads have to be joined before the slots are read. Their ends also hand their free
  // blocks on, while the trees they built stay in use.
  for (std::thread& thread : threads) thread.join();
  for (const ModModule& module : built) EXPECT_EQ(module, expected.value().module);
  std::thread([&built, &expected] {
    // The nodes of this copy come from this thread's pool, while the tree it is copied from was
    // built on another.
    ModModule copy = built[0];
    EXPECT_EQ(copy, expected.value().module);
    built.clear();  // destroyed on a thread that allocated none of them
  }).join();
  // Parses once more after blocks have passed between threads. If one had been handed out while
  // still in use, this tree or the expected one could come out damaged.
  auto again = parse_module(source);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().module, expected.value().module);
}

// A tree held by a thread-local variable that was set up before the thread first used
// the pool is destroyed after the thread has handed its lists on: its nodes go to the
// shared reserve, and other threads build trees from them.
TEST(Parser, TreesFreedAtThreadTeardown) {
  const std::string source = "def f(a, b=1):\n    return [x.y(a) for x in b if x]\n";
  auto expected = parse_module(source);
  ASSERT_TRUE(expected.ok());
  // Repeated so that later rounds build trees after earlier rounds have already returned nodes at
  // thread end.
  for (int round = 0; round < 3; ++round) {
    std::thread([&source] {
      // Thread-local objects are destroyed in reverse order of their set-up, so this one outlives
      // the pool's lists. Declared after the parse, it would be destroyed first and the case would
      // go untested.
      thread_local std::optional<ModModule> held;
      held.emplace();  // registered for destruction before the pool's own teardown
      auto parsed = parse_module(source);
      // The move leaves the nodes where they are and changes only the owner, so those freed at
      // thread end are the ones parsed here.
      if (parsed.ok()) *held = std::move(parsed.value().module);
    }).join();
    // The join above returns only once the first thread's thread-local objects are destroyed, so
    // the nodes are already free when this thread starts to build.
    std::thread([&source, &expected] {
      auto parsed = parse_module(source);
      // An ASSERT leaves only the lambda, so the remaining rounds still run.
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(parsed.value().module, expected.value().module);
    }).join();
  }
}
