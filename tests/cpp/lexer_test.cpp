/*
 * Runs lex_module over short Python sources and compares the result, a list of tokens with kinds
 * and byte ranges or an error with message, kind and range, with what is expected. Most tests are
 * tables of sources: kinds_of flattens a lexed source into one line of kind names, and
 * expect_kinds compares that line with the row's. Ranges, error kinds, limits and the texts of
 * single kinds are checked on the lexed module directly. The last two tests try every
 * four-character text over a small alphabet and read the prefix and quotes of string tokens.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ast/parser/lexer.h"

using namespace vorn::ast;
using namespace std::literals;

namespace {

// The kinds of the stream, space-separated; EndOfFile is left out, as every valid stream
// ends with it (checked separately).
std::string kinds_of(std::string_view source) {
  // An error becomes text as well, so a source that fails unexpectedly shows the lexer's message
  // in the mismatch, and no tokens gathered before the error are mistaken for a result.
  LexedModule lexed = lex_module(source);
  if (lexed.error) return "error: " + lexed.error->message;
  std::string out;
  for (const Token& token : lexed.tokens) {
    if (token.kind == TokenKind::EndOfFile) continue;
    if (!out.empty()) out += ' ';
    out += token_kind_name(token.kind);
  }
  return out;
}

// The source is a C string and so ends at its first null byte; a text that holds one needs a
// string_view with its length, as in the table of errors. An expected line of "" means that the
// stream holds nothing but EndOfFile.
struct KindsCase {
  const char* source;
  const char* kinds;
};

void expect_kinds(const KindsCase* cases, size_t count) {
  // A row that differs is reported with its source and the loop goes on, so one run shows every
  // failing row of a table.
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(kinds_of(cases[i].source), cases[i].kinds) << "source: " << cases[i].source;
  }
}

}  // namespace

TEST(Lexer, NamesKeywordsAndOperators) {
  // The longest match wins: "ifx" is one Name, not If and a Name, and "**=" is one token, not
  // DoubleStar and Equal. Soft keywords such as match and type come out as Name, which leaves
  // their meaning to the parser. The rows have no line break at their end unless they show one,
  // yet a Newline still closes the statement.
  const KindsCase cases[] = {
      {"x", "Name Newline"},
      {"if x: pass\n", "If Name Colon Pass Newline"},
      {"match = case = type = _", "Name Equal Name Equal Name Equal Name Newline"},
      {"a += b ** -c // d", "Name PlusEqual Name DoubleStar Minus Name DoubleSlash Name Newline"},
      {"a **= b //= c >>= d <<= e", "Name DoubleStarEqual Name DoubleSlashEqual Name RightShiftEqual Name LeftShiftEqual Name Newline"},
      {"a@b @= c", "Name At Name AtEqual Name Newline"},
      {"f() -> x: ...", "Name LeftParen RightParen Arrow Name Colon Ellipsis Newline"},
      {"(y := 1) != 2 <> 3", "LeftParen Name ColonEqual Int RightParen NotEqual Int LessGreater Int Newline"},
      {"a.b;c,d", "Name Dot Name Semicolon Name Comma Name Newline"},
      {"~a ^ b | c & d % e", "Tilde Name Circumflex Name VerticalBar Name Ampersand Name Percent Name Newline"},
      {"a <= b >= c == d < e > f", "Name LessEqual Name GreaterEqual Name EqualEqual Name Less Name Greater Name Newline"},
      {"True False None and or not in is", "True False None And Or Not In Is Newline"},
      {"async await lambda yield del global nonlocal", "Async Await Lambda Yield Del Global Nonlocal Newline"},
      {"ifx Not NONE", "Name Name Name Newline"},
      {"名前 = αβγ", "Name Equal Name Newline"},
      {"x\u00b7y = 1", "Name Equal Int Newline"},  // U+00B7 continues an identifier
  };
  expect_kinds(cases, std::size(cases));
}

// Every operator and keyword kind's text, lexed alone, is one token of that kind (the
// lexer spells operators by hand; the kinds' texts come from the list of kinds).
TEST(Lexer, EachKindsTextLexesAsThatKind) {
  size_t checked = 0;
  // Walks the kinds by number, so it relies on the operators and keywords all lying between 0 and
  // kLastKeywordKind; the count after the loop fails if one lies beyond.
  for (size_t i = 0; i <= static_cast<size_t>(kLastKeywordKind); ++i) {
    TokenKind kind = static_cast<TokenKind>(i);
    std::string_view text = token_kind_text(kind);
    // Checks both directions: an operator or keyword without a text fails, and so does another
    // kind that has one.
    EXPECT_EQ(text.empty(), !is_operator(kind) && !is_keyword(kind)) << token_kind_name(kind);
    if (text.empty()) continue;
    // A closing bracket needs its opening one before it.
    std::string source = text == ")" ? "(" : text == "]" ? "[" : text == "}" ? "{" : "";
    // The size of the source so far is both the index and the byte offset of the token under test,
    // because what stands before it is nothing or a single bracket. For ")" the source becomes
    // "()", and the token is number 1 with range 1 to 2.
    size_t index = source.size();
    auto start = static_cast<uint32_t>(source.size());
    source += text;
    // An opening bracket lexed alone is never closed, which is an error, so the error is not
    // looked at here; the tokens found before it are still in the list.
    LexedModule lexed = lex_module(source);
    ASSERT_GT(lexed.tokens.size(), index) << source;
    EXPECT_EQ(token_kind_name(lexed.tokens[index].kind), token_kind_name(kind)) << source;
    EXPECT_EQ(lexed.tokens[index].range, (Range{start, start + static_cast<uint32_t>(text.size())})) << source;
    ++checked;
  }
  EXPECT_EQ(checked, std::size(kOperatorKinds) + std::size(kKeywordKinds));
}

// The hard keywords of the language reference, each its own kind; names near them, soft
// keywords and names sharing a keyword's length and first and last letters are names.
TEST(Lexer, KeywordLookup) {
  const char* keywords[] = {
      "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def",
      "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is",
      "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield",
  };
  // Equal counts tie this list to the table of kinds: a keyword kind added there without a word
  // here fails, even though each word listed would still pass.
  EXPECT_EQ(std::size(keywords), std::size(kKeywordKinds));
  for (const char* keyword : keywords) {
    LexedModule lexed = lex_module(keyword);
    ASSERT_FALSE(lexed.tokens.empty()) << keyword;
    EXPECT_TRUE(is_keyword(lexed.tokens[0].kind)) << keyword;
    EXPECT_EQ(token_kind_text(lexed.tokens[0].kind), keyword);
    EXPECT_TRUE(is_keyword_text(keyword)) << keyword;
  }
  // Near misses for a lookup that compares too little: "dal" has the length and the end letters of
  // "del", "continu" is one letter short and "awaitt" one too long. Case counts too, so "none" and
  // "FALSE" are names.
  const std::string names[] = {
      "i", "x", "If", "IF", "iff", "fi", "ix", "iS", "nonlocals", "nonlocul", "continu", "Async", "asyic",
      "awaitt", "aweit", "wrile", "dal", "eliff", "ekse", "fron", "frum", "ror", "anf", "aas", "none",
      "true", "FALSE", "match", "case", "type", "_", "self", "print", "__init__", "a_name_longer_than_any_keyword",
  };
  for (const std::string& name : names) {
    // Compares the whole stream, so a keyword split off the front, such as If and a Name for
    // "iff", would fail as well.
    EXPECT_EQ(kinds_of(name), "Name Newline") << name;
    EXPECT_FALSE(is_keyword_text(name)) << name;
  }
}

TEST(Lexer, Numbers) {
  // A number ends where it can no longer go on, and a keyword may follow without a space. In
  // "1else" the e has no digits after it and so starts else, not an exponent; in "1..real" the
  // first dot belongs to the float "1." and the second is a Dot. Leading zeros pass in "01.5",
  // "00e3" and "09j", since a float or an imaginary number follows, whereas "01" alone is an
  // error.
  const KindsCase cases[] = {
      {"0 00 0_0 7 1_000", "Int Int Int Int Int Newline"},
      {"0x_1F 0XfF 0o17 0O1_7 0b1_0 0B1", "Int Int Int Int Int Int Newline"},
      {"1.5 1. .5 1e5 1E-5 1_0.0_1e+1_0 01.5 00e3 1..real", "Float Float Float Float Float Float Float Float Float Dot Name Newline"},
      {"1j 1.5J 1e3j 0j 00j 09j", "Complex Complex Complex Complex Complex Complex Newline"},
      {"1if x else 2", "Int If Name Else Int Newline"},
      {"1andy", "Int Name Newline"},  // CPython warns and then fails on the name, as our parser will
      {"1else", "Int Else Newline"},
      {"0x1for", "Int Or Newline"},  // 0x1f, then `or`
      {"1 .real", "Int Dot Name Newline"},
  };
  expect_kinds(cases, std::size(cases));
}

TEST(Lexer, Strings) {
  // In a raw string the backslash stays in the text but still keeps the next quote from closing
  // it, so the first item of the second row runs on to the third quote. Letters that form no valid
  // prefix together, such as ur or fb, are a Name, and the string after them starts at its quote
  // without a prefix.
  const KindsCase cases[] = {
      {"'a' \"b\" '''c''' \"\"\"d\"\"\"", "String String String String Newline"},
      {"r'\\' ' b'x' B'y' rb'z' Rb'z' bR'z' BR'z' u'w' U'w' R'v'", "String String String String String String String String String String Newline"},
      {"'' \"\" ''''''", "String String String Newline"},
      {"'a\\'b' 'a\\\nb'", "String String Newline"},
      {"'''a\nb'''\n", "String Newline"},
      {"ur'x'", "Name String Newline"},
      {"bu'x'", "Name String Newline"},
      {"fb'x'", "Name String Newline"},
      {"tb'x'", "Name String Newline"},
      {"ft'x'", "Name String Newline"},
  };
  expect_kinds(cases, std::size(cases));
}

// Within a field the lexer returns ordinary tokens, and outside it the literal text as Middle
// tokens, with none for an empty stretch. Each level of nesting has to remember whether it is in
// text, in an expression or in a format spec, because the same character means something different
// in each.
TEST(Lexer, InterpolatedStrings) {
  // A colon outside inner brackets starts the format spec, so "{x:=10}" gives Colon and the text
  // "=10", while "{(x:=10)}" gives ColonEqual. Doubled braces are text outside a field, which is
  // why the dict in "{ {1: 2} }" needs its space. In "{x:}}}" the first closing brace ends the
  // field and the other two are one literal brace. "\N{DASH}" is a named character and stays text,
  // but in a raw string its brace opens a field.
  const KindsCase cases[] = {
      {"f'a'", "FStringStart FStringMiddle FStringEnd Newline"},
      {"f''", "FStringStart FStringEnd Newline"},
      {"F'{x}'", "FStringStart LeftBrace Name RightBrace FStringEnd Newline"},
      {"f'a{x!r:>{w}}b'",
       "FStringStart FStringMiddle LeftBrace Name Exclamation Name Colon FStringMiddle LeftBrace Name RightBrace "
       "RightBrace FStringMiddle FStringEnd Newline"},
      {"f'{x=}'", "FStringStart LeftBrace Name Equal RightBrace FStringEnd Newline"},
      {"f'{x!=y}'", "FStringStart LeftBrace Name NotEqual Name RightBrace FStringEnd Newline"},
      {"f'{x:=10}'", "FStringStart LeftBrace Name Colon FStringMiddle RightBrace FStringEnd Newline"},
      {"f'{(x:=10)}'", "FStringStart LeftBrace LeftParen Name ColonEqual Int RightParen RightBrace FStringEnd Newline"},
      {"f'{a[1:2]}'", "FStringStart LeftBrace Name LeftBracket Int Colon Int RightBracket RightBrace FStringEnd Newline"},
      {"f'{ {1: 2} }'", "FStringStart LeftBrace LeftBrace Int Colon Int RightBrace RightBrace FStringEnd Newline"},
      {"f'{{}}'", "FStringStart FStringMiddle FStringEnd Newline"},
      {"f'{x:{{}}}'",  // in a format spec `{` always opens a field: here a dict
       "FStringStart LeftBrace Name Colon LeftBrace LeftBrace RightBrace RightBrace RightBrace FStringEnd Newline"},
      {"f'{x:}}}'", "FStringStart LeftBrace Name Colon RightBrace FStringMiddle FStringEnd Newline"},
      {"f'{\"a\"}'", "FStringStart LeftBrace String RightBrace FStringEnd Newline"},
      {"f'{f'{x}'}'", "FStringStart LeftBrace FStringStart LeftBrace Name RightBrace FStringEnd RightBrace FStringEnd Newline"},
      {"f'\\N{DASH}'", "FStringStart FStringMiddle FStringEnd Newline"},
      {"rf'\\N{x}'", "FStringStart FStringMiddle LeftBrace Name RightBrace FStringEnd Newline"},
      {"f'\\{x}'", "FStringStart FStringMiddle LeftBrace Name RightBrace FStringEnd Newline"},
      {"f'{x\n}'", "FStringStart LeftBrace Name NonLogicalNewline RightBrace FStringEnd Newline"},
      {"f'''{x # c\n}'''", "FStringStart LeftBrace Name Comment NonLogicalNewline RightBrace FStringEnd Newline"},
      {"f'''a\nb{x:\n}'''", "FStringStart FStringMiddle LeftBrace Name Colon FStringMiddle RightBrace FStringEnd Newline"},
      {"f'{x:{y:{z:abc}}}'",
       "FStringStart LeftBrace Name Colon LeftBrace Name Colon LeftBrace Name Colon FStringMiddle RightBrace "
       "RightBrace RightBrace FStringEnd Newline"},
      {"t'{x}' T'' tr'' Rt'{y!s}'",
       "TStringStart LeftBrace Name RightBrace TStringEnd TStringStart TStringEnd TStringStart TStringEnd "
       "TStringStart LeftBrace Name Exclamation Name RightBrace TStringEnd Newline"},
      {"t'{x:>{w}}'", "TStringStart LeftBrace Name Colon TStringMiddle LeftBrace Name RightBrace RightBrace TStringEnd Newline"},
  };
  expect_kinds(cases, std::size(cases));
}

TEST(Lexer, LinesAndIndentation) {
  // Blank lines, lines with just a comment and breaks inside brackets give NonLogicalNewline and
  // leave the indentation alone: the comment indented by one space between two lines at two spaces
  // gives no Dedent. Indent is held back until the first token of a real statement, so it comes
  // after such lines. A backslash joins lines, and the blanks that start the joined line are no
  // indentation. At the end of the text, each open level gets its Dedent.
  const KindsCase cases[] = {
      {"", ""},
      {"\n\n", "NonLogicalNewline NonLogicalNewline"},
      {"# only\n", "Comment NonLogicalNewline"},
      {"x # c", "Name Comment Newline"},
      {"if x:\n  y\nz\n", "If Name Colon Newline Indent Name Newline Dedent Name Newline"},
      {"if x:\n  if y:\n    z", "If Name Colon Newline Indent If Name Colon Newline Indent Name Newline Dedent Dedent"},
      {"if x:\n\n  # c\n  y\n", "If Name Colon Newline NonLogicalNewline Comment NonLogicalNewline Indent Name Newline Dedent"},
      {"if x:\n  y\n # c\n  z\n", "If Name Colon Newline Indent Name Newline Comment NonLogicalNewline Name Newline Dedent"},
      {"(a,\n b)\n", "LeftParen Name Comma NonLogicalNewline Name RightParen Newline"},
      {"x = \\\n 1\n", "Name Equal Int Newline"},
      {"x\n\\\ny\n", "Name Newline Name Newline"},
      {"a\rb\r\nc", "Name Newline Name Newline Name Newline"},
      {"\xEF\xBB\xBFx = 1", "Name Equal Int Newline"},
      {"\fx\n", "Name Newline"},
      {"if x:\n \f pass\n", "If Name Colon Newline Indent Pass Newline Dedent"},  // a form feed resets the column
      {"if x:\n\tpass\n\tpass\n", "If Name Colon Newline Indent Pass Newline Pass Newline Dedent"},
      {"if x:\n  pass\n   ", "If Name Colon Newline Indent Pass Newline Dedent"},  // trailing blanks are a blank line
  };
  expect_kinds(cases, std::size(cases));
}

TEST(Lexer, Ranges) {
  // The bytes are "if x:" at 0 to 4, the line break at 5, the tab at 6, the f-string at 7 to 12,
  // the comment at 14 to 16 and the last break at 17, which makes 18 in all.
  std::string_view source = "if x:\n\tf'{a}' # c\n";
  LexedModule lexed = lex_module(source);
  ASSERT_FALSE(lexed.error);
  std::string rendered;
  for (const Token& token : lexed.tokens) {
    rendered += std::string(token_kind_name(token.kind)) + "[" + std::string(token.text(source)) + "] ";
  }
  // Blanks between tokens belong to no token, while the tab that indents is the text of Indent.
  // FStringStart covers prefix and quote together. Dedent and EndOfFile have empty texts.
  EXPECT_EQ(rendered,
            "If[if] Name[x] Colon[:] Newline[\n] Indent[\t] FStringStart[f'] LeftBrace[{] Name[a] RightBrace[}] "
            "FStringEnd['] Comment[# c] Newline[\n] Dedent[] EndOfFile[] ");
  EXPECT_EQ(lexed.tokens.back().range, (Range{18, 18}));

  LexedModule no_break = lex_module("x");
  // The three tokens are Name, Newline and EndOfFile. With no line break in the text, the Newline
  // is an empty range at its end, so slicing the source by it gives nothing.
  ASSERT_EQ(no_break.tokens.size(), 3u);
  EXPECT_EQ(no_break.tokens[1].kind, TokenKind::Newline);
  EXPECT_EQ(no_break.tokens[1].range, (Range{1, 1}));
}

TEST(Lexer, Errors) {
  struct ErrorCase {
    // A view rather than a C string, so that the first row keeps its null byte; its sv suffix
    // gives the length including that byte.
    std::string_view source;
    const char* message;
    ParseErrorKind kind;
  };
  // Bytes that do not decode are judged within their own piece of text: 0xe9 opens a three-byte
  // sequence, so at the end of 'caf\xe9' it is "unexpected end of data" although a quote follows
  // in the file, and before an x it is "invalid continuation byte". Tabs fail when the depth
  // depends on their width: with stops every eight columns, two spaces and a tab reach 8 and a tab
  // and two spaces 10, but both are 3 if a tab counts as one. Fields may nest three deep; the
  // fourth, {w}, is an error.
  const ErrorCase cases[] = {
      {"x = 1\0"sv, "source code string cannot contain null bytes", ParseErrorKind::Syntax},
      // Positions count from the string's text or the name, as CPython decodes each alone.
      {"x = '\xff'", "(unicode error) 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte",
       ParseErrorKind::Syntax},
      {"x = '\xed\xa0\x80'", "(unicode error) 'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte",
       ParseErrorKind::Syntax},
      {"# caf\xe9\nx = 'caf\xe9'", "(unicode error) 'utf-8' codec can't decode byte 0xe9 in position 3: unexpected end of data",
       ParseErrorKind::Syntax},
      {"x = caf\xe9x", "(unicode error) 'utf-8' codec can't decode byte 0xe9 in position 3: invalid continuation byte",
       ParseErrorKind::Syntax},
      {"x = '\\n\xf0\x9f\x98 a'", "(unicode error) 'utf-8' codec can't decode bytes in position 0-2: unexpected end of data",
       ParseErrorKind::Syntax},
      {"x\xe2\x82\xac = 1", "invalid character '\xe2\x82\xac' (U+20AC)", ParseErrorKind::Syntax},
      {"x\xc2\x90 = 1", "invalid non-printable character U+0090", ParseErrorKind::Syntax},
      {"x = f'{y}caf\xe9'", "(unicode error) 'utf-8' codec can't decode byte 0xe9 in position 3: unexpected end of data",
       ParseErrorKind::Syntax},
      {"01", "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
       ParseErrorKind::Syntax},
      {"1_", "invalid decimal literal", ParseErrorKind::Syntax},
      {"1__0", "invalid decimal literal", ParseErrorKind::Syntax},
      {"1ex", "invalid decimal literal", ParseErrorKind::Syntax},
      {"1e+", "invalid decimal literal", ParseErrorKind::Syntax},
      {"1.__class__", "invalid decimal literal", ParseErrorKind::Syntax},
      {"0x", "invalid hexadecimal literal", ParseErrorKind::Syntax},
      {"0xg", "invalid hexadecimal literal", ParseErrorKind::Syntax},
      {"0b12", "invalid digit '2' in binary literal", ParseErrorKind::Syntax},
      {"0o8", "invalid digit '8' in octal literal", ParseErrorKind::Syntax},
      {"0b", "invalid binary literal", ParseErrorKind::Syntax},
      {"1jx", "invalid imaginary literal", ParseErrorKind::Syntax},
      {"x = 'a\nb'", "unterminated string literal (detected at line 1)", ParseErrorKind::Syntax},
      {"x = '''a\nb", "unterminated triple-quoted string literal (detected at line 2)", ParseErrorKind::Syntax},
      {"f'a", "unterminated f-string literal (detected at line 1)", ParseErrorKind::Syntax},
      {"t'''a\n", "unterminated triple-quoted t-string literal (detected at line 2)", ParseErrorKind::Syntax},
      {"f'}'", "f-string: single '}' is not allowed", ParseErrorKind::Syntax},
      {"f'{x:{y:{z:{w}}}}'", "f-string: expressions nested too deeply", ParseErrorKind::Syntax},
      {"f'{x:a\n}'", "f-string: newlines are not allowed in format specifiers for single quoted f-strings",
       ParseErrorKind::Syntax},
      {"f'{x)}'", "f-string: unmatched ')'", ParseErrorKind::Syntax},
      {"f'{x:abc'", "f-string: expecting '}'", ParseErrorKind::Syntax},
      {"x = (", "'(' was never closed", ParseErrorKind::Syntax},
      {"x = )", "unmatched ')'", ParseErrorKind::Syntax},
      {"x = (]", "closing parenthesis ']' does not match opening parenthesis '('", ParseErrorKind::Syntax},
      {"x = (\n]", "closing parenthesis ']' does not match opening parenthesis '(' on line 1", ParseErrorKind::Syntax},
      {"x = 1 \\", "unexpected EOF while parsing", ParseErrorKind::Syntax},
      {"x = 1 \\\n", "unexpected EOF while parsing", ParseErrorKind::Syntax},
      {"x = 1 \\ y", "unexpected character after line continuation character", ParseErrorKind::Syntax},
      {"a = $", "invalid syntax", ParseErrorKind::Syntax},
      {"a\v= 1", "invalid non-printable character U+000B", ParseErrorKind::Syntax},
      {"\xE2\x82\xAC = 1", "invalid character '\xE2\x82\xAC' (U+20AC)", ParseErrorKind::Syntax},
      {"if x:\n    a\n  b\n", "unindent does not match any outer indentation level", ParseErrorKind::Indentation},
      {"if x:\n\tpass\n        pass\n", "inconsistent use of tabs and spaces in indentation", ParseErrorKind::Tab},
      {"if x:\n        pass\n\tpass\n", "inconsistent use of tabs and spaces in indentation", ParseErrorKind::Tab},
      {"if x:\n  \tpass\n\t  pass\n", "inconsistent use of tabs and spaces in indentation", ParseErrorKind::Tab},
  };
  for (const ErrorCase& c : cases) {
    LexedModule lexed = lex_module(c.source);
    // Leaves the whole test at a source that lexes without an error, as the lines below read the
    // error; the rows after it are then not tried.
    ASSERT_TRUE(lexed.error) << "source: " << c.source;
    EXPECT_EQ(lexed.error->message, c.message) << "source: " << c.source;
    EXPECT_EQ(lexed.error->kind, c.kind) << "source: " << c.source;
  }
}

TEST(Lexer, BytesThatAreNotUtf8AreAllowedInComments) {
  // CPython never decodes a comment; only names and the text of strings.
  const KindsCase cases[] = {
      {"# caf\xe9\nx = 1", "Comment NonLogicalNewline Name Equal Int Newline"},
      {"x = 'ok'  # \xff\xfe", "Name Equal String Comment Newline"},
      {"x = b'ok' f'{y}' r'\xc3\xa9' # \x80", "Name Equal String FStringStart LeftBrace Name RightBrace FStringEnd String Comment Newline"},
  };
  // Were a comment decoded, kinds_of would return its "error: " text and the row would differ. The
  // string in the last row holds 0xc3 0xa9, which is valid UTF-8, so just the comment after it has
  // a stray byte.
  expect_kinds(cases, std::size(cases));
}

TEST(Lexer, NestingLimits) {
  // 200 open brackets are CPython's limit; 100 indentation levels another.
  EXPECT_FALSE(lex_module(std::string(200, '(') + std::string(200, ')')).error);
  // The error comes at the bracket that goes over the limit, not at the end of the text: number
  // 201 is at offset 200, hence the range 200 to 201.
  LexedModule too_deep = lex_module(std::string(201, '('));
  ASSERT_TRUE(too_deep.error);
  EXPECT_EQ(too_deep.error->message, "too many nested parentheses");
  EXPECT_EQ(too_deep.error->range, (Range{200, 201}));
  EXPECT_EQ(lex_module(std::string(100000, '[')).error->message, "too many nested parentheses");

  // Builds the given number of if lines, each one space deeper than the last, with a pass inside
  // them all. For 2 that is "if x:", " if x:" and "  pass", which opens two levels of indentation.
  auto nested_blocks = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += std::string(i, ' ') + "if x:\n";
    return text + std::string(levels, ' ') + "pass\n";
  };
  // The unindented level counts towards the 100, so 99 nested blocks still fit and the hundredth
  // is one too many.
  EXPECT_FALSE(lex_module(nested_blocks(99)).error);
  LexedModule too_many = lex_module(nested_blocks(100));
  ASSERT_TRUE(too_many.error);
  EXPECT_EQ(too_many.error->message, "too many levels of indentation");
  EXPECT_EQ(too_many.error->kind, ParseErrorKind::Indentation);
}

TEST(Lexer, EveryByteSequenceEndsCleanly) {
  // Every short sequence over an alphabet of the lexer's special characters either lexes
  // to a stream ending in EndOfFile or reports an error with a range inside the text.
  const std::string alphabet = "f'\"{}:!=\\\n\t #0x.(";
  std::string text;
  // One index into the alphabet for each character of the text. With 17 characters and 4 places
  // that makes 83521 texts, from "ffff" to "((((", each exactly four characters long.
  std::vector<size_t> digits(4, 0);
  for (;;) {
    text.clear();
    for (size_t d : digits) text += alphabet[d];
    LexedModule lexed = lex_module(text);
    // Most of these texts are not valid Python, so either outcome passes; what counts is that an
    // error's range is in order and within the text, and that a stream without an error is
    // complete.
    if (lexed.error) {
      EXPECT_LE(lexed.error->range.start, lexed.error->range.end);
      EXPECT_LE(lexed.error->range.end, text.size());
    } else {
      ASSERT_FALSE(lexed.tokens.empty());
      EXPECT_EQ(lexed.tokens.back().kind, TokenKind::EndOfFile) << text;
    }
    // Runs after an error too, since the tokens found before it must also stay within the text.
    for (const Token& token : lexed.tokens) EXPECT_LE(token.range.end, text.size());
    // Adds one to the indices as to a number in base 17 with its lowest digit first: an index that
    // reaches 17 goes back to 0 and carries on to the next. {16, 16, 0, 0} becomes {0, 0, 1, 0}.
    size_t i = 0;
    while (i < digits.size() && ++digits[i] == alphabet.size()) digits[i++] = 0;
    // The carry ran past the last place, so all the indices are back at 0 and every text has been
    // tried.
    if (i == digits.size()) break;
  }
}

TEST(Lexer, StringTokenShape) {
  // The shape is read from the token's text alone: the prefix letters in either case and order,
  // then the quotes. Here "Rb" gives raw, bytes and a prefix of 2.
  StringTokenShape shape = get_string_token_shape("Rb'''x'''");
  EXPECT_TRUE(shape.raw);
  EXPECT_TRUE(shape.bytes);
  EXPECT_EQ(shape.quote, '\'');
  EXPECT_EQ(shape.quote_size, 3);
  EXPECT_EQ(shape.prefix_size, 2u);
  // Two quotes are an empty string with single quotes, not the start of a triple one; six are an
  // empty triple-quoted string.
  EXPECT_EQ(get_string_token_shape("''").quote_size, 1);
  EXPECT_EQ(get_string_token_shape("\"\"\"\"\"\"").quote_size, 3);
  // A text without its closing quote is accepted, as the start token of a template or f-string
  // holds just the prefix and the opening quotes.
  EXPECT_TRUE(get_string_token_shape("tR\"").templated);
  EXPECT_TRUE(get_string_token_shape("u'x'").unicode);
  EXPECT_TRUE(get_string_token_shape("f'''").formatted);
  EXPECT_EQ(get_string_token_shape("f'''").quote_size, 3);
}
