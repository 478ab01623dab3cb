/*
 * Checks how names in a Python module become fully qualified candidates while the module is
 * walked. The provider's state changes statement by statement: import bindings, star imports, the
 * importlib alias and the scope name. The Walk fixture drives it over a parsed snippet and records
 * the answers as they are given, because the same text can resolve differently later on. Tests
 * compare these records or query the provider in its final state. A result may hold repeats and
 * several candidates for one name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "parse_snippet.h"

using vorn::ast::ElifElseClause;
using vorn::ast::ExceptHandler;
using vorn::ast::FullyQualifiedNameProvider;
using vorn::ast::FullyQualifiedNameProviderScope;
using vorn::ast::MatchCase;
using vorn::ast::NodeList;
using vorn::ast::Stmt;
using vorn::test::parse_expression;
using vorn::test::parse_statement;
using vorn::test::parse_statements;
using Names = std::vector<std::string>;

namespace {

// Binding and star-import candidates come in no fixed order: compare as multisets.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A module walked as the references counter walks it: for each statement, in source
// order and depth first, the queries, then enter_scope, visit_stmt, the children and
// exit_scope. Records the fully qualified names of every statement (keyed by its
// first line) and of the expression of every expression statement (keyed by its text).
class Walk {
 public:
  // The whole walk runs in the constructor body, when the provider, the source and both record
  // lists are already initialised. Afterwards provider holds the state at the end of the module.
  Walk(const char* module_spec, const char* path, std::string source)
      : provider(module_spec, path), source_(std::move(source)) {
    for (const Stmt& stmt : parse_statements(source_)) walk(stmt);
  }

  // The names recorded for the `occurrence`-th statement or expression with that text.
  Names stmt(const std::string& text, size_t occurrence = 0) const { return find(statements_, text, occurrence); }
  Names expr(const std::string& text, size_t occurrence = 0) const { return find(expressions_, text, occurrence); }

  FullyQualifiedNameProvider provider;

 private:
  using Records = std::vector<std::pair<std::string, Names>>;

  // Searches in walk order; repeated texts are told apart by a zero-based count, so expr("x", 1)
  // is the second x.
  static Names find(const Records& records, const std::string& text, size_t occurrence) {
    for (const auto& [key, names] : records) {
      // The count goes down only on a matching key, because && skips its right side otherwise.
      if (key == text && occurrence-- == 0) return names;
    }
    // Without this failure a mistyped key would pass wherever the expected result is empty.
    ADD_FAILURE() << "nothing recorded for: " << text;
    return {};
  }

  // Ranges are byte offsets into source_. Cutting at the first newline gives a definition its
  // header as key, such as "class C:"; text without a newline stays whole, since find then returns
  // npos.
  std::string text_of(vorn::ast::Range range) const {
    std::string text = source_.substr(range.start, range.end - range.start);
    return text.substr(0, text.find('\n'));
  }

  void walk_body(const NodeList<Stmt>& body) {
    for (const Stmt& stmt : body) walk(stmt);
  }

  // Both queries come before enter_scope and visit_stmt, so a definition is named in the scope
  // around it, and an assignment that rebinds a name is still asked under the old binding.
  void walk(const Stmt& stmt) {
    statements_.emplace_back(text_of(stmt.range()), provider.get_stmt_fully_qualified_name(stmt));
    // The statement and its expression are recorded apart because the two queries differ: inside
    // C.m the statement x gives pkg.mod.x alone, while the expression x gives pkg.mod.C.m.x first.
    if (const auto* expression = stmt.as<vorn::ast::StmtExpr>()) {
      expressions_.emplace_back(text_of(expression->value->range()), provider.get_expr_fully_qualified_name(*expression->value));
    }
    FullyQualifiedNameProviderScope scope = provider.enter_scope(stmt);
    provider.visit_stmt(stmt);
    // Only nested statement bodies are walked; conditions, loop headers and handler types are not
    // queried.
    if (const auto* function = stmt.as<vorn::ast::StmtFunctionDef>()) walk_body(function->body);
    if (const auto* class_def = stmt.as<vorn::ast::StmtClassDef>()) walk_body(class_def->body);
    if (const auto* if_stmt = stmt.as<vorn::ast::StmtIf>()) {
      walk_body(if_stmt->body);
      for (const ElifElseClause& clause : if_stmt->elif_else_clauses) walk_body(clause.body);
    }
    if (const auto* for_stmt = stmt.as<vorn::ast::StmtFor>()) {
      walk_body(for_stmt->body);
      walk_body(for_stmt->orelse);
    }
    if (const auto* while_stmt = stmt.as<vorn::ast::StmtWhile>()) {
      walk_body(while_stmt->body);
      walk_body(while_stmt->orelse);
    }
    if (const auto* with = stmt.as<vorn::ast::StmtWith>()) walk_body(with->body);
    if (const auto* try_stmt = stmt.as<vorn::ast::StmtTry>()) {
      walk_body(try_stmt->body);
      for (const ExceptHandler& handler : try_stmt->handlers) walk_body(handler.body);
      walk_body(try_stmt->orelse);
      walk_body(try_stmt->finalbody);
    }
    if (const auto* match = stmt.as<vorn::ast::StmtMatch>()) {
      for (const MatchCase& match_case : match->cases) walk_body(match_case.body);
    }
    // The scope goes back once the children are done, which lets the provider undo what a
    // definition changed.
    provider.exit_scope(std::move(scope));
  }

  std::string source_;
  Records statements_;
  Records expressions_;
};

}  // namespace

// "import os.path" binds the key os.path and not os, so two of the call's four names stay in
// pkg.mod and two resolve through the import. A plain name or attribute is asked in a scoped and a
// plain form; at module level the two are equal, so each answer appears twice, as for np.
TEST(FullyQualifiedNameProvider, ImportedNamesResolveThroughBindings) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
import os.path
os.path.join(p)
import numpy as np
np.array
np
)");
  EXPECT_EQ(walk.stmt("import os.path"), (Names{"os.path"}));
  EXPECT_EQ(walk.expr("os.path.join(p)"), (Names{"pkg.mod.os", "pkg.mod.os.join", "os.path", "os.path.join"}));
  EXPECT_EQ(walk.stmt("import numpy as np"), (Names{"numpy"}));
  EXPECT_EQ(walk.expr("np.array"), (Names{"numpy", "numpy", "numpy.array", "numpy.array"}));
  EXPECT_EQ(walk.stmt("np.array"), (Names{"numpy", "numpy.array"}));
  EXPECT_EQ(walk.expr("np"), (Names{"numpy", "numpy"}));
}

// Each row walks one import and then resolves a name against the binding it left. The key is the
// alias when there is one, so after "from . import a as b" the name a is unbound and falls back to
// pkg.mod.a. One dot means pkg both for pkg.mod and for pkg in an __init__.py, and pkg.sub for
// pkg.sub.__main__.
TEST(FullyQualifiedNameProvider, FromImportBindingsFollowCurrentPackage) {
  struct Case { const char* spec; const char* path; const char* source; const char* name; Names names; };
  const Case cases[] = {
      {"pkg.mod", "/src/pkg/mod.py", "from .util import build as b", "b", {"pkg.util.build"}},
      {"pkg", "/src/pkg/__init__.py", "from .util import build as b", "b", {"pkg.util.build"}},
      {"pkg.sub.__main__", "/src/pkg/sub/__main__.py", "from .util import build as b", "b.x", {"pkg.sub.util.build.x"}},
      {"pkg.mod", "/src/pkg/mod.py", "from . import sibling", "sibling", {"pkg.sibling"}},
      {"pkg.mod", "/src/pkg/mod.py", "from . import a as b", "a", {"pkg.mod.a"}},
      {"pkg.mod", "/src/pkg/mod.py", "from x.y import z", "z.w", {"x.y.z.w"}},
      {"pkg.mod", "/src/pkg/mod.py", "from pkg import mod", "mod", {"pkg.mod"}},
      // Beyond the top-level package: nothing is recorded.
      {"pkg", "/src/pkg.py", "from ..x import y", "y", {"pkg.y"}},
      {"pkg", "/src/pkg.py", "from ...x import *", "y", {"pkg.y"}},
      // Without a module part going up stops at the first component.
      {"pkg", "/src/pkg.py", "from .... import y", "y", {"pkg.y"}},
  };
  for (const Case& c : cases) {
    Walk walk(c.spec, c.path, c.source);
    EXPECT_EQ(walk.provider.resolve_fully_qualified_name(c.name), c.names) << c.source << " in " << c.spec;
  }
}

// A name without a binding is taken as a member of the current module, and also as a builtin when
// the whole name is in the table, so Len and len.x get no builtin candidate. A binding replaces
// both candidates, as the last len(x) shows.
TEST(FullyQualifiedNameProvider, ModuleAndBuiltinCandidates) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
len(x)
print
__import__
len.x
Len
from mylib import len
len(x)
)");
  EXPECT_EQ(walk.expr("len(x)"), (Names{"pkg.mod.len", "__builtin__.len"}));
  EXPECT_EQ(walk.expr("print"), (Names{"pkg.mod.print", "__builtin__.print", "pkg.mod.print", "__builtin__.print"}));
  EXPECT_EQ(walk.expr("__import__"), (Names{"pkg.mod.__import__", "__builtin__.__import__", "pkg.mod.__import__", "__builtin__.__import__"}));
  // The first four answers belong to len, the root of the chain; len.x itself gives the last two.
  EXPECT_EQ(walk.expr("len.x"), (Names{"pkg.mod.len", "__builtin__.len", "pkg.mod.len", "__builtin__.len", "pkg.mod.len.x", "pkg.mod.len.x"}));
  EXPECT_EQ(walk.expr("Len"), (Names{"pkg.mod.Len", "pkg.mod.Len"}));
  EXPECT_EQ(walk.expr("len(x)", 1), (Names{"mylib.len"}));
}

TEST(FullyQualifiedNameProvider, EmptyModuleSpecGivesLeadingDot) {
  FullyQualifiedNameProvider provider("", "");
  EXPECT_EQ(provider.resolve_fully_qualified_name("x"), (Names{".x"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("len"), (Names{".len", "__builtin__.len"}));
  EXPECT_EQ(provider.get_parent_package(), "");
}

// A binding applies when its key is the whole name or is followed by a dot in it; the key is
// replaced by its target and the rest is kept. So z bound to x.y turns z.w into x.y.w, while ab
// does not touch abc. The target is no key: x.y stays unbound here.
TEST(FullyQualifiedNameProvider, BindingMatchesWholeNameOrDottedPrefix) {
  Walk walk("m", "/m.py", "import a, a.b, ab\nimport x.y as z\nimport e as q");
  const auto& provider = walk.provider;
  // a and a.b both match a.b.c; ab does not.
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("a.b.c")), sorted({"a.b.c", "a.b.c"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("ab"), (Names{"ab"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("abc"), (Names{"m.abc"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("a.bc"), (Names{"a.bc"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("ab.c"), (Names{"ab.c"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("z.w"), (Names{"x.y.w"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("x.y"), (Names{"m.x.y"}));
  EXPECT_EQ(provider.resolve_fully_qualified_name("q"), (Names{"e"}));
  // The rest after the key is copied as it is, so a lone dot stays.
  EXPECT_EQ(provider.resolve_fully_qualified_name("q."), (Names{"e."}));
  EXPECT_EQ(provider.resolve_fully_qualified_name(".q"), (Names{"m..q"}));
}

// A key holds one target, so the second import overwrites the first. The two records of x differ
// because each was taken when its statement was reached.
TEST(FullyQualifiedNameProvider, LaterBindingReplacesEarlier) {
  Walk walk("m", "/m.py", "import one as x\nx\nfrom two import y as x\nx");
  EXPECT_EQ(walk.expr("x"), (Names{"one", "one"}));
  EXPECT_EQ(walk.expr("x", 1), (Names{"two.y", "two.y"}));
}

// A star import may supply any name, so each one adds its module plus the name as written. This
// holds for bound names too: np.x gives numpy.x from the binding, and other.np.x and pkg.np.x from
// the star imports.
TEST(FullyQualifiedNameProvider, StarImportsAddCandidatesForEveryName) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
from other import *
build
from . import *
import numpy as np
np.x
len
)");
  // With one star import the order is fixed.
  EXPECT_EQ(walk.expr("build"), (Names{"pkg.mod.build", "other.build", "pkg.mod.build", "other.build"}));
  // The recorded build was asked before the second star import; the provider queried from here on
  // knows both.
  const auto& provider = walk.provider;
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("build")), sorted({"pkg.mod.build", "other.build", "pkg.build"}));
  EXPECT_EQ(sorted(provider.resolve_fully_qualified_name("np.x")), sorted({"numpy.x", "other.np.x", "pkg.np.x"}));
  Names len = provider.resolve_fully_qualified_name("len");
  EXPECT_EQ(sorted(len), sorted({"pkg.mod.len", "__builtin__.len", "other.len", "pkg.len"}));
  // The module's own candidates come before the star-import ones.
  EXPECT_EQ(Names(len.begin(), len.begin() + 2), (Names{"pkg.mod.len", "__builtin__.len"}));
  EXPECT_EQ(walk.stmt("from other import *"), (Names{"other.*"}));
}

// Assigning an import call binds the target to the literal. __import__ is recognised without any
// import, but import_module only once importlib has been imported, so m stays unbound and n is
// bound. A relative literal is not resolved against the package: n.f gives .rel.f.
TEST(FullyQualifiedNameProvider, DynamicImportsBindLiteralAsWritten) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
m = importlib.import_module('a')
m
import importlib
n = importlib.import_module('.rel')
n.f
k = __import__('x.y')
k
k = __import__('z')
k
)");
  EXPECT_EQ(walk.expr("m"), (Names{"pkg.mod.m", "pkg.mod.m"}));
  EXPECT_EQ(walk.expr("n.f"), (Names{".rel", ".rel", ".rel.f", ".rel.f"}));
  // The assignment's own names are asked before it binds them.
  EXPECT_EQ(walk.stmt("k = __import__('x.y')"), (Names{"pkg.mod.k"}));
  EXPECT_EQ(walk.expr("k"), (Names{"x.y", "x.y"}));
  // k is already bound by the earlier assignment, so the target resolves to x.y before it is
  // rebound to z.
  EXPECT_EQ(walk.stmt("k = __import__('z')"), (Names{"x.y"}));
  EXPECT_EQ(walk.expr("k", 1), (Names{"z", "z"}));
}

// The alias is the name under which importlib was last imported, and import_module calls are
// recognised by it. "from importlib import" sets it to importlib, while a relative .importlib, the
// submodule importlib.util and a plain assignment leave it alone. Unlike bindings, it is not put
// back when a definition ends.
TEST(FullyQualifiedNameProvider, ImportlibAliasFollowsLatestImportAndOutlivesScopes) {
  struct Case { const char* source; std::optional<std::string> alias; };
  const Case cases[] = {
      {"from importlib import import_module", "importlib"},
      {"import importlib as il\nimport importlib", "importlib"},
      {"import importlib\nimport importlib as il", "il"},
      {"import importlib as il\nfrom .importlib import x\nimport importlib.util", "il"},
      {"def f():\n    import importlib as il", "il"},
      {"class C:\n    def f(self):\n        from importlib import x", "importlib"},
      {"importlib = 1", std::nullopt},
  };
  for (const Case& c : cases) {
    Walk walk("m", "/m.py", c.source);
    EXPECT_EQ(walk.provider.imports.importlib_alias, c.alias) << c.source;
  }
  // il is imported only inside f, yet the later call at module level is still recognised through
  // the alias, so m is bound to x.
  Walk walk("m", "/m.py", R"(
def f():
    import importlib as il
m = il.import_module('x')
m.y
)");
  EXPECT_EQ(walk.expr("m.y"), (Names{"x", "x", "x.y", "x.y"}));
  EXPECT_FALSE(walk.provider.imports.bindings.contains("il"));
}

// Inside the method the scope name C.m goes between module and name. A plain name or attribute
// gives the scoped form and then the plain one; a walrus gives only the scoped form; calls,
// subscripts and tuples give only the plain one, and a list display gives none.
TEST(FullyQualifiedNameProvider, ScopesQualifyDefinitionsAndNames) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
class C:
    version = 1
    def m(self):
        x = 1
        x
        f()
        (n := 1)
        self.a
        d.e[k]
        a, len
        [a]
        len
)");
  EXPECT_EQ(walk.stmt("class C:"), (Names{"pkg.mod.C"}));
  EXPECT_EQ(walk.stmt("version = 1"), (Names{"pkg.mod.C.version"}));
  EXPECT_EQ(walk.stmt("def m(self):"), (Names{"pkg.mod.C.m"}));
  EXPECT_EQ(walk.stmt("x = 1"), (Names{"pkg.mod.C.m.x"}));
  EXPECT_EQ(walk.expr("x"), (Names{"pkg.mod.C.m.x", "pkg.mod.x"}));
  EXPECT_EQ(walk.stmt("x"), (Names{"pkg.mod.x"}));
  EXPECT_EQ(walk.expr("f()"), (Names{"pkg.mod.f"}));
  // The key has no parentheses because the range of the expression leaves them out.
  EXPECT_EQ(walk.expr("n := 1"), (Names{"pkg.mod.C.m.n"}));
  // Both forms of self come before those of self.a: the order goes by name first and by form
  // second.
  EXPECT_EQ(walk.expr("self.a"), (Names{"pkg.mod.C.m.self", "pkg.mod.self", "pkg.mod.C.m.self.a", "pkg.mod.self.a"}));
  EXPECT_EQ(walk.expr("d.e[k]"), (Names{"pkg.mod.d", "pkg.mod.d.e"}));
  EXPECT_EQ(walk.expr("a, len"), (Names{"pkg.mod.a", "pkg.mod.len", "__builtin__.len"}));
  EXPECT_EQ(walk.expr("[a]"), Names{});
  // The qualified form of a builtin name is never a builtin.
  EXPECT_EQ(walk.expr("len"), (Names{"pkg.mod.C.m.len", "pkg.mod.len", "__builtin__.len"}));
}

// Assignments and nested definitions are placed in the scope run; global, nonlocal, type and
// expression statements are placed directly in the module; imports give what they import. A global
// statement does not change later ones: counter = 1 is still named under run.
TEST(FullyQualifiedNameProvider, StatementQualificationByKind) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
def run():
    global counter
    counter = 1
    nonlocal n
    counter += 1
    c: int = 1
    type T = int
    g(x)
    def inner(): pass
    class K: pass
    return x
    import os.path as p
    from . import a
    from ..x import a
)");
  EXPECT_EQ(walk.stmt("global counter"), (Names{"pkg.mod.counter"}));
  EXPECT_EQ(walk.stmt("counter = 1"), (Names{"pkg.mod.run.counter"}));
  EXPECT_EQ(walk.stmt("nonlocal n"), (Names{"pkg.mod.n"}));
  EXPECT_EQ(walk.stmt("counter += 1"), (Names{"pkg.mod.run.counter"}));
  EXPECT_EQ(walk.stmt("c: int = 1"), (Names{"pkg.mod.run.c"}));
  EXPECT_EQ(walk.stmt("type T = int"), (Names{"pkg.mod.T"}));
  EXPECT_EQ(walk.stmt("g(x)"), (Names{"pkg.mod.g"}));
  EXPECT_EQ(walk.stmt("def inner(): pass"), (Names{"pkg.mod.run.inner"}));
  EXPECT_EQ(walk.stmt("class K: pass"), (Names{"pkg.mod.run.K"}));
  EXPECT_EQ(walk.stmt("return x"), Names{});
  EXPECT_EQ(walk.stmt("import os.path as p"), (Names{"os.path"}));
  // The package is pkg, so the specs are pkg and pkg.a, each combined with a. One more dot with a
  // module part climbs above pkg and gives nothing.
  EXPECT_EQ(walk.stmt("from . import a"), (Names{"pkg.a", "pkg.a.a"}));
  EXPECT_EQ(walk.stmt("from ..x import a"), Names{});
}

// At module level the scope name is empty, so the name asked is just f and matches the import's
// binding. The function does not remove that binding, which is why the class still gives x.f.
TEST(FullyQualifiedNameProvider, DefinitionNamedLikeImportResolvesThroughBinding) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", "from x import f\ndef f(): pass\nclass f: pass");
  EXPECT_EQ(walk.stmt("def f(): pass"), (Names{"x.f"}));
  EXPECT_EQ(walk.stmt("class f: pass"), (Names{"x.f"}));
}

TEST(FullyQualifiedNameProvider, LocalImportsEndWithTheirDefinition) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
import json
def f():
    import ujson as json
    from helpers import *
    json.loads
json.loads
)");
  // The scoped name f.json matches no binding and gives the module and star candidates; the plain
  // json then gives ujson and helpers.json. The same pattern repeats for json.loads.
  EXPECT_EQ(walk.expr("json.loads"),
            (Names{"pkg.mod.f.json", "helpers.f.json", "ujson", "helpers.json", "pkg.mod.f.json.loads",
                   "helpers.f.json.loads", "ujson.loads", "helpers.json.loads"}));
  EXPECT_EQ(walk.expr("json.loads", 1), (Names{"json", "json", "json.loads", "json.loads"}));
  EXPECT_TRUE(walk.provider.imports.star_imports.empty());
  EXPECT_EQ(walk.provider.imports.bindings.size(), 1u);
  EXPECT_EQ(walk.provider.scope_name, "");
}

// Leaving a definition puts back the bindings and star imports of its entry: a key
// rebound inside gets its old value, a key bound inside goes, a star import that was
// already there stays, one added inside goes; nested definitions each put back theirs.
TEST(FullyQualifiedNameProvider, LeavingNestedDefinitionsRestoresImportsOfTheirEntry) {
  // helpers is star-imported both outside and inside f, so leaving f must tell a star import it
  // added from one that was already there.
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
import json
from helpers import *
def f():
    import ujson as json
    import tool
    from helpers import *
    from other import *
    def g():
        import x as json
        from third import *
        json.a
    json.b
json.c
)");
  auto sorted = [](Names names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  // With three star imports in force each form of a name has four candidates, so two names in two
  // forms make 16.
  EXPECT_EQ(sorted(walk.expr("json.a")),
            sorted({"pkg.mod.f.g.json", "helpers.f.g.json", "other.f.g.json", "third.f.g.json", "x",
                    "helpers.json", "other.json", "third.json", "pkg.mod.f.g.json.a", "helpers.f.g.json.a",
                    "other.f.g.json.a", "third.f.g.json.a", "x.a", "helpers.json.a", "other.json.a",
                    "third.json.a"}));
  // Back in f, third is gone and json means ujson again, which leaves 2 x 2 x 3 = 12 candidates.
  EXPECT_EQ(sorted(walk.expr("json.b")),
            sorted({"pkg.mod.f.json", "helpers.f.json", "other.f.json", "ujson", "helpers.json", "other.json",
                    "pkg.mod.f.json.b", "helpers.f.json.b", "other.f.json.b", "ujson.b", "helpers.json.b",
                    "other.json.b"}));
  // At module level the scoped and plain forms coincide, so each candidate comes twice.
  EXPECT_EQ(sorted(walk.expr("json.c")),
            sorted({"json", "helpers.json", "json", "helpers.json", "json.c", "helpers.json.c", "json.c",
                    "helpers.json.c"}));
  EXPECT_EQ(walk.provider.imports.bindings, (vorn::TextMap{{"json", "json"}}));
  EXPECT_EQ(walk.provider.imports.star_imports, (vorn::TextSet{"helpers"}));
  EXPECT_EQ(walk.provider.resolve_fully_qualified_name("tool"), (Names{"pkg.mod.tool", "helpers.tool"}));
}

// A definition extends the scope path on entry and restores it on exit. The statements after the
// nested bodies show the restoring: w is back under A.B, z under A, and y directly in the module.
TEST(FullyQualifiedNameProvider, NestedDefinitionsBuildScopePath) {
  Walk walk("m", "/m.py", R"(
class A:
    class B:
        async def c():
            v = 1
        w = 2
    z = 3
y = 4
)");
  EXPECT_EQ(walk.stmt("async def c():"), (Names{"m.A.B.c"}));
  EXPECT_EQ(walk.stmt("v = 1"), (Names{"m.A.B.c.v"}));
  EXPECT_EQ(walk.stmt("w = 2"), (Names{"m.A.B.w"}));
  EXPECT_EQ(walk.stmt("z = 3"), (Names{"m.A.z"}));
  EXPECT_EQ(walk.stmt("y = 4"), (Names{"m.y"}));
}

// Imports in if, else, with and try bodies stay in force after their block, and x in a loop gets
// no scope prefix. os, sys and re make the three bindings; the lambda and the comprehension add
// none.
TEST(FullyQualifiedNameProvider, OnlyDefinitionsOpenScopes) {
  Walk walk("pkg.mod", "/src/pkg/mod.py", R"(
if True:
    import os
    for i in y:
        x = 1
else:
    with a as b:
        import sys
try:
    import re
except E:
    pass
os.path
f = lambda q: q
[v for v in w]
)");
  EXPECT_EQ(walk.stmt("x = 1"), (Names{"pkg.mod.x"}));
  EXPECT_EQ(walk.expr("os.path"), (Names{"os", "os", "os.path", "os.path"}));
  EXPECT_EQ(walk.provider.imports.bindings.size(), 3u);
  EXPECT_EQ(walk.provider.scope_name, "");

  FullyQualifiedNameProvider provider("m", "/m.py");
  // For a statement that is no definition the returned scope has nothing to restore, so exit_scope
  // keeps the import made in between.
  FullyQualifiedNameProviderScope scope = provider.enter_scope(parse_statement("if x: pass"));
  EXPECT_FALSE(scope.previous_scope_name);
  EXPECT_FALSE(scope.import_changes_mark);
  provider.visit_stmt(parse_statement("import sys"));
  provider.exit_scope(std::move(scope));
  EXPECT_EQ(provider.resolve_fully_qualified_name("sys"), (Names{"sys"}));
}

// The package is the spec itself for an __init__.py, a __main__ module and a spec without a dot;
// otherwise the last component is dropped.
TEST(FullyQualifiedNameProvider, CurrentPackageFromSourcePath) {
  EXPECT_EQ(FullyQualifiedNameProvider("pkg", "/src/pkg/__init__.py").get_parent_package(), "pkg");
  EXPECT_EQ(FullyQualifiedNameProvider("pkg.mod", "/src/pkg/mod.py").get_parent_package(), "pkg");
  EXPECT_EQ(FullyQualifiedNameProvider("mod", "/src/mod.py").get_parent_package(), "mod");
  EXPECT_EQ(FullyQualifiedNameProvider("pkg.__main__", "/src/pkg/__main__.py").get_parent_package(), "pkg.__main__");
}

TEST(BuiltinNames, TableIsSortedAndHoldsTheBuiltins) {
  auto names = vorn::ast::builtin_names();
  EXPECT_EQ(names.size(), 159u);
  // The binary_search further down is meaningful only on a sorted table.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* builtin : {"len", "print", "__import__", "__build_class__", "__debug__", "Ellipsis", "None",
                              "BaseExceptionGroup", "PythonFinalizationError", "_IncompleteInputError", "aiter"}) {
    EXPECT_TRUE(vorn::ast::is_builtin_name(builtin)) << builtin;
  }
  for (const char* other : {"", "builtins", "self", "os", "Len", "len.x"}) {
    EXPECT_FALSE(vorn::ast::is_builtin_name(other)) << other;
  }
  // Every name of the table is found, and each one made a byte longer or shorter is
  // found exactly when the table holds it.
  for (std::string_view builtin : names) {
    EXPECT_TRUE(vorn::ast::is_builtin_name(builtin)) << builtin;
    // A changed name can itself be a builtin, as iter is aiter without its first letter, so the
    // expected answer comes from the table and not from a fixed false. The byte \xff is negative
    // where char is signed, which exercises a lookup that computes with the bytes.
    for (std::string near : {std::string(builtin) + "_", std::string(builtin) + "\xff", std::string(builtin.substr(1)),
                             std::string(builtin.substr(0, builtin.size() - 1))}) {
      EXPECT_EQ(vorn::ast::is_builtin_name(near), std::binary_search(names.begin(), names.end(), near)) << near;
    }
  }
}
