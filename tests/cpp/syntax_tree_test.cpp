/*
 * Checks how syntax nodes behave as values: a copied tree is equal but independent, kind and range
 * follow the node that is held, and a string value knows whether it is concatenated.
 */
#include <gtest/gtest.h>

#include "common/ast/syntax/nodes.h"

using namespace vorn::ast;

namespace {

Expr name(std::string id, uint32_t start) {
  // The end is the start plus the length of the id, so "abc" at 3 covers 3 to 6.
  return ExprName{Range{start, start + static_cast<uint32_t>(id.size())}, std::move(id), ExprContext::Load};
}

}  // namespace

TEST(SyntaxTree, CopyIsDeepAndEqual) {
  Expr call = ExprCall{Range{0, 6}, Box<Expr>(name("f", 0)), Arguments{Range{1, 6}, {name("a", 2), name("b", 4)}, {}}};
  Stmt stmt = StmtExpr{Range{0, 6}, Box<Expr>(call)};
  Stmt copy = stmt;
  EXPECT_EQ(copy, stmt);
  auto* copied_call = copy.as<StmtExpr>()->value->as<ExprCall>();
  ASSERT_NE(copied_call, nullptr);
  // The change goes through two boxes of the copy. If the boxes shared their contents, the
  // original would lose its second argument too and the trees would still be equal.
  copied_call->arguments.args.pop_back();
  EXPECT_NE(copy, stmt);
  EXPECT_EQ(stmt.as<StmtExpr>()->value->as<ExprCall>()->arguments.args.size(), 2u);
}

TEST(SyntaxTree, KindsFollowAlternatives) {
  EXPECT_EQ(name("x", 0).kind(), ExprKind::Name);
  EXPECT_EQ(Expr(ExprSlice{}).kind(), ExprKind::Slice);
  EXPECT_EQ(Stmt(StmtContinue{}).kind(), StmtKind::Continue);
  EXPECT_EQ(Pattern(PatternMatchOr{}).kind(), PatternKind::MatchOr);
  EXPECT_EQ(name("abc", 3).range(), (Range{3, 6}));
}

TEST(SyntaxTree, StringValueShapes) {
  StringLiteral a{Range{0, 3}, "a", {}};
  StringLiteral b{Range{4, 7}, "b", {}};
  auto single = StringLiteralValue::single(a);
  auto both = StringLiteralValue::concatenated({a, b});
  EXPECT_FALSE(single.is_concatenated());
  EXPECT_TRUE(both.is_concatenated());
  EXPECT_EQ(both.parts().size(), 2u);
}
