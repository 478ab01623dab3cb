#pragma once

#include "common/ast/syntax/stmt.h"

namespace vorn::treeshake {

// `if __name__ == "__main__":`, either side of the `==` being the name. The string
// may be written in implicitly concatenated parts.
bool is_main_guard(const ast::StmtIf& if_stmt);

}  // namespace vorn::treeshake
