#pragma once

// Source text built at run time (a method's text joined from parts) and run by exec,
// eval or compile: the names the text reads are written inside the module's string
// literals, out of the counter's sight.

#include <string>
#include <string_view>

#include "common/ast/parser/lexer.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// Whether the module calls exec, eval or compile (by those names) on something other
// than a string literal. `text` is the module's source, looked at first: most modules
// never write these names.
bool runs_built_source(const ast::NodeList<ast::Stmt>& body, std::string_view text);

// The string literal that the call runs as source (exec("x.y = 1")), if it is one.
const ast::Expr* literal_source_run(const ast::Expr& expr);

// Calls visit(name) for each dotted name written in the text (a, then a.b, then a.b.c
// for the chain a.b.c), keywords left out. Bytes outside ASCII are taken as letters.
template <class Visit>
void for_each_dotted_name_in(std::string_view text, Visit visit);

// The literal text of a string or f-string expression, part by part.
template <class Visit>
void for_each_literal_text(const ast::Expr& expr, Visit visit);

// ----- templates -----

template <class Visit>
void for_each_dotted_name_in(std::string_view text, Visit visit) {
  auto is_start = [](unsigned char c) { return c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26 || c >= 0x80; };
  auto is_part = [&](unsigned char c) { return is_start(c) || static_cast<unsigned>(c - '0') < 10; };
  size_t index = 0;
  while (index < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[index]);
    // A name begins at a letter that does not go on a word or a number before it.
    if (!is_start(c) || (index > 0 && (is_part(static_cast<unsigned char>(text[index - 1])) || text[index - 1] == '.'))) {
      ++index;
      continue;
    }
    const size_t start = index;
    bool first = true;
    while (true) {
      size_t end = index;
      while (end < text.size() && is_part(static_cast<unsigned char>(text[end]))) ++end;
      std::string_view part = text.substr(index, end - index);
      if (first && ast::is_keyword_text(part)) {
        index = end;
        break;
      }
      visit(text.substr(start, end - start));
      first = false;
      index = end;
      if (index + 1 < text.size() && text[index] == '.' && is_start(static_cast<unsigned char>(text[index + 1]))) {
        ++index;
        continue;
      }
      break;
    }
  }
}

template <class Visit>
void for_each_literal_text(const ast::Expr& expr, Visit visit) {
  if (const auto* literal = expr.as<ast::ExprStringLiteral>()) {
    for (const ast::StringLiteral& part : literal->value.parts()) visit(std::string_view(part.value));
    return;
  }
  const auto* fstring = expr.as<ast::ExprFString>();
  if (fstring == nullptr) return;
  for (const ast::FStringValuePart& part : fstring->value.parts()) {
    if (const auto* literal = std::get_if<ast::StringLiteral>(&part.node)) {
      visit(std::string_view(literal->value));
      continue;
    }
    for (const ast::InterpolatedStringElement& element : std::get<ast::FStringPart>(part.node).elements) {
      if (const auto* text = std::get_if<ast::InterpolatedStringLiteralElement>(&element.node)) {
        visit(std::string_view(text->value));
      }
    }
  }
}

}  // namespace vorn::treeshake
