#include "common/ast/generate_source.h"

#include "common/ast/codegen/generator.h"
#include "common/ast/codegen/style_detector.h"

namespace vorn::ast {

std::string generate_source(const NodeList<Stmt>& statements, const ParsedModule& parsed, std::string_view text) {
  Generator generator(detect_style(parsed.tokens, text), text);
  // Regenerated text is about as long as the text parsed (comments and blank lines go,
  // spaces around operators come); growing from empty would copy it several times.
  generator.reserve(text.size() + text.size() / 4 + 64);
  for (const Stmt& stmt : statements) generator.print_statement(stmt);
  // A last `pass` writes out the separator still pending after the last statement;
  // then the `pass` itself is dropped.
  generator.print_statement(StmtPass{});
  std::string result = generator.take_text();
  result.resize(result.size() - 4);
  return result;
}

}  // namespace vorn::ast
