#pragma once

// The whole syntax tree: include this to work with parsed modules.

#include "common/ast/syntax/expr.h"
#include "common/ast/syntax/pattern.h"
#include "common/ast/syntax/stmt.h"
