#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/finders/find_dynamic_import.h"
#include "syntax_builders.h"

using namespace vorn::test;
using vorn::ast::DynamicImport;
using vorn::ast::find_dynamic_import;
using vorn::ast::is_dynamic_import;
using vorn::ast::is_dynamic_import_mut;
using vorn::ast::is_importlib_import;

TEST(IsImportlibImport, AliasOfImportlib) {
  struct Case {
    const char* source;
    Stmt stmt;
    std::optional<std::string> alias;
  };
  const Case cases[] = {
      {"import importlib", import_stmt({alias("importlib")}), "importlib"},
      {"import importlib as il", import_stmt({alias("importlib", "il")}), "il"},
      {"import importlib, importlib as il", import_stmt({alias("importlib"), alias("importlib", "il")}), "il"},
      {"import importlib as il, importlib", import_stmt({alias("importlib", "il"), alias("importlib")}), "importlib"},
      {"import os, importlib as il, sys", import_stmt({alias("os"), alias("importlib", "il"), alias("sys")}), "il"},
      {"import importlib.util", import_stmt({alias("importlib.util")}), std::nullopt},
      {"import importlibx", import_stmt({alias("importlibx")}), std::nullopt},
      {"import os", import_stmt({alias("os")}), std::nullopt},
      {"from importlib import import_module", import_from("importlib", 0, {alias("import_module")}), "importlib"},
      {"from importlib import x as y", import_from("importlib", 0, {alias("x", "y")}), "importlib"},
      {"from importlib.util import find_spec", import_from("importlib.util", 0, {alias("find_spec")}), std::nullopt},
      {"from .importlib import x", import_from("importlib", 1, {alias("x")}), std::nullopt},
      {"from . import importlib", import_from(std::nullopt, 1, {alias("importlib")}), std::nullopt},
      {"importlib = 1", assign(name("importlib"), number("1")), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_importlib_import(c.stmt), c.alias) << c.source;
  }
}

TEST(IsDynamicImport, RecognisedCallShapes) {
  struct Case {
    const char* source;
    Expr expr;
    std::optional<std::string> alias;
    bool recognised;  // a first positional argument is returned
  };
  const Case cases[] = {
      {"__import__('m')", call(name("__import__"), exprs(string("m"))), std::nullopt, true},
      {"__import__('m')", call(name("__import__"), exprs(string("m"))), "il", true},
      {"importlib.import_module('m')", call(dotted("importlib.import_module"), exprs(string("m"))), "importlib", true},
      {"il.import_module('m')", call(dotted("il.import_module"), exprs(string("m"))), "il", true},
      {"importlib.import_module('m')", call(dotted("importlib.import_module"), exprs(string("m"))), std::nullopt, false},
      {"importlib.import_module('m')", call(dotted("importlib.import_module"), exprs(string("m"))), "il", false},
      {"il.import_module('m')", call(dotted("il.import_module"), exprs(string("m"))), "importlib", false},
      {"import_module('m')", call(name("import_module"), exprs(string("m"))), "importlib", false},
      {"__import__(name='m')", call(name("__import__"), {}, {keyword("name", string("m"))}), std::nullopt, false},
      {"__import__()", call(name("__import__")), std::nullopt, false},
      {"builtins.__import__('m')", call(dotted("builtins.__import__"), exprs(string("m"))), std::nullopt, false},
      {"importlib.__import__('m')", call(dotted("importlib.__import__"), exprs(string("m"))), "importlib", false},
      // Every full name of the callee is tried: __import__.x gives __import__, __import__.x.
      {"__import__.x('m')", call(dotted("__import__.x"), exprs(string("m"))), std::nullopt, true},
      {"il.x.import_module('m')", call(dotted("il.x.import_module"), exprs(string("m"))), "il", true},
      {"il.import_modules('m')", call(dotted("il.import_modules"), exprs(string("m"))), "il", false},
      {"__import__", name("__import__"), std::nullopt, false},
      {"__import__('m').x", attribute(call(name("__import__"), exprs(string("m"))), "x"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Expr* argument = is_dynamic_import(c.expr, c.alias);
    EXPECT_EQ(argument != nullptr, c.recognised) << c.source;
    Expr owned = c.expr;
    Expr* mutable_argument = is_dynamic_import_mut(owned, c.alias);
    EXPECT_EQ(mutable_argument != nullptr, c.recognised) << c.source;
    if (argument && mutable_argument) {
      // Both return the first positional argument itself, not a copy.
      EXPECT_EQ(argument, &c.expr.as<vorn::ast::ExprCall>()->arguments.args.front()) << c.source;
      EXPECT_EQ(mutable_argument, &owned.as<vorn::ast::ExprCall>()->arguments.args.front()) << c.source;
    }
  }
}

TEST(IsDynamicImport, ReturnsFirstPositionalArgumentOfAnyKind) {
  Expr expr = call(name("__import__"), exprs(fstring("m"), string("pkg")));
  const Expr* argument = is_dynamic_import(expr, std::nullopt);
  ASSERT_NE(argument, nullptr);
  EXPECT_TRUE(argument->is<vorn::ast::ExprFString>());

  Expr mutable_expr = call(dotted("il.import_module"), exprs(name("spec")));
  Expr* mutable_argument = is_dynamic_import_mut(mutable_expr, "il");
  ASSERT_NE(mutable_argument, nullptr);
  *mutable_argument = string("changed");
  EXPECT_EQ(mutable_expr, call(dotted("il.import_module"), exprs(string("changed"))));
}

TEST(FindDynamicImport, PairsTargetsWithLiteralSpecs) {
  struct Case {
    const char* source;
    Stmt stmt;
    std::optional<std::string> alias;
    std::vector<DynamicImport> pairs;
  };
  auto import_call = [](Expr argument) { return call(dotted("importlib.import_module"), exprs(std::move(argument))); };
  const Case cases[] = {
      {"m = importlib.import_module('pkg.mod')", assign(name("m"), import_call(string("pkg.mod"))), "importlib",
       {{"m", "pkg.mod"}}},
      {"a = b = importlib.import_module('x')", assign(exprs(name("a"), name("b")), import_call(string("x"))), "importlib",
       {{"a", "x"}, {"b", "x"}}},
      {"a, b = __import__('x')", assign(tuple(exprs(name("a"), name("b"))), call(name("__import__"), exprs(string("x")))),
       std::nullopt, {{"a", "x"}, {"b", "x"}}},
      {"obj.mod = importlib.import_module('x')", assign(dotted("obj.mod"), import_call(string("x"))), "importlib",
       {{"obj", "x"}, {"obj.mod", "x"}}},
      {"m: T = importlib.import_module('x')", ann_assign(name("m"), name("T"), import_call(string("x"))), "importlib",
       {{"m", "x"}}},
      {"m = importlib.import_module('pkg.' 'mod')", assign(name("m"), import_call(string(std::vector<std::string>{"pkg.", "mod"}))),
       "importlib", {{"m", "pkg.mod"}}},
      {"m = importlib.import_module('.rel', 'pkg')", assign(name("m"), call(dotted("importlib.import_module"), exprs(string(".rel"), string("pkg")))),
       "importlib", {{"m", ".rel"}}},
      {"m = importlib.import_module(name)", assign(name("m"), import_call(name("name"))), "importlib", {}},
      {"m = importlib.import_module(f'x')", assign(name("m"), import_call(fstring("x"))), "importlib", {}},
      {"m = importlib.import_module(b'x')", assign(name("m"), import_call(bytes("x"))), "importlib", {}},
      {"m = importlib.import_module('a' + 'b')", assign(name("m"), import_call(binop(string("a"), string("b")))), "importlib", {}},
      {"m = importlib.import_module('x')", assign(name("m"), import_call(string("x"))), std::nullopt, {}},
      {"[a, b] = __import__('x')", assign(list(exprs(name("a"), name("b"))), call(name("__import__"), exprs(string("x")))),
       std::nullopt, {}},
      {"m: T", ann_assign(name("m"), name("T")), "importlib", {}},
      {"m = 'x'", assign(name("m"), string("x")), "importlib", {}},
      {"m += __import__('x')", aug_assign(name("m"), call(name("__import__"), exprs(string("x")))), std::nullopt, {}},
      {"__import__('x')", expr_stmt(call(name("__import__"), exprs(string("x")))), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_dynamic_import(c.stmt, c.alias), c.pairs) << c.source;
  }
}
