#pragma once

// A parsed module as JSON in the shape of CPython's `ast` tree, so that our tree can be
// compared with the one `ast.parse` builds (tools/ast_json.py writes CPython's side).
//
// - Every node is an object: "_type" (the ast class name), then the class's fields in
//   ast's order, then lineno, col_offset, end_lineno, end_col_offset where ast has them
//   (columns in UTF-8 bytes). Operators and contexts are nodes without fields.
// - Our tree is mapped to ast's shape: elif/else clauses become nested If nodes and
//   orelse lists, literals become Constant, the parts of an implicitly concatenated string
//   become one Constant, JoinedStr or TemplateStr, with adjacent literal text merged as
//   ast merges it.
// - Constant values are tagged objects: {"str": ...}, {"bytes": "<hex>"}, {"bool": true},
//   {"None": null}, {"Ellipsis": null}, and {"int": ...}, {"float": ...}, {"complex": ...}
//   holding the number as written in the source (CPython's side holds the value's repr:
//   tools/ast_json.py normalises ours by evaluating the written text).
// - Strings are written with ASCII escapes only (\uXXXX, surrogate pairs above U+FFFF;
//   lone surrogates as themselves), exactly as Python's json.dumps does by default.
// - type_comment fields are null and type_ignores is empty (the parse has no type comments).

#include <string>
#include <string_view>

#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

// `text` is the module text the tree was parsed from (positions are computed from it).
std::string dump_ast_json(const ModModule& module, std::string_view text);

}  // namespace vorn::ast
