#pragma once

// Where a statement's text lies, for the edits that cut it or parts of it.

#include <cstdint>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// Where a statement's text starts: its first decorator, if any.
inline uint32_t text_start(const ast::Stmt& stmt) {
  if (const auto* function = stmt.as<ast::StmtFunctionDef>(); function && !function->decorators.empty()) {
    return function->decorators.front().range.start;
  }
  if (const auto* class_def = stmt.as<ast::StmtClassDef>(); class_def && !class_def->decorators.empty()) {
    return class_def->decorators.front().range.start;
  }
  return stmt.range().start;
}

// Where the header of a definition ends, at the latest: its body's comments come after.
inline uint32_t header_end(const ast::Stmt& stmt) {
  if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
    return function->returns ? function->returns->range().end : function->parameters->range.end;
  }
  if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
    if (class_def->arguments) return class_def->arguments->range.end;
    if (class_def->type_params) return class_def->type_params->range.end;
  }
  return stmt.range().start;
}

}  // namespace vorn::treeshake
