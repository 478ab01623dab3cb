#pragma once

// Statement lists: the entry point of a walk, and the walker of every nested body.

#include <utility>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"

namespace vorn::ast {

// Offers a deep copy of each statement to `visit_stmt` and returns the kept results in
// order. `statements` itself is left as it was, so a caller can walk a module it still
// needs, and a walk that stops leaves it intact.
template <class T>
NodeList<Stmt> walk_body(T& transformer, const NodeList<Stmt>& statements) {
  return offer_copies(transformer, statements);
}

// The same for a list its caller gives up, such as the body of a statement being walked:
// its statements are offered themselves rather than copies, so that a statement nested
// several levels deep is copied once, by the outermost walk, and not once per level.
template <class T>
NodeList<Stmt> walk_body(T& transformer, NodeList<Stmt>&& statements) {
  offer_each(transformer, statements);
  return std::move(statements);
}

}  // namespace vorn::ast
