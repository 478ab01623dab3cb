// The tree's copy and comparison are instantiated here once, so that a node type that
// cannot be copied or compared fails the build of the core library itself.
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

template class Box<Expr>;
template class Box<Stmt>;
template class Box<Pattern>;

}  // namespace vorn::ast
