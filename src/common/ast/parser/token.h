#pragma once

// Tokens of the module text. The parser's module entry point returns them with the
// tree; the style detector reads indents, non-logical newlines, strings and f-string
// starts from them.
//
// A token is a kind and a byte range, nothing else: its text is the range's slice of
// the module text. Operators, delimiters and hard keywords each have their own kind so
// that the parser can switch on the kind alone; soft keywords (`match`, `case`, `type`,
// `_`) are names, told apart by their text.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/ast/syntax/range.h"

namespace vorn::ast {

// The kinds, their names and texts are listed once, in token_kinds.def.
enum class TokenKind : uint8_t {
#define TOKEN(kind) kind,
#define OPERATOR(kind, text) kind,
#define KEYWORD(kind, text) kind,
#include "common/ast/parser/token_kinds.def"
};

inline constexpr TokenKind kOperatorKinds[] = {
#define OPERATOR(kind, text) TokenKind::kind,
#include "common/ast/parser/token_kinds.def"
};
inline constexpr TokenKind kKeywordKinds[] = {
#define KEYWORD(kind, text) TokenKind::kind,
#include "common/ast/parser/token_kinds.def"
};

inline constexpr TokenKind kFirstOperatorKind = kOperatorKinds[0];
inline constexpr TokenKind kLastOperatorKind = kOperatorKinds[std::size(kOperatorKinds) - 1];
inline constexpr TokenKind kFirstKeywordKind = kKeywordKinds[0];
inline constexpr TokenKind kLastKeywordKind = kKeywordKinds[std::size(kKeywordKinds) - 1];

// is_operator and is_keyword compare with a group's ends: each group is one run.
static_assert(static_cast<size_t>(kLastOperatorKind) - static_cast<size_t>(kFirstOperatorKind) + 1 ==
                  std::size(kOperatorKinds),
              "the operators of token_kinds.def are listed in one run");
static_assert(static_cast<size_t>(kLastKeywordKind) - static_cast<size_t>(kFirstKeywordKind) + 1 ==
                  std::size(kKeywordKinds),
              "the keywords of token_kinds.def are listed in one run");

inline constexpr bool is_operator(TokenKind kind) {
  return kind >= kFirstOperatorKind && kind <= kLastOperatorKind;
}

inline constexpr bool is_keyword(TokenKind kind) {
  return kind >= kFirstKeywordKind && kind <= kLastKeywordKind;
}

// Tokens the grammar never sees: comments and line breaks that do not end a logical line.
inline constexpr bool is_trivia(TokenKind kind) {
  return kind == TokenKind::Comment || kind == TokenKind::NonLogicalNewline;
}

struct Token {
  TokenKind kind;
  Range range;

  std::string_view text(std::string_view source) const {
    return source.substr(range.start, range.end - range.start);
  }
};

// The kind's name as written in token_kinds.def ("LeftParen", "If", ...), for tests and tools.
std::string_view token_kind_name(TokenKind kind);

// The text of an operator or keyword kind ("(", "if", ...); empty for the other kinds.
std::string_view token_kind_text(TokenKind kind);

}  // namespace vorn::ast
