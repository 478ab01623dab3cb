/*
 * Checks which dotted names an expression or a statement is known by before any import is
 * resolved. Tables of Python snippets are parsed, the node goes to one of the two functions, and
 * the result is compared as a vector, so order and repeats count as much as content. An attribute
 * chain gives more than its full text: links after the first identifier may be left out, which is
 * why x.y.z also gives x.z. The package argument matters for relative imports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/full_name/get_full_name_for_stmt.h"
#include "parse_snippet.h"

using vorn::ast::get_full_name_for_expr;
using vorn::ast::get_full_name_for_stmt;
using vorn::test::parse_expression;
using vorn::test::parse_statement;
using Names = std::vector<std::string>;

// The order is that of a binary count over the links after the root, with the first link as the
// highest bit: for a.b.c.d, index 5 is binary 101, so b and d are kept and c is dropped, giving
// a.b.d. Calls and subscripts are stepped through to what they are applied to, and tuples join the
// names of their elements. A chain rooted in a literal, a lambda or an operator expression gives
// nothing.
TEST(GetFullNameForExpr, NamesInExactOrder) {
  struct Case { const char* source; Names names; };
  const Case cases[] = {
      {"x", {"x"}},
      {"x.y", {"x", "x.y"}},
      {"x.y.z", {"x", "x.z", "x.y", "x.y.z"}},
      {"a.b.c.d", {"a", "a.d", "a.c", "a.c.d", "a.b", "a.b.d", "a.b.c", "a.b.c.d"}},
      {"pkg.mod.func(arg)", {"pkg", "pkg.func", "pkg.mod", "pkg.mod.func"}},
      {"pkg.mod.func(a.b, k=c.d)", {"pkg", "pkg.func", "pkg.mod", "pkg.mod.func"}},
      {"obj[0].attr", {"obj", "obj.attr"}},
      {"d[k.x].y", {"d", "d.y"}},
      {"foo().bar", {"foo", "foo.bar"}},
      {"a.b().c", {"a", "a.c", "a.b", "a.b.c"}},
      {"a.b()()", {"a", "a.b"}},
      {"(n := value)", {"n"}},
      {"(n := v.w).x", {"n", "n.x"}},
      {"a, (b, c.d)", {"a", "b", "c", "c.d"}},
      {"(a.b, c)[0]", {"a", "a.b", "c"}},
      {"[a, b]", {}},
      {"a, *rest", {"a"}},
      {"{a: b}", {}},
      {"''.join(x)", {}},
      {"'a' 'b'.join(x)", {}},
      {"[1][0].x", {}},
      {"(lambda: 0)()", {}},
      {"a + b", {}},
      {"-a", {}},
      {"await a.b", {}},
      {"a if b else c", {}},
      {"a.b if c else d", {}},
      {"f'{a}'.x", {}},
      {"None", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_full_name_for_expr(parse_expression(c.source)), c.names) << c.source;
  }
}

TEST(GetFullNameForExpr, ChainOfKIdentifiersGivesTwoToTheKMinusOneNames) {
  Names names = get_full_name_for_expr(parse_expression("a.b.c.d.e.f.g.h.i.j"));
  // Ten identifiers mean nine optional links, so 2^9 = 512 names. The size is asserted first
  // because the fixed indexes below would read past a shorter vector.
  ASSERT_EQ(names.size(), 512u);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "a.j");
  EXPECT_EQ(names[2], "a.i");
  EXPECT_EQ(names[3], "a.i.j");
  // b is the first of the nine links and so carries the bit worth 256.
  EXPECT_EQ(names[256], "a.b");
  EXPECT_EQ(names.back(), "a.b.c.d.e.f.g.h.i.j");
}

TEST(GetFullNameForExpr, LongChainsStopDoublingAtTheLimit) {
  // Eleven identifiers still double exactly (1024 names); each further link adds only
  // the whole chain so far, so a chain of calls stays linear instead of exploding.
  std::string eleven = "a0";
  for (int i = 1; i < 11; ++i) eleven += ".a" + std::to_string(i);
  std::string thirty = eleven;
  for (int i = 11; i < 30; ++i) thirty += ".a" + std::to_string(i);

  Names exact = get_full_name_for_expr(parse_expression(eleven));
  ASSERT_EQ(exact.size(), 1024u);
  Names capped = get_full_name_for_expr(parse_expression(thirty));
  // Links a11 to a29 are 19 and add one name each, where full doubling would need 2^29 names.
  ASSERT_EQ(capped.size(), 1024u + 19u);
  EXPECT_TRUE(std::equal(exact.begin(), exact.end(), capped.begin()));
  EXPECT_EQ(capped[1024], eleven + ".a11");
  EXPECT_EQ(capped.back(), thirty);

  std::string calls = "s";
  for (int i = 0; i < 40; ++i) calls += ".replace(a, b)";
  // The chain has 41 identifiers: s and the first ten links give 1024 names, and the other 30 add
  // one each. The call arguments add none.
  EXPECT_EQ(get_full_name_for_expr(parse_expression(calls)).size(), 1024u + 30u);
}

// Assignments give the names of all their targets but not of the value; definitions give only
// their own name, not those of decorators, bases or bodies. Imports give the module as written and
// ignore an alias.
TEST(GetFullNameForStmt, NamesInExactOrder) {
  struct Case { const char* source; Names names; };
  const Case cases[] = {
      {"def f(a=b.c) -> d.e:\n    g.h()", {"f"}},
      {"async def f(): pass", {"f"}},
      {"@deco.x\ndef f(): pass", {"f"}},
      {"class C(B.x):\n    y = 1", {"C"}},
      {"a, (b, c.d) = v", {"a", "b", "c", "c.d"}},
      {"[a, b] = v", {}},
      {"a, *rest = v", {"a"}},
      {"a = b = v", {"a", "b"}},
      {"a.x = b[0] = c", {"a", "a.x", "b"}},
      // Chains after names already listed double only their own names.
      {"a, b.c.d = v", {"a", "b", "b.d", "b.c", "b.c.d"}},
      {"x.y = p.q.r.s = v", {"x", "x.y", "p", "p.s", "p.r", "p.r.s", "p.q", "p.q.s", "p.q.r", "p.q.r.s"}},
      {"self.x.y = v", {"self", "self.y", "self.x", "self.x.y"}},
      {"x += 1", {"x"}},
      {"x.y -= 1", {"x", "x.y"}},
      {"o.x: int = 1", {"o", "o.x"}},
      {"x: int", {"x"}},
      {"type T[U] = list[U]", {"T"}},
      {"f(x)", {"f"}},
      {"os.path.join(x)", {"os", "os.join", "os.path", "os.path.join"}},
      {"'doc'", {}},
      {"import os.path, sys as system", {"os.path", "sys"}},
      {"global a, b", {"a", "b"}},
      {"nonlocal a", {"a"}},
      {"del x", {}},
      {"return x", {}},
      {"pass", {}},
      {"for x in y: pass", {}},
      {"with a as b: pass", {}},
      {"if a: b = 1", {}},
      {"raise E", {}},
      {"assert x", {}},
      {"try:\n    pass\nexcept E:\n    pass", {}},
      {"match x:\n    case _: pass", {}},
      {"while x: pass", {}},
  };
  for (const Case& c : cases) {
    // No row is a from-import, so the package passed here must not show in any result.
    EXPECT_EQ(get_full_name_for_stmt(parse_statement(c.source), "ignored.package"), c.names) << c.source;
  }
}

// Each absolute module spec is combined with each imported name. For "from . import a, b" in p the
// specs are p, p.a and p.b, which gives 3 x 2 = 6 names. A star adds no spec of its own, and a
// relative import with a module part that climbs past the top-level package gives an empty result.
TEST(GetFullNameForStmt, ImportFromUsesAbsoluteSpecsAndImportedNames) {
  struct Case { const char* source; const char* package; Names names; };
  const Case cases[] = {
      {"from pkg import a as b, c", "p", {"pkg.a", "pkg.c"}},
      {"from pkg import *", "p", {"pkg.*"}},
      {"from . import a, b", "p", {"p.a", "p.b", "p.a.a", "p.a.b", "p.b.a", "p.b.b"}},
      {"from . import *", "p", {"p.*"}},
      {"from .mod import x as y", "p.q", {"p.q.mod.x"}},
      {"from ..x import y", "p", {}},
      {"from ..x import y", "p.q", {"p.x.y"}},
      {"from .. import y", "p", {"p.y", "p.y.y"}},
      {"from ... import y", "a.b.c", {"a.y", "a.y.y"}},
      {"from . import a", "app.__main__", {"app.a", "app.a.a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_full_name_for_stmt(parse_statement(c.source), c.package), c.names) << c.source << " in " << c.package;
  }
}
