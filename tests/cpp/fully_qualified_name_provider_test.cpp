#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "syntax_builders.h"

using namespace vorn::test;
using vorn::ast::FullyQualifiedNameProvider;
using vorn::ast::FullyQualifiedNameProviderScope;
using Names = std::vector<std::string>;

namespace {

// Binding and star-import candidates come in no fixed order: compare as multisets.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

FullyQualifiedNameProvider provider_for(const char* module_spec, const char* path) {
  return FullyQualifiedNameProvider(module_spec, path);
}

// The walk order of a reader: queries, enter_scope, visit_stmt, children, exit_scope.
// Returns the scope record, to be handed back to exit_scope after the children.
FullyQualifiedNameProviderScope enter(FullyQualifiedNameProvider& provider, const Stmt& stmt) {
  FullyQualifiedNameProviderScope scope = provider.enter_scope(stmt);
  provider.visit_stmt(stmt);
  return scope;
}

void visit_all(FullyQualifiedNameProvider& provider, const std::vector<Stmt>& statements) {
  for (const Stmt& stmt : statements) provider.exit_scope(enter(provider, stmt));
}

}  // namespace

TEST(FullyQualifiedNameProvider, ImportedModuleAttributeChain) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  provider.visit_stmt(import_stmt({alias("os.path")}));
  Expr expr = call(dotted("os.path.join"), exprs(name("p")));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(expr),
            (Names{"pkg.mod.os", "pkg.mod.os.join", "os.path", "os.path.join"}));
}

TEST(FullyQualifiedNameProvider, ImportAsNameExpandsBothForms) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  provider.visit_stmt(import_stmt({alias("numpy", "np")}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(dotted("np.array")),
            (Names{"numpy", "numpy", "numpy.array", "numpy.array"}));
  EXPECT_EQ(provider.imports.bindings.at("np"), "numpy");
}

TEST(FullyQualifiedNameProvider, RelativeImportBindingsFollowCurrentPackage) {
  struct Case {
    const char* spec;
    const char* path;
    Stmt stmt;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"pkg.mod", "/src/pkg/mod.py", import_from("util", 1, {alias("build", "b")}), "b", "pkg.util.build"},
      {"pkg", "/src/pkg/__init__.py", import_from("util", 1, {alias("build", "b")}), "b", "pkg.util.build"},
      {"pkg.sub.__main__", "/src/pkg/sub/__main__.py", import_from("util", 1, {alias("build", "b")}), "b", "pkg.sub.util.build"},
      {"pkg.mod", "/src/pkg/mod.py", import_from(std::nullopt, 1, {alias("sibling")}), "sibling", "pkg.sibling"},
      {"pkg.mod", "/src/pkg/mod.py", import_from("x.y", 0, {alias("z")}), "z", "x.y.z"},
  };
  for (const Case& c : cases) {
    auto provider = provider_for(c.spec, c.path);
    provider.visit_stmt(c.stmt);
    ASSERT_EQ(provider.imports.bindings.size(), 1u) << c.spec;
    EXPECT_EQ(provider.imports.bindings.at(c.key), c.value) << c.spec;
    EXPECT_TRUE(provider.imports.star_imports.empty());
  }
}

TEST(FullyQualifiedNameProvider, UnresolvableRelativeImportRecordsNothing) {
  auto provider = provider_for("pkg", "/src/pkg.py");
  provider.visit_stmt(import_from("x", 2, {alias("y")}));
  provider.visit_stmt(import_from("x", 3, {alias("*")}));
  EXPECT_TRUE(provider.imports.bindings.empty());
  EXPECT_TRUE(provider.imports.star_imports.empty());
  EXPECT_EQ(provider.resolve_fully_qualified_name("y"), (Names{"pkg.y"}));
}

TEST(FullyQualifiedNameProvider, BuiltinsAndModuleCandidates) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  EXPECT_EQ(provider.resolve_fully_qualified_name("len"), (Names{"pkg.mod.len", "__builtin__.len"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("__import__"), (Names{"pkg.mod.__import__", "__builtin__.__import__"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("len.x"), (Names{"pkg.mod.len.x"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("Len"), (Names{"pkg.mod.Len"}));
  provider.visit_stmt(import_from("mylib", 0, {alias("len")}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("len"), (Names{"mylib.len"}));
}

TEST(FullyQualifiedNameProvider, EmptyModuleSpecGivesLeadingDot) {
  FullyQualifiedNameProvider provider("", "");
  EXPECT_EQ(provider.resolve_fully_qualified_name("x"), (Names{".x"}));
  EXPECT_EQ(provider.get_parent_package(), "");
}

TEST(FullyQualifiedNameProvider, BindingMatchesWholeNameOrDottedPrefix) {
  auto provider = provider_for("m", "/m.py");
  provider.visit_stmt(import_stmt({alias("a"), alias("a.b"), alias("ab")}));
  // a and a.b both match a.b.c, ab does not.
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("a.b.c")), sorted({"a.b.c", "a.b.c"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("ab"), (Names{"ab"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("abc"), (Names{"m.abc"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("a.bc"), (Names{"a.bc"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("ab.c"), (Names{"ab.c"}));
  provider.visit_stmt(import_stmt({alias("x.y", "z")}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("z.q"), (Names{"x.y.q"}));
  // Names that are not identifiers are plain text.
  provider.visit_stmt(import_stmt({alias("e", "a.")}));
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("a..q")), sorted({"a..q", "e.q"}));
}

TEST(FullyQualifiedNameProvider, LaterBindingReplacesEarlier) {
  auto provider = provider_for("m", "/m.py");
  provider.visit_stmt(import_stmt({alias("one", "x")}));
  provider.visit_stmt(import_from("two", 0, {alias("y", "x")}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("x"), (Names{"two.y"}));
}

TEST(FullyQualifiedNameProvider, StarImportsAddCandidatesForEveryName) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  provider.visit_stmt(import_from("other", 0, {alias("*")}));
  provider.visit_stmt(import_from(std::nullopt, 1, {alias("*")}));
  provider.visit_stmt(import_stmt({alias("numpy", "np")}));
  EXPECT_EQ(provider.imports.star_imports.size(), 2u);
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("build")), sorted({"pkg.mod.build", "other.build", "pkg.build"}));
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("np.x")), sorted({"numpy.x", "other.np.x", "pkg.np.x"}));
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("len")),
            sorted({"pkg.mod.len", "__builtin__.len", "other.len", "pkg.len"}));
  // The module's own candidates come first, in their fixed order.
  Names len = provider.resolve_fully_qualified_name("len");
  EXPECT_EQ(Names(len.begin(), len.begin() + 2), (Names{"pkg.mod.len", "__builtin__.len"}));
}

TEST(FullyQualifiedNameProvider, DynamicImportsBindLiteralAsWritten) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  Stmt dynamic = assign(name("m"), call(dotted("importlib.import_module"), exprs(string(".rel"))));
  provider.visit_stmt(dynamic);
  EXPECT_FALSE(provider.imports.bindings.contains("m")) << "no importlib alias yet";
  provider.visit_stmt(import_stmt({alias("importlib")}));
  EXPECT_EQ(provider.imports.importlib_alias, "importlib");
  provider.visit_stmt(dynamic);
  EXPECT_EQ(provider.resolve_fully_qualified_name("m.f"), (Names{".rel.f"}));
  provider.visit_stmt(assign(name("n"), call(name("__import__"), exprs(string("x.y")))));
  EXPECT_EQ(provider.resolve_fully_qualified_name("n"), (Names{"x.y"}));
}

TEST(FullyQualifiedNameProvider, ImportlibAliasFollowsLatestImport) {
  auto provider = provider_for("m", "/m.py");
  provider.visit_stmt(import_from("importlib", 0, {alias("import_module")}));
  EXPECT_EQ(provider.imports.importlib_alias, "importlib");
  // The import also binds its name.
  EXPECT_EQ(provider.resolve_fully_qualified_name("import_module"), (Names{"importlib.import_module"}));
  provider.visit_stmt(import_stmt({alias("importlib", "il")}));
  EXPECT_EQ(provider.imports.importlib_alias, "il");
  provider.visit_stmt(import_from("importlib", 1, {alias("x")}));
  provider.visit_stmt(import_stmt({alias("importlib.util")}));
  EXPECT_EQ(provider.imports.importlib_alias, "il");
}

TEST(FullyQualifiedNameProvider, ImportlibAliasOutlivesFunctionScope) {
  auto provider = provider_for("m", "/m.py");
  Stmt function = function_def("f");
  auto scope = enter(provider, function);
  provider.visit_stmt(import_stmt({alias("importlib", "il")}));
  provider.exit_scope(std::move(scope));
  EXPECT_EQ(provider.imports.importlib_alias, "il");
  EXPECT_TRUE(provider.imports.bindings.empty());
}

TEST(FullyQualifiedNameProvider, ScopesQualifyDefinitionsAndNames) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  Stmt class_c = class_def("C");
  Stmt method_m = function_def("m");
  EXPECT_EQ(provider.get_stmt_fully_qualified_name(class_c), (Names{"pkg.mod.C"}));
  auto class_scope = enter(provider, class_c);
  EXPECT_EQ(provider.get_stmt_fully_qualified_name(method_m), (Names{"pkg.mod.C.m"}));
  auto method_scope = enter(provider, method_m);
  EXPECT_EQ(provider.scope_name, "C.m");

  EXPECT_EQ(provider.get_stmt_fully_qualified_name(assign(name("x"), number("1"))), (Names{"pkg.mod.C.m.x"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(name("x")), (Names{"pkg.mod.C.m.x", "pkg.mod.x"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(call(name("f"))), (Names{"pkg.mod.f"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(named_expr(name("n"), number("1"))), (Names{"pkg.mod.C.m.n"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(dotted("self.a")),
            (Names{"pkg.mod.C.m.self", "pkg.mod.self", "pkg.mod.C.m.self.a", "pkg.mod.self.a"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(subscript(dotted("d.e"), name("k"))), (Names{"pkg.mod.d", "pkg.mod.d.e"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(tuple(exprs(name("a"), name("len")))),
            (Names{"pkg.mod.a", "pkg.mod.len", "__builtin__.len"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(list(exprs(name("a")))), Names{});
  // A builtin name inside a scope: the qualified form is never a builtin.
  EXPECT_EQ(provider.get_expr_fully_qualified_name(name("len")), (Names{"pkg.mod.C.m.len", "pkg.mod.len", "__builtin__.len"}));

  provider.exit_scope(std::move(method_scope));
  EXPECT_EQ(provider.scope_name, "C");
  provider.exit_scope(std::move(class_scope));
  EXPECT_EQ(provider.scope_name, "");
}

TEST(FullyQualifiedNameProvider, StatementQualificationByKind) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  Stmt run = function_def("run");
  auto scope = enter(provider, run);
  struct Case {
    const char* source;
    Stmt stmt;
    Names names;
  };
  const Case cases[] = {
      {"global counter", global({"counter"}), {"pkg.mod.counter"}},
      {"nonlocal n", nonlocal({"n"}), {"pkg.mod.n"}},
      {"counter = 1", assign(name("counter"), number("1")), {"pkg.mod.run.counter"}},
      {"counter += 1", aug_assign(name("counter"), number("1")), {"pkg.mod.run.counter"}},
      {"c: int = 1", ann_assign(name("c"), name("int"), number("1")), {"pkg.mod.run.c"}},
      {"type T = int", type_alias(name("T"), name("int")), {"pkg.mod.T"}},
      {"f(x)", expr_stmt(call(name("f"), exprs(name("x")))), {"pkg.mod.f"}},
      {"def inner(): ...", function_def("inner"), {"pkg.mod.run.inner"}},
      {"class K: ...", class_def("K"), {"pkg.mod.run.K"}},
      {"return x", return_stmt(name("x")), {}},
      {"import os.path as p", import_stmt({alias("os.path", "p")}), {"os.path"}},
      {"from . import a", import_from(std::nullopt, 1, {alias("a")}), {"pkg.a", "pkg.a.a"}},
      {"from .. import a", import_from("x", 2, {alias("a")}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(provider.get_stmt_fully_qualified_name(c.stmt), c.names) << c.source;
  }
  provider.exit_scope(std::move(scope));
}

TEST(FullyQualifiedNameProvider, DefinitionNamedLikeImportResolvesThroughBinding) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  provider.visit_stmt(import_from("x", 0, {alias("f")}));
  EXPECT_EQ(provider.get_stmt_fully_qualified_name(function_def("f")), (Names{"x.f"}));
}

TEST(FullyQualifiedNameProvider, StatementBindingsAreVisibleOnlyAfterIt) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  Stmt import_np = import_stmt({alias("numpy", "np")});
  // Queried first, as a reader does: the import statement's names are not resolved.
  EXPECT_EQ(provider.get_stmt_fully_qualified_name(import_np), (Names{"numpy"}));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(name("np")), (Names{"pkg.mod.np", "pkg.mod.np"}));
  visit_all(provider, stmts(import_np));
  EXPECT_EQ(provider.get_expr_fully_qualified_name(name("np")), (Names{"numpy", "numpy"}));
}

TEST(FullyQualifiedNameProvider, LocalImportsEndWithTheirDefinition) {
  auto provider = provider_for("pkg.mod", "/src/pkg/mod.py");
  provider.visit_stmt(import_stmt({alias("json")}));
  Stmt function = function_def("f");
  auto scope = enter(provider, function);
  provider.visit_stmt(import_stmt({alias("ujson", "json")}));
  provider.visit_stmt(import_from("helpers", 0, {alias("*")}));
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("json.loads")), sorted({"ujson.loads", "helpers.json.loads"}));
  provider.exit_scope(std::move(scope));
  EXPECT_EQ(provider.resolve_fully_qualified_name("json.loads"), (Names{"json.loads"}));
  EXPECT_TRUE(provider.imports.star_imports.empty());
  EXPECT_EQ(provider.scope_name, "");
}

TEST(FullyQualifiedNameProvider, NestedDefinitionsBuildScopePath) {
  auto provider = provider_for("m", "/m.py");
  Stmt a = class_def("A");
  Stmt b = class_def("B");
  Stmt c = function_def("c", {}, true);
  auto scope_a = enter(provider, a);
  auto scope_b = enter(provider, b);
  auto scope_c = enter(provider, c);
  EXPECT_EQ(provider.scope_name, "A.B.c");
  provider.exit_scope(std::move(scope_c));
  EXPECT_EQ(provider.scope_name, "A.B");
  provider.exit_scope(std::move(scope_b));
  EXPECT_EQ(provider.scope_name, "A");
  provider.exit_scope(std::move(scope_a));
  EXPECT_EQ(provider.scope_name, "");
}

TEST(FullyQualifiedNameProvider, OtherStatementsOpenNoScope) {
  auto provider = provider_for("m", "/m.py");
  provider.visit_stmt(import_stmt({alias("os")}));
  FullyQualifiedNameProviderScope scope = provider.enter_scope(assign(name("x"), number("1")));
  EXPECT_FALSE(scope.previous_scope_name);
  EXPECT_FALSE(scope.saved_bindings);
  EXPECT_FALSE(scope.saved_star_imports);
  provider.visit_stmt(import_stmt({alias("sys")}));
  provider.exit_scope(std::move(scope));
  EXPECT_EQ(provider.imports.bindings.size(), 2u);
}

TEST(FullyQualifiedNameProvider, CurrentPackageFromSourcePath) {
  EXPECT_EQ(provider_for("pkg", "/src/pkg/__init__.py").get_parent_package(), "pkg");
  EXPECT_EQ(provider_for("pkg.mod", "/src/pkg/mod.py").get_parent_package(), "pkg");
  EXPECT_EQ(provider_for("mod", "/src/mod.py").get_parent_package(), "mod");
  EXPECT_EQ(provider_for("pkg.__main__", "/src/pkg/__main__.py").get_parent_package(), "pkg.__main__");
}

TEST(BuiltinNames, TableIsSortedAndComplete) {
  auto names = vorn::ast::builtin_names();
  EXPECT_EQ(names.size(), 159u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* builtin : {"len", "print", "__import__", "__build_class__", "__debug__", "Ellipsis", "None",
                              "BaseExceptionGroup", "PythonFinalizationError", "_IncompleteInputError", "aiter"}) {
    EXPECT_TRUE(vorn::ast::is_builtin_name(builtin)) << builtin;
  }
  for (const char* other : {"", "builtins", "self", "os", "Len", "len.x"}) {
    EXPECT_FALSE(vorn::ast::is_builtin_name(other)) << other;
  }
}
