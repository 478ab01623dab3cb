/*
 * Checks the two steps that turn a from-import into absolute module specs: finding the package a
 * module belongs to, and resolving the import's dots and module part against that package. The
 * first step depends only on the module spec and source path. The second returns either a list of
 * specs or a Python-style error value, so both outcomes have their own table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ast/current_package.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/providers/imports_provider/imports_tracking_provider.h"
#include "parse_snippet.h"

using vorn::PythonExceptionValue;
using vorn::ast::get_current_package;
using vorn::ast::get_import_from_absolute_module_spec;
using vorn::ast::ImportsTrackingProvider;
using vorn::ast::StmtImportFrom;
using vorn::test::parse_statement;
using Names = std::vector<std::string>;

// The spec is its own package when the last path component is exactly __init__.py, when it ends in
// __main__, or when it has no dot; otherwise its last component is dropped. The comparison is
// case-sensitive and ignores a trailing slash, and an __init__.py earlier in the path does not
// count.
TEST(CurrentPackage, PackagesAndMainModulesAreTheirOwnPackage) {
  struct Case { const char* spec; const char* path; const char* package; };
  const Case cases[] = {
      {"pkg", "/src/pkg/__init__.py", "pkg"},
      {"pkg.mod", "/src/pkg/mod.py", "pkg"},
      {"mod", "/src/mod.py", "mod"},
      {"pkg.sub", "pkg/sub/__init__.py", "pkg.sub"},
      {"app.__main__", "/src/app/__main__.py", "app.__main__"},
      {"pkg.mod", "/src/pkg/x__init__.py", "pkg"},
      {"pkg.mod", "/src/pkg/__init__.pyc", "pkg"},
      {"pkg.mod", "/src/pkg/__INIT__.py", "pkg"},
      {"pkg.mod", "/src/__init__.py/mod.py", "pkg"},
      {"pkg.sub", "__init__.py", "pkg.sub"},
      {"pkg.sub", "/src/pkg/sub/__init__.py/", "pkg.sub"},
      {"pkg.sub", "", "pkg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_current_package(c.spec, c.path), c.package) << c.spec << " at " << c.path;
    // The provider must give the same answer from its own two fields as the free function does
    // from its arguments.
    ImportsTrackingProvider provider;
    provider.module_spec = c.spec;
    provider.source_path = c.path;
    EXPECT_EQ(provider.get_parent_package(), c.package) << c.spec << " at " << c.path;
  }
}

TEST(GetImportFromAbsoluteModuleSpec, ResolvesAgainstPackage) {
  struct Case { const char* source; const char* package; bool include_names; Names specs; };
  const Case cases[] = {
      {"from . import a, b", "pkg.sub", true, {"pkg.sub", "pkg.sub.a", "pkg.sub.b"}},
      {"from . import a, b", "pkg.sub", false, {"pkg.sub"}},
      {"from .. import a", "pkg.sub", true, {"pkg", "pkg.a"}},
      {"from .. import a", "pkg", true, {"pkg", "pkg.a"}},
      {"from ......... import a", "a.b.c", true, {"a", "a.a"}},
      {"from .mod import x", "pkg", true, {"pkg.mod"}},
      {"from ...mod import x", "a.b.c", true, {"a.mod"}},
      {"from ..mod import x", "a.b.c", false, {"a.b.mod"}},
      {"from ..m.n import x", "a.b", true, {"a.m.n"}},
      {"from pkg.util import x, y", "anything.else", true, {"pkg.util"}},
      {"from pkg.util import x", "", true, {"pkg.util"}},
      {"from . import *", "pkg", true, {"pkg"}},
      {"from . import a as b, a", "pkg", true, {"pkg", "pkg.a", "pkg.a"}},
      // A package run as __main__ resolves in its parent, every ".__main__" removed.
      {"from . import a", "app.__main__", true, {"app", "app.a"}},
      {"from .m import x", "x.__main__.y.__main__", true, {"x.y.m"}},
      {"from .m import x", "__main__.pkg", true, {"__main__.pkg.m"}},
      {"from .m import x", "__main__", true, {"__main__.m"}},
      {"from ..m import x", "a.__main__.b", true, {"a.__main__.m"}},
  };
  for (const Case& c : cases) {
    // The parsed statement is kept in a variable because as returns a pointer into it.
    auto statement = parse_statement(c.source);
    auto result = get_import_from_absolute_module_spec(*statement.as<StmtImportFrom>(), c.package, c.include_names);
    ASSERT_TRUE(result.ok()) << c.source << " in " << c.package;
    EXPECT_EQ(result.value(), c.specs) << c.source << " in " << c.package;
  }
}

// With a module part, more dots than package components is an error: pkg has one component, so two
// dots fail. The package p.q.__main__ counts as p.q with two, so three dots fail.
TEST(GetImportFromAbsoluteModuleSpec, ReportsErrorValues) {
  struct Case { StmtImportFrom statement; const char* package; PythonExceptionValue error; };
  // Returns a copy, since the parsed statement itself is a temporary that ends with this
  // expression.
  auto parsed = [](const char* source) { return *parse_statement(source).as<StmtImportFrom>(); };
  // Level 0 without a module part does not come from source text.
  StmtImportFrom no_module = parsed("from . import x");
  no_module.level = 0;
  const Case cases[] = {
      {parsed("from ..mod import x"), "pkg", {"ImportError", "attempted relative import beyond top-level package pkg 2"}},
      {parsed("from ....mod import x"), "a.b.c", {"ImportError", "attempted relative import beyond top-level package a.b.c 4"}},
      {parsed("from ..x import y"), "", {"ImportError", "attempted relative import beyond top-level package  2"}},
      // The message names the package after ".__main__" is removed.
      {parsed("from ...mod import x"), "p.q.__main__", {"ImportError", "attempted relative import beyond top-level package p.q 3"}},
      {no_module, "pkg", {"ValueError", "No absolute module spec could be found for node"}},
  };
  for (const Case& c : cases) {
    // The error must be the same whether or not imported names are asked for.
    for (bool include_names : {true, false}) {
      auto result = get_import_from_absolute_module_spec(c.statement, c.package, include_names);
      ASSERT_FALSE(result.ok()) << c.error.message;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}
