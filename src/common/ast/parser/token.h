#pragma once

// Tokens of the module text. The parser's module entry point returns them with the
// tree; the style detector reads indents, non-logical newlines, strings and f-string
// starts from them.
//
// A token is a kind and a byte range, nothing else: its text is the range's slice of
// the module text. Operators, delimiters and hard keywords each have their own kind so
// that the parser can switch on the kind alone; soft keywords (`match`, `case`, `type`,
// `_`) are names, told apart by their text.

#include <cstdint>
#include <string_view>

#include "common/ast/syntax/range.h"

namespace vorn::ast {

enum class TokenKind : uint8_t {
  Name,
  Int,      // every integer form: decimal, 0x, 0o, 0b, with underscores
  Float,    // with a point or an exponent
  Complex,  // ends in j or J
  // A plain or bytes string, whole: prefix, quotes and body.
  String,
  // f-strings and t-strings are token sequences:
  //   Start (prefix and opening quote), then any mix of
  //   Middle (a run of literal text, as written: escapes and doubled braces undecoded)
  //   and replacement fields `{` expression-tokens [`=`] [`!` Name] [`:` format spec] `}`,
  //   where a format spec is again Middles and nested replacement fields,
  //   then End (the closing quote).
  FStringStart,
  FStringMiddle,
  FStringEnd,
  TStringStart,
  TStringMiddle,
  TStringEnd,
  Comment,            // from `#` to the end of the line, the line break excluded
  Newline,            // the end of a logical line (empty range for a missing last line break)
  NonLogicalNewline,  // a line break inside brackets, or on a blank or comment line
  Indent,             // the leading white space of the line that opens a block
  Dedent,             // empty range at the first token of the line that closes a block
  EndOfFile,          // empty range at the end of the text

  // Operators and delimiters.
  LeftParen,         // (
  RightParen,        // )
  LeftBracket,       // [
  RightBracket,      // ]
  LeftBrace,         // {
  RightBrace,        // }
  Colon,             // :
  Comma,             // ,
  Semicolon,         // ;
  Plus,              // +
  Minus,             // -
  Star,              // *
  Slash,             // /
  VerticalBar,       // |
  Ampersand,         // &
  Less,              // <
  Greater,           // >
  Equal,             // =
  Dot,               // .
  Percent,           // %
  EqualEqual,        // ==
  NotEqual,          // !=
  LessGreater,       // <> (only ever a syntax error)
  LessEqual,         // <=
  GreaterEqual,      // >=
  Tilde,             // ~
  Circumflex,        // ^
  LeftShift,         // <<
  RightShift,        // >>
  DoubleStar,        // **
  PlusEqual,         // +=
  MinusEqual,        // -=
  StarEqual,         // *=
  SlashEqual,        // /=
  PercentEqual,      // %=
  AmpersandEqual,    // &=
  VerticalBarEqual,  // |=
  CircumflexEqual,   // ^=
  LeftShiftEqual,    // <<=
  RightShiftEqual,   // >>=
  DoubleStarEqual,   // **=
  DoubleSlash,       // //
  DoubleSlashEqual,  // //=
  At,                // @
  AtEqual,           // @=
  Arrow,             // ->
  Ellipsis,          // ...
  ColonEqual,        // :=
  Exclamation,       // ! (the conversion mark of a replacement field)

  // Hard keywords.
  False,
  None,
  True,
  And,
  As,
  Assert,
  Async,
  Await,
  Break,
  Class,
  Continue,
  Def,
  Del,
  Elif,
  Else,
  Except,
  Finally,
  For,
  From,
  Global,
  If,
  Import,
  In,
  Is,
  Lambda,
  Nonlocal,
  Not,
  Or,
  Pass,
  Raise,
  Return,
  Try,
  While,
  With,
  Yield,
};

inline constexpr TokenKind kFirstOperatorKind = TokenKind::LeftParen;
inline constexpr TokenKind kLastOperatorKind = TokenKind::Exclamation;
inline constexpr TokenKind kFirstKeywordKind = TokenKind::False;
inline constexpr TokenKind kLastKeywordKind = TokenKind::Yield;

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

// The kind's name as written in this file ("LeftParen", "If", ...), for tests and tools.
std::string_view token_kind_name(TokenKind kind);

}  // namespace vorn::ast
