#pragma once

// A node built where it is stored. Handed to a list's emplace_back or to a Box, the node
// that `make` returns is constructed straight into the list's slot or the box's block:
// a returned node initialises its destination directly. Passing the returned node itself
// would move it there, which for a node costs a dispatch on its kind to move it and
// another to destroy what the move left behind.
//
//   list.emplace_back(Deferred{[&] { return parse_expression(); }});

#include <type_traits>

namespace vorn::ast {

template <class Make>
struct Deferred {
  Make make;

  operator std::invoke_result_t<Make&>() { return make(); }
};

template <class Make>
Deferred(Make) -> Deferred<Make>;

}  // namespace vorn::ast
