/*
 * Runs parse_module and takes the statement list out of its result, or passes its error on
 * unchanged.
 */
#include "common/ast/parse_python_source.h"

#include "common/ast/parser/parser.h"

namespace vorn::ast {

Result<NodeList<Stmt>, ParseError> parse_python_source(std::string_view text) {
  auto parsed = parse_module(text);
  if (!parsed) return make_err(std::move(parsed).error());
  return std::move(parsed).value().module.body;
}

}  // namespace vorn::ast
