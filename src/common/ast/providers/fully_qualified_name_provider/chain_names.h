#pragma once

// The fully qualified names of the links of one long chain of attributes, calls and
// subscripts (a.b().b()... past the doubling limit of full names), found once for the
// chain's outermost link. Each link's full names are the first full names of the
// outermost link's (links_sharing_full_names), so each link's fully qualified names are
// the first names of the outermost link's, resolved the way the link's kind is resolved:
// a reader asking about every link in turn reads views of one list instead of building,
// for a chain of n links, n lists of up to n names of up to n bytes each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/ast/full_name/name_list.h"
#include "common/ast/syntax/expr.h"

namespace vorn::ast {

// How an expression's full names become fully qualified names, by its kind: a name or
// an attribute may be local or global, a walrus target is local, anything else (a call,
// a subscript, a tuple) is taken as written.
enum class NameResolution { kInScopeAndAsWritten, kAsWritten, kInScope };

inline NameResolution resolution_of(ExprKind kind) {
  if (kind == ExprKind::NamedExpr) return NameResolution::kInScope;
  if (kind == ExprKind::Attribute || kind == ExprKind::Name) return NameResolution::kInScopeAndAsWritten;
  return NameResolution::kAsWritten;
}

struct ChainNames {
  const Expr* top = nullptr;
  uint64_t id = 0;  // unique among the chains of one provider
  NameList full_names;  // of `top`
  // Each link, `top` included, and how many of full_names are its own.
  std::unordered_map<const Expr*, size_t> links;

  struct Resolved {
    bool built = false;
    NameList names;  // with their hashes
    // ends[i]: how many names the first i full names give.
    std::vector<size_t> ends;
  };
  // By NameResolution, each built when a link of its kind is first asked about.
  std::array<Resolved, 3> resolved;
};

// A link's names, read where its chain keeps them.
struct SharedNames {
  NameListSlice names;
  uint64_t chain = 0;  // the id of the chain
  bool starts_chain = false;  // the expression is the chain's outermost link
};

}  // namespace vorn::ast
