#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ast/children/walk_children.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/providers/fully_qualified_name_provider/resolved_names.h"
#include "common/collections/seeded_hash.h"
#include "parse_snippet.h"

using vorn::ast::ChildrenVisitor;
using vorn::ast::Expr;
using vorn::ast::FullyQualifiedNameProvider;
using vorn::ast::FullyQualifiedNameProviderScope;
using vorn::ast::NameList;
using vorn::ast::NodeList;
using vorn::ast::ResolvedNames;
using vorn::ast::Stmt;
using vorn::test::parse_statements;

namespace {

// Scopes, imports inside and outside definitions, star imports, decorators, bases,
// comprehensions, lambdas, walrus targets, strings and match statements: everything
// that makes a name resolve differently in one place than in another.
constexpr const char* kModule = R"(
from __future__ import annotations
import os.path as osp
from . import sibling
from .. import *
from pkg.base import Base, register as reg

def deco(f):
    return f

@deco
@reg(Base)
class C(Base, metaclass=type):
    from .inner import helper
    def deco(f):
        return f
    @deco
    def method(self, x: Base = osp.join) -> sibling.T:
        import json
        return [helper(y) for y in x if (z := json.loads(y))] + [lambda q: q.attr]
    class D(C.deco):
        pass

def outer():
    from pkg import late
    def inner():
        return late.value, f"{os.sep!r:>{width}}", deco
    return inner

match sibling.value:
    case Base(x=1) if reg:
        pass
    case {"k": osp.sep}:
        pass

try:
    from fast import speedup
except ImportError:
    speedup = None
finally:
    del speedup
)";

// The walk a counter makes with its own provider: at each node, the names the provider
// gives there, to compare with what the names found ahead give for the same node.
class CheckingWalk final : public ChildrenVisitor {
 public:
  explicit CheckingWalk(const ResolvedNames& ahead) : ahead_(ahead), provider_("pkg.sub.mod", "pkg/sub/mod.py") {}

  void visit_stmt(const Stmt& stmt) override {
    NameList expected;
    NameList found;
    provider_.append_stmt_fully_qualified_names(stmt, expected);
    // Asked in walk order, every node is known.
    EXPECT_TRUE(ahead_.append_stmt_names(stmt, found));
    EXPECT_EQ(found.to_vector(), expected.to_vector());
    ++nodes;
    FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
    provider_.visit_stmt(stmt);
    walk_stmt_children(stmt, *this);
    provider_.exit_scope(std::move(scope));
  }

  void visit_expr(const Expr& expr) override {
    NameList expected;
    NameList found;
    // Appended after names already there, as a caller's list may hold some.
    expected.push_back("before");
    found.push_back("before");
    provider_.append_expr_fully_qualified_names(expr, expected);
    EXPECT_TRUE(ahead_.append_expr_names(expr, found));
    EXPECT_EQ(found.to_vector(), expected.to_vector());
    ++nodes;
    walk_expr_children(expr, *this);
  }

  size_t nodes = 0;

 private:
  const ResolvedNames& ahead_;
  FullyQualifiedNameProvider provider_;
};

// How many nodes the walk compared.
size_t check_every_node(const std::string& source) {
  NodeList<Stmt> body = parse_statements(source);
  ResolvedNames ahead(body, "pkg.sub.mod", "pkg/sub/mod.py");
  EXPECT_EQ(ahead.module_spec(), "pkg.sub.mod");
  CheckingWalk walk(ahead);
  for (const Stmt& stmt : body) walk.visit_stmt(stmt);
  return walk.nodes;
}

}  // namespace

TEST(ResolvedNamesTest, GivesEachNodeTheNamesTheProviderGivesAtItsPlace) {
  EXPECT_GT(check_every_node(kModule), 80u);
  // Enough nodes that the table grows several times.
  std::string many;
  for (int i = 0; i < 2000; ++i) many.append("x").append(std::to_string(i)).append(" = osp.join(x, C.deco)\n");
  // Each line: the statement, its target, the call, osp.join, osp, x, C.deco and C.
  EXPECT_EQ(check_every_node(std::string(kModule).append(many)), check_every_node(kModule) + 2000 * 8);
}

TEST(ResolvedNamesTest, ADecoratorAskedAboutOutsideItsPlaceResolvesDifferently) {
  // Why a reader asking out of place must go to the provider: in the method's scope the
  // decorator is C.method.deco or deco, before that scope is entered C.deco or deco.
  NodeList<Stmt> body = parse_statements("class C:\n    def deco(f): return f\n    @deco\n    def method(self): pass\n");
  ResolvedNames ahead(body, "m", "m.py");
  const auto& method = *body[0].as<vorn::ast::StmtClassDef>()->body[1].as<vorn::ast::StmtFunctionDef>();
  const Expr& decorator = *method.decorators[0].expression;
  NameList at_its_place;
  ASSERT_TRUE(ahead.append_expr_names(decorator, at_its_place));
  EXPECT_EQ(at_its_place.to_vector(), (std::vector<std::string>{"m.C.method.deco", "m.deco"}));

  FullyQualifiedNameProvider provider("m", "m.py");
  FullyQualifiedNameProviderScope class_scope = provider.enter_scope(body[0]);
  NameList before_the_method;
  provider.append_expr_fully_qualified_names(decorator, before_the_method);
  EXPECT_EQ(before_the_method.to_vector(), (std::vector<std::string>{"m.C.deco", "m.deco"}));
  provider.exit_scope(std::move(class_scope));
}

TEST(ResolvedNamesTest, KnowsNothingOfNodesOutsideTheModule) {
  NodeList<Stmt> body = parse_statements("x = 1\n");
  NodeList<Stmt> other = parse_statements("x = 1\n");
  ResolvedNames ahead(body, "m", "m.py");
  NameList names;
  EXPECT_FALSE(ahead.append_stmt_names(other[0], names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ahead.append_stmt_names(body[0], names));
  EXPECT_EQ(names.to_vector(), std::vector<std::string>{"m.x"});
}

TEST(ResolvedNamesTest, FindsNodesAskedAboutOutOfWalkOrder) {
  std::string source;
  for (int i = 0; i < 100; ++i) source.append("x").append(std::to_string(i)).append(" = 1\n");
  NodeList<Stmt> body = parse_statements(source);
  ResolvedNames ahead(body, "m", "m.py");
  for (size_t index : {99u, 0u, 50u, 51u, 10u}) {
    NameList names;
    EXPECT_TRUE(ahead.append_stmt_names(body[index], names));
    EXPECT_EQ(names.to_vector(), std::vector<std::string>{"m.x" + std::to_string(index)});
  }
}

// The names come with their seeded hashes into a list that has hashes for all its names;
// a name added another way leaves the list without for good, until it is cleared.
TEST(ResolvedNamesTest, HandsTheNamesOverWithTheirHashes) {
  NodeList<Stmt> body = parse_statements("import os\nx = os.sep\n");
  ResolvedNames ahead(body, "m", "m.py");
  NameList names;
  ASSERT_TRUE(ahead.append_stmt_names(body[1], names));
  ASSERT_TRUE(names.has_hashes());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.hash(0), vorn::seeded_hash_bytes("m.x"));

  names.push_back("other");
  EXPECT_FALSE(names.has_hashes());
  ASSERT_TRUE(ahead.append_stmt_names(body[1], names));
  EXPECT_FALSE(names.has_hashes());
  EXPECT_EQ(names.to_vector(), (std::vector<std::string>{"m.x", "other", "m.x"}));
  names.erase(1, 2);
  EXPECT_FALSE(names.has_hashes());

  names.clear();
  EXPECT_TRUE(names.has_hashes());
  const Expr& value = *body[1].as<vorn::ast::StmtAssign>()->value;
  ASSERT_TRUE(ahead.append_stmt_names(body[1], names));
  ASSERT_TRUE(ahead.append_expr_names(value, names));
  ASSERT_TRUE(names.has_hashes());
  for (size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(names.hash(index), vorn::seeded_hash_bytes(names[index])) << names[index];
  }
}
