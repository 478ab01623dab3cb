#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/full_name/get_full_name_for_stmt.h"
#include "syntax_builders.h"

using namespace vorn::test;
using vorn::ast::get_full_name_for_expr;
using vorn::ast::get_full_name_for_stmt;
using Names = std::vector<std::string>;

namespace {

struct ExprCase {
  const char* source;  // what the tree stands for
  Expr expr;
  Names names;
};

struct StmtCase {
  const char* source;
  Stmt stmt;
  Names names;
};

}  // namespace

TEST(GetFullNameForExpr, NamesInExactOrder) {
  const ExprCase cases[] = {
      {"x", name("x"), {"x"}},
      {"x.y", dotted("x.y"), {"x", "x.y"}},
      {"x.y.z", dotted("x.y.z"), {"x", "x.z", "x.y", "x.y.z"}},
      {"a.b.c.d", dotted("a.b.c.d"), {"a", "a.d", "a.c", "a.c.d", "a.b", "a.b.d", "a.b.c", "a.b.c.d"}},
      {"pkg.mod.func(arg)", call(dotted("pkg.mod.func"), exprs(name("arg"))), {"pkg", "pkg.func", "pkg.mod", "pkg.mod.func"}},
      {"obj[0].attr", attribute(subscript(name("obj"), number("0")), "attr"), {"obj", "obj.attr"}},
      {"d[k].x", attribute(subscript(name("d"), name("k")), "x"), {"d", "d.x"}},
      {"foo().bar", attribute(call(name("foo")), "bar"), {"foo", "foo.bar"}},
      {"a.b().c", attribute(call(dotted("a.b")), "c"), {"a", "a.c", "a.b", "a.b.c"}},
      {"(n := value)", named_expr(name("n"), name("value")), {"n"}},
      {"(n := v).x", attribute(named_expr(name("n"), name("v")), "x"), {"n", "n.x"}},
      {"a, (b, c.d)", tuple(exprs(name("a"), tuple(exprs(name("b"), dotted("c.d"))))), {"a", "b", "c", "c.d"}},
      {"(a.b, c)[0]", subscript(tuple(exprs(dotted("a.b"), name("c"))), number("0")), {"a", "a.b", "c"}},
      {"[a, b]", list(exprs(name("a"), name("b"))), {}},
      {"a, *rest", tuple(exprs(name("a"), starred(name("rest")))), {"a"}},
      {"*rest", starred(name("rest")), {}},
      {"''.join(x)", call(attribute(string("x"), "join"), exprs(name("x"))), {}},
      {"[1][0].x", attribute(subscript(list(exprs(number("1"))), number("0")), "x"), {}},
      {"(lambda: 0)()", call(lambda(number("0"))), {}},
      {"a + b", binop(name("a"), name("b")), {}},
      {"'text'", string("text"), {}},
  };
  for (const ExprCase& c : cases) {
    EXPECT_EQ(get_full_name_for_expr(c.expr), c.names) << c.source;
  }
}

TEST(GetFullNameForExpr, ChainOfKIdentifiersGivesTwoToTheKMinusOneNames) {
  Expr chain = dotted("a.b.c.d.e.f.g.h.i.j");
  Names names = get_full_name_for_expr(chain);
  ASSERT_EQ(names.size(), 512u);
  EXPECT_EQ(names.front(), "a");
  EXPECT_EQ(names[1], "a.j");
  EXPECT_EQ(names.back(), "a.b.c.d.e.f.g.h.i.j");
}

TEST(GetFullNameForStmt, NamesInExactOrder) {
  const StmtCase cases[] = {
      {"def f(): ...", function_def("f", stmts(expr_stmt(name("body")))), {"f"}},
      {"async def f(): ...", function_def("f", {}, true), {"f"}},
      {"class C: ...", class_def("C", stmts(assign(name("x"), number("1")))), {"C"}},
      {"a, (b, c.d) = v", assign(tuple(exprs(name("a"), tuple(exprs(name("b"), dotted("c.d"))))), name("v")), {"a", "b", "c", "c.d"}},
      {"[a, b] = v", assign(list(exprs(name("a"), name("b"))), name("v")), {}},
      {"a, *rest = v", assign(tuple(exprs(name("a"), starred(name("rest")))), name("v")), {"a"}},
      {"a = b = v", assign(exprs(name("a"), name("b")), name("v")), {"a", "b"}},
      {"self.x.y = v", assign(dotted("self.x.y"), name("v")), {"self", "self.y", "self.x", "self.x.y"}},
      {"x += 1", aug_assign(name("x"), number("1")), {"x"}},
      {"o.x: int = 1", ann_assign(dotted("o.x"), name("int"), number("1")), {"o", "o.x"}},
      {"x: int", ann_assign(name("x"), name("int")), {"x"}},
      {"type T = int", type_alias(name("T"), name("int")), {"T"}},
      {"f(x)", expr_stmt(call(name("f"), exprs(name("x")))), {"f"}},
      {"import os.path, sys as system", import_stmt({alias("os.path"), alias("sys", "system")}), {"os.path", "sys"}},
      {"global a, b", global({"a", "b"}), {"a", "b"}},
      {"nonlocal a", nonlocal({"a"}), {"a"}},
      {"del x", delete_stmt(exprs(name("x"))), {}},
      {"return x", return_stmt(name("x")), {}},
      {"pass", pass_stmt(), {}},
  };
  for (const StmtCase& c : cases) {
    EXPECT_EQ(get_full_name_for_stmt(c.stmt, "ignored.package"), c.names) << c.source;
  }
}

TEST(GetFullNameForStmt, ImportFromUsesAbsoluteSpecsAndImportedNames) {
  struct Case {
    const char* source;
    Stmt stmt;
    const char* package;
    Names names;
  };
  const Case cases[] = {
      {"from pkg import a as b, c", import_from("pkg", 0, {alias("a", "b"), alias("c")}), "p", {"pkg.a", "pkg.c"}},
      {"from pkg import *", import_from("pkg", 0, {alias("*")}), "p", {"pkg.*"}},
      {"from . import a, b", import_from(std::nullopt, 1, {alias("a"), alias("b")}), "p",
       {"p.a", "p.b", "p.a.a", "p.a.b", "p.b.a", "p.b.b"}},
      {"from . import *", import_from(std::nullopt, 1, {alias("*")}), "p", {"p.*"}},
      {"from .mod import x as y", import_from("mod", 1, {alias("x", "y")}), "p.q", {"p.q.mod.x"}},
      {"from ..x import y", import_from("x", 2, {alias("y")}), "p", {}},
      {"from .. import y", import_from(std::nullopt, 2, {alias("y")}), "p", {"p.y", "p.y.y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_full_name_for_stmt(c.stmt, c.package), c.names) << c.source;
  }
}
