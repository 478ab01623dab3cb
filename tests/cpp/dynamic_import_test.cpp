/*
 * Follows the recognition of run-time imports through its three steps. An import statement yields
 * the name under which importlib is known, that name decides which calls count as imports, and an
 * assignment from such a call yields pairs of target and module name. Each step is tested
 * separately on parsed snippets, with the alias passed in by hand where a real caller would have
 * taken it from the first step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/finders/find_dynamic_import.h"
#include "parse_snippet.h"

using vorn::ast::DynamicImport;
using vorn::ast::Expr;
using vorn::ast::ExprCall;
using vorn::ast::find_dynamic_import;
using vorn::ast::is_dynamic_import;
using vorn::ast::is_dynamic_import_mut;
using vorn::ast::is_importlib_import;
using vorn::test::parse_expression;
using vorn::test::parse_statement;

// When one statement imports importlib twice, the last name wins: "import importlib, importlib as
// il" gives il. Submodules don't count even when bound to the name importlib, and neither do
// relative imports. A from-import of importlib reports importlib itself, whatever names it binds.
TEST(IsImportlibImport, AliasOfImportlib) {
  struct Case { const char* source; std::optional<std::string> alias; };
  const Case cases[] = {
      {"import importlib", "importlib"},
      {"import importlib as il", "il"},
      {"import importlib, importlib as il", "il"},
      {"import importlib as il, importlib", "importlib"},
      {"import os, importlib as il, sys", "il"},
      {"import importlib.util", std::nullopt},
      {"import importlib.util as importlib", std::nullopt},
      {"import importlibx", std::nullopt},
      {"import os", std::nullopt},
      {"from importlib import import_module", "importlib"},
      {"from importlib import x as y", "importlib"},
      {"from importlib import *", "importlib"},
      {"from importlib.util import find_spec", std::nullopt},
      {"from .importlib import x", std::nullopt},
      {"from ..importlib import x", std::nullopt},
      {"from . import importlib", std::nullopt},
      {"importlib = 1", std::nullopt},
      {"def importlib(): pass", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_importlib_import(parse_statement(c.source)), c.alias) << c.source;
  }
}

// `__import__` is accepted with or without an alias, whereas import_module needs a callee that
// goes through the given alias. The module must be passed by position, since a keyword leaves no
// argument to return. Subscripts, calls and tuples inside the callee are looked through, but a
// walrus expression is not.
TEST(IsDynamicImport, RecognisedCallShapes) {
  struct Case {
    const char* source;
    std::optional<std::string> alias;
    bool recognised;  // a first positional argument is returned
  };
  const Case cases[] = {
      {"__import__('m')", std::nullopt, true},
      {"__import__('m')", "il", true},
      {"importlib.import_module('m')", "importlib", true},
      {"il.import_module('m')", "il", true},
      {"importlib.import_module('m')", std::nullopt, false},
      {"importlib.import_module('m')", "il", false},
      {"il.import_module('m')", "importlib", false},
      {"import_module('m')", "importlib", false},
      {"__import__(name='m')", std::nullopt, false},
      {"importlib.import_module(name='m', package='p')", "importlib", false},
      {"__import__()", std::nullopt, false},
      {"builtins.__import__('m')", std::nullopt, false},
      {"importlib.__import__('m')", "importlib", false},
      // Every full name of the callee is tried: __import__.x gives __import__, __import__.x.
      {"__import__.x('m')", std::nullopt, true},
      {"il.x.import_module('m')", "il", true},
      {"il.import_module.x('m')", "il", true},
      {"il.import_modules('m')", "il", false},
      {"il2.import_module('m')", "il", false},
      {"__import__", std::nullopt, false},
      {"__import__('m').x", std::nullopt, false},
      {"__import__('a')('m')", std::nullopt, true},
      {"il[0].import_module('m')", "il", true},
      {"(f := il).import_module('m')", "il", false},
      {"(il, x).import_module('m')", "il", true},
      {"__import__('m').x('n')", std::nullopt, true},
      {"__import__[0]('m')", std::nullopt, true},
      {"(__import__)('m')", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The returned pointer leads into this tree, so the tree has to stay alive until the last
    // comparison.
    const Expr expr = parse_expression(c.source);
    const Expr* argument = is_dynamic_import(expr, c.alias);
    EXPECT_EQ(argument != nullptr, c.recognised) << c.source;
    // The mutable variant gets its own copy, which lets the address check below tell the two trees
    // apart.
    Expr owned = expr;
    Expr* mutable_argument = is_dynamic_import_mut(owned, c.alias);
    EXPECT_EQ(mutable_argument != nullptr, c.recognised) << c.source;
    // Rows that aren't recognised stop here, among them the bare `__import__`, which isn't a call
    // and has no arguments to look at.
    if (argument && mutable_argument) {
      // Both return the call's own first positional argument, not a copy.
      EXPECT_EQ(argument, &expr.as<ExprCall>()->arguments.args.front()) << c.source;
      EXPECT_EQ(mutable_argument, &owned.as<ExprCall>()->arguments.args.front()) << c.source;
    }
  }
}

// Recognition says nothing about the argument's type: bytes, names and even a starred *names come
// back as they are. A caller that needs a literal has to check for it.
TEST(IsDynamicImport, ReturnsFirstPositionalArgumentOfAnyKind) {
  struct Case { const char* source; const char* argument; };
  const Case cases[] = {
      {"__import__(f'm', 'pkg')", "f'm'"},
      {"__import__(b'm')", "b'm'"},
      {"__import__(name, 'x')", "name"},
      {"__import__('a' + 'b')", "'a' + 'b'"},
      {"__import__(g('m'))", "g('m')"},
      {"__import__(*names)", "*names"},
      {"__import__('m', package='p')", "'m'"},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    const Expr expr = parse_expression(source);
    const Expr* argument = is_dynamic_import(expr, std::nullopt);
    ASSERT_NE(argument, nullptr) << c.source;
    // Offsets count from the start of the snippet and the end is exclusive. In "__import__(name,
    // 'x')" the argument spans 11 to 15, so four characters are cut out.
    vorn::ast::Range range = argument->range();
    EXPECT_EQ(source.substr(range.start, range.end - range.start), c.argument) << c.source;
  }

  // Writing through the returned pointer must change the call itself, so the name spec is replaced
  // and the argument is then read again from the tree.
  Expr call = parse_expression("il.import_module(spec)");
  Expr* mutable_argument = is_dynamic_import_mut(call, "il");
  ASSERT_NE(mutable_argument, nullptr);
  *mutable_argument = parse_expression("'changed'");
  EXPECT_TRUE(call.as<ExprCall>()->arguments.args.front().is<vorn::ast::ExprStringLiteral>());
}

// The call has to be the whole assigned value, and its argument a plain string literal; even an
// f-string without fields is refused. Adjacent literals are joined and escapes decoded, so \x70kg
// becomes pkg, while a relative name such as .rel stays unresolved. Tuple targets are unpacked,
// nested ones too, but a list target yields nothing. Bare calls, augmented assignments and loops
// give no pairs.
TEST(FindDynamicImport, PairsTargetsWithLiteralSpecs) {
  struct Case { const char* source; std::optional<std::string> alias; std::vector<DynamicImport> pairs; };
  const Case cases[] = {
      {"m = importlib.import_module('pkg.mod')", "importlib", {{"m", "pkg.mod"}}},
      {"a = b = importlib.import_module('x')", "importlib", {{"a", "x"}, {"b", "x"}}},
      {"a, b = __import__('x')", std::nullopt, {{"a", "x"}, {"b", "x"}}},
      {"a, (b, c.d) = __import__('x')", std::nullopt, {{"a", "x"}, {"b", "x"}, {"c", "x"}, {"c.d", "x"}}},
      {"obj.mod = importlib.import_module('x')", "importlib", {{"obj", "x"}, {"obj.mod", "x"}}},
      {"m: T = importlib.import_module('x')", "importlib", {{"m", "x"}}},
      {"m = importlib.import_module('pkg.' 'mod')", "importlib", {{"m", "pkg.mod"}}},
      {"m = importlib.import_module('p' \"k\" '''g''')", "importlib", {{"m", "pkg"}}},
      {"m = importlib.import_module('\\x70kg')", "importlib", {{"m", "pkg"}}},
      {"m = importlib.import_module(r'a\\b')", "importlib", {{"m", "a\\b"}}},
      {"m = importlib.import_module('.rel', 'pkg')", "importlib", {{"m", ".rel"}}},
      {"m = il.import_module('x')", "il", {{"m", "x"}}},
      {"m = __import__('x', globals())", "il", {{"m", "x"}}},
      {"m = importlib.import_module(name)", "importlib", {}},
      {"m = importlib.import_module(f'x')", "importlib", {}},
      {"m = importlib.import_module(b'x')", "importlib", {}},
      {"m = importlib.import_module('a' + 'b')", "importlib", {}},
      {"m = importlib.import_module(name='x')", "importlib", {}},
      {"m = importlib.import_module('x')", std::nullopt, {}},
      {"m = import_module('x')", "importlib", {}},
      {"[a, b] = __import__('x')", std::nullopt, {}},
      {"m: T", "importlib", {}},
      {"m = 'x'", "importlib", {}},
      {"m = (__import__('x'))", std::nullopt, {{"m", "x"}}},
      {"m = __import__('x') or y", std::nullopt, {}},
      {"m += __import__('x')", std::nullopt, {}},
      {"__import__('x')", std::nullopt, {}},
      {"for m in __import__('x'): pass", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Vectors compare in order, so the order of pairs is fixed as well: targets run from left to
    // right, and an attribute target lists its base first, c before c.d.
    EXPECT_EQ(find_dynamic_import(parse_statement(c.source), c.alias), c.pairs) << c.source;
  }
}
