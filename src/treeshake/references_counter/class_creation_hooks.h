#pragma once

// The hooks that run when a class is created: a base's `__init_subclass__` (given the
// new class) and a metaclass's `__new__` (which makes it) and `__init__` (given it). A
// hook that only sets attributes on the new class itself (`cls.name = ...`, calling the
// same hook of `super()`) stores it nowhere outside it: creating the class registers it
// nowhere, and its subclasses follow the ordinary rules.

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// Whether the hook (`__init_subclass__`, `__new__` or `__init__`) only sets attributes
// on the class it is given or makes: its statements are docstrings, `pass`, assignments
// to attributes of the class, the call of the same hook of `super()` (in `__new__`,
// bound to a name that then stands for the class, and returned), and `if` statements of
// such; nothing in them calls anything else (a call may store the class anywhere).
bool sets_only_attributes_of_the_class(const ast::StmtFunctionDef& hook);

}  // namespace vorn::treeshake
