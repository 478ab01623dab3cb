#pragma once

// Statement lists: the entry point of a walk, and the walker of every nested body.

#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"

namespace vorn::ast {

// Offers a deep copy of each statement to `visit_stmt` and returns the kept results
// in order. `statements` itself is left as it was, so a caller can walk a module it
// still needs (and a hook that stops the walk leaves the input intact).
template <class T>
std::vector<Stmt> walk_body(T& transformer, const std::vector<Stmt>& statements) {
  return offer_copies(transformer, statements);
}

}  // namespace vorn::ast
