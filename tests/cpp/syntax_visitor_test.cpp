#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/ast/parse_python_source.h"
#include "common/ast/visitor/syntax_visitor.h"

using namespace vorn::ast;

namespace {

// Records the names met, in the order the walk meets them, and counts the nodes.
class NameRecorder : public SyntaxVisitor {
 public:
  void visit_stmt(const Stmt& stmt) override {
    ++statements;
    walk_children(stmt);
  }
  void visit_expr(const Expr& expr) override {
    if (const auto* name = expr.as<ExprName>()) names.push_back(name->id);
    walk_children(expr);
  }
  void visit_pattern(const Pattern& pattern) override {
    ++patterns;
    walk_children(pattern);
  }

  std::vector<std::string> names;
  int statements = 0;
  int patterns = 0;
};

// Every expression position of the grammar holds a name v<N>; the names are written in
// increasing order, so a walk in source order meets them sorted. Other identifiers
// (definitions, parameters, attributes, keywords, imports, captures) do not start with v.
constexpr const char* kEveryPosition = R"PY(
@v1(v2)
def f[T: v3 = v4, *Ts = v5, **P = v6](a: v7 = v8, /, b: v9 = v10, *c: v11, d: v12 = v13, **e: v14) -> v15:
    global g
    return v16
@v17
class C[T: v18](v19, *v20, k=v21, **v22):
    x: v23 = v24
del v25, v26[v27]
type Alias[T = v28] = v29
v30 = v31 = v32
v33 += v34
for v35 in v36:
    v37
else:
    v38
async def h():
    async for v39 in v40: pass
    async with v41 as v42, v43: pass
    await v44
while v45:
    v46
else:
    v47
if v48:
    v49
elif v50:
    v51
else:
    v52
with v53 as (v54, v55):
    v56
match v57:
    case [1, *rest] if v58:
        v59
    case {v60.k: [p], **kw}:
        v61
    case v62.Point(q, r=v63.s) | v64.T():
        v65
raise v66 from v67
try:
    v68
except* v69 as err:
    v70
else:
    v71
finally:
    v72
assert v73, v74
import m1, m2 as m3
from . import m4
v75 and v76 or (v77 := v78)
v79 + -v80
lambda a=v81, *, b=v82: v83
v84 if v85 else v86
{v87: v88, **v89}
{v90, v91}
[v92 for v93 in v94 if v95 for v96 in v97]
{v98 for v99 in v100}
{v101: v102 for v103 in v104}
(v105 for v106 in v107)
def gen():
    yield v108
    yield from v109
v110 < v111 < v112
v113(v114, *v115, k=v116, *v117, **v118)
f"{v119!r:{v120}>{v121}} {v122=}" "plain" f"{v123}"
t"{v124} {v125:{v126}}"
v127.attr
v128[v129:v130:v131, v132]
[*v133, v134]
(v135, v136)
"literal"; b"bytes"; 1; 1.5; True; None; ...
)PY";

}  // namespace

TEST(SyntaxVisitor, MeetsEveryExpressionOnceInSourceOrder) {
  auto statements = parse_python_source(kEveryPosition);
  ASSERT_TRUE(statements) << statements.error().debug_rendering();
  NameRecorder recorder;
  recorder.walk_body(statements.value());

  std::vector<std::string> expected;
  std::string text(kEveryPosition);
  std::regex name_pattern(R"(\bv\d+\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name_pattern); it != std::sregex_iterator(); ++it) {
    expected.push_back(it->str());
  }
  ASSERT_EQ(expected.size(), 136u);
  std::vector<std::string> met;
  for (const std::string& name : recorder.names) {
    if (std::regex_match(name, name_pattern)) met.push_back(name);
  }
  EXPECT_EQ(met, expected);
  // Patterns: [1, *rest] (3), {v60.k: [p], **kw} (3), v62.Point(q, r=v63.s) | v64.T() (5).
  EXPECT_EQ(recorder.patterns, 11);
}

namespace {

// Stops at function definitions: an override that does not walk the children skips them.
class ModuleLevelOnly : public SyntaxVisitor {
 public:
  void visit_stmt(const Stmt& stmt) override {
    ++statements;
    if (!stmt.is<StmtFunctionDef>()) walk_children(stmt);
  }
  void visit_expr(const Expr& expr) override {
    if (const auto* name = expr.as<ExprName>()) names.push_back(name->id);
    walk_children(expr);
  }

  std::vector<std::string> names;
  int statements = 0;
};

}  // namespace

TEST(SyntaxVisitor, AHookThatDoesNotWalkSkipsTheChildren) {
  auto statements = parse_python_source("@d\ndef f(a=b):\n    c\n    d\nif e:\n    g\n");
  ASSERT_TRUE(statements);
  ModuleLevelOnly visitor;
  visitor.walk_body(statements.value());
  EXPECT_EQ(visitor.names, (std::vector<std::string>{"e", "g"}));
  EXPECT_EQ(visitor.statements, 3);
}

TEST(SyntaxVisitor, DeepNestingStaysWithinTheStack) {
  // Nearly as deep as the parser allows: a chain of prefix operators.
  std::string text;
  for (int i = 0; i < 3400; ++i) text += "-";
  text += "v1";
  auto statements = parse_python_source(text);
  ASSERT_TRUE(statements) << statements.error().debug_rendering();
  NameRecorder recorder;
  recorder.walk_body(statements.value());
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"v1"}));
}
