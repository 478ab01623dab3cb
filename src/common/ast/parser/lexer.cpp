/*
 * Cuts Python source into tokens, stopping at the first error. The main loop works from `pos_`: at
 * the start of a line outside brackets it measures the indentation, then it takes one token at a
 * time, chosen by its first byte. Open brackets decide whether a line break ends a statement, and
 * open f-strings or t-strings decide whether the next bytes are literal text or expression tokens.
 * A replacement field's `{` is on the bracket stack and also counted in its string, so the two
 * must change together. Indent and Dedent tokens come from a separate stack of columns.
 */
#include "common/ast/parser/lexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ast/parser/ascii_classes.h"
#include "common/ast/parser/byte_scans.h"
#include "common/ast/parser/identifier_tables.h"
#include "common/ast/parser/keyword_lookup.h"
#include "common/text/printable.h"
#include "common/text/utf8_validation.h"

namespace vorn::ast {

namespace {

constexpr size_t kMaxBrackets = 200;
// The base level 0 takes one of these places, so 99 nested blocks fit and the next one fails.
constexpr size_t kMaxIndentLevels = 100;
constexpr size_t kMaxInterpolatedStrings = 150;
constexpr uint32_t kMaxReplacementFieldNesting = 3;
constexpr int kTabSize = 8;
// Negative, so that it equals no byte value (0 to 255) and belongs to no character class.
constexpr int kEndOfText = -1;

bool in_ranges(char32_t cp, const CodePointRange* ranges, size_t count) {
  const CodePointRange* end = ranges + count;
  // Finds the first range that starts after `cp`; only the range before it can hold `cp`. With
  // ranges 10-20 and 30-40, 25 lands on the second, and the first ends at 20, so the answer is no.
  const CodePointRange* it =
      std::upper_bound(ranges, end, cp, [](char32_t value, const CodePointRange& r) { return value < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

// Decodes one code point of valid UTF-8 (the text is validated up front).
char32_t decode_utf8(std::string_view text, uint32_t pos, uint32_t* length) {
  auto byte = [&](uint32_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  // The lead byte gives the length, and each later byte adds its low six bits: C3 A9 becomes (3 <<
  // 6) | 0x29 = U+00E9, two bytes long.
  if (lead < 0xE0) {
    *length = 2;
    return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0) {
    *length = 3;
    return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  *length = 4;
  return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// The prefixes a string may have, compared case-insensitively.
bool is_string_prefix(std::string_view name) {
  if (name.empty() || name.size() > 2) return false;
  char a = static_cast<char>(name[0] | 0x20);
  if (name.size() == 1) return a == 'r' || a == 'u' || a == 'b' || a == 'f' || a == 't';
  char b = static_cast<char>(name[1] | 0x20);
  // Puts the `r` second, so that one test covers both orders: `Rb` and `bR` both end up as b, r.
  // `u` is accepted only on its own.
  if (a == 'r') std::swap(a, b);
  return b == 'r' && (a == 'b' || a == 'f' || a == 't');
}

// What the innermost open string expects next. Literal and FormatSpec send the main loop to
// lex_interpolated_text; Expression sends it to the ordinary token code.
enum class FieldMode : uint8_t { Literal, Expression, FormatSpec };

// An f-string or t-string being lexed.
struct OpenInterpolatedString {
  // Picks between the TString and FString token kinds, and the letter used in error messages.
  bool templated;
  bool raw;
  char quote;
  uint8_t quote_size;
  FieldMode mode;
  uint32_t field_depth;  // replacement fields open in this string (nested through format specs)
  // Offset of the prefix, where an unterminated string is reported.
  uint32_t start;
};

// Kept for each open bracket so that its closer can be matched and an unclosed one reported at its
// own place.
struct OpenBracket {
  char opener;
  bool field;  // the `{` of a replacement field
  uint32_t offset;
};

// Used for one run, which moves the tokens out. The bool methods start at `pos_`, move it past
// what they took and return true; false means that `error_` is set and lexing must stop at once.
class Lexer {
 public:
  // Offsets are 32 bits wide, so the text is taken to be shorter than 4 GiB. Only a view is kept:
  // the text must outlive the lexer.
  explicit Lexer(std::string_view text) : text_(text), size_(static_cast<uint32_t>(text.size())) {}

  LexedModule run() {
    // Guesses one token for every four bytes, to save regrowth: a text of 4000 bytes reserves 1016
    // places.
    tokens_.reserve(text_.size() / 4 + 16);
    lex_all();
    return LexedModule{std::move(tokens_), std::move(error_), has_non_ascii_names_};
  }

 private:
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(text_.data()); }

  // Reading past the end gives kEndOfText, so lookahead such as peek(2) needs no bounds check of
  // its own. The cast keeps bytes from 0x80 up positive, apart from that value.
  int at(uint32_t pos) const { return pos < size_ ? static_cast<unsigned char>(text_[pos]) : kEndOfText; }
  int peek(uint32_t ahead = 0) const { return at(pos_ + ahead); }

  void emit(TokenKind kind, uint32_t start, uint32_t end) {
    // Written field by field into its slot: a Token built aside would be stored in parts
    // and copied as wider words, and the processor cannot forward such stores to the copy.
    Token& token = tokens_.emplace_back();
    token.kind = kind;
    token.range.start = start;
    token.range.end = end;
    // Comments and non-logical newlines do not count, so a last line holding only a comment gets
    // no Newline in finish().
    if (kind != TokenKind::Comment && kind != TokenKind::NonLogicalNewline) line_has_tokens_ = true;
  }

  // Always returns false, so that a caller can record the error and leave in one statement.
  bool fail(std::string message, uint32_t start, uint32_t end,
            ParseErrorKind kind = ParseErrorKind::Syntax) {
    // Errors found at the end of the text point at its last byte, never past it.
    end = std::min(end, size_);
    start = std::min(start, end);
    error_ = ParseError{kind, std::move(message), Range{start, end}};
    return false;
  }

  uint32_t line_number(uint32_t pos) const {
    uint32_t line = 1;
    for (uint32_t i = 0; i < pos && i < size_; ++i) {
      if (text_[i] == '\n' || (text_[i] == '\r' && at(i + 1) != '\n')) ++line;
    }
    return line;
  }

  // The offset of the first byte from `pos` on that is not a space, tab or form feed.
  uint32_t skip_blanks(uint32_t pos) const {
    const unsigned char* b = bytes();
    while (pos < size_ && (b[pos] == ' ' || b[pos] == '\t' || b[pos] == '\f')) ++pos;
    return pos;
  }

  // Callers have already seen a line break at `pos`; anything that is not CRLF gives 1.
  uint32_t newline_length(uint32_t pos) const { return at(pos) == '\r' && at(pos + 1) == '\n' ? 2 : 1; }

  void lex_all() {
    // The byte order mark is skipped but still counted in offsets, so the first token of such a
    // text starts at 3 or later.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // The whole text is searched before any token is made, so a null byte in a comment or string
    // is refused too, ahead of any other error.
    if (size_t nul = text_.find('\0'); nul != std::string_view::npos) {
      auto offset = static_cast<uint32_t>(nul);
      fail("source code string cannot contain null bytes", offset, offset + 1);
      return;
    }
    // Bytes that are not UTF-8 are allowed in comments, which CPython never decodes; the
    // tokens that it decodes are checked one by one, but only in the rare text that needs it.
    check_tokens_utf8_ = !is_valid_utf8(text_);
    for (;;) {
      // Literal text must be handled before blanks are skipped and line starts are looked at,
      // since spaces and line breaks are part of the string there.
      if (!strings_.empty() && strings_.back().mode != FieldMode::Expression) {
        if (!lex_interpolated_text()) return;
        continue;
      }
      // The flag is set only by a line break token. A line joined by a backslash is therefore not
      // measured again, and inside brackets the flag is cleared without looking at the
      // indentation.
      if (at_line_start_) {
        at_line_start_ = false;
        blank_line_ = false;
        if (brackets_.empty() && !lex_indentation()) return;
      }
      pos_ = skip_blanks(pos_);
      if (pos_ >= size_) {
        finish();
        return;
      }
      if (!lex_token()) return;
    }
  }

  // Skips a backslash and the line break after it; fails on anything else after it, or
  // on the end of the text right after it.
  bool lex_continuation() {
    uint32_t backslash = pos_;
    ++pos_;
    int c = peek();
    if (c != '\n' && c != '\r') {
      if (c == kEndOfText) return fail("unexpected EOF while parsing", backslash, backslash + 1);
      return fail("unexpected character after line continuation character", backslash, backslash + 1);
    }
    pos_ += newline_length(pos_);
    // A backslash and line break with no text after them join the line to nothing, so the end is
    // an error here rather than in finish().
    if (pos_ >= size_) return fail("unexpected EOF while parsing", backslash, backslash + 1);
    return true;
  }

  // Measures the leading white space of a line outside brackets and emits Indent or
  // Dedents, as CPython does: columns with tab stops of 8 decide the block, columns with
  // tab stops of 1 must agree with them or the indentation depends on the tab size.
  bool lex_indentation() {
    // Start of the range for Indent tokens and indentation errors, which cover the white space.
    uint32_t line_start = pos_;
    int col = 0;
    int alt_col = 0;
    int continuation_col = -1;
    for (;;) {
      int c = peek();
      if (c == ' ') {
        uint32_t end = skip_spaces(bytes(), pos_, size_);
        col += static_cast<int>(end - pos_);
        alt_col += static_cast<int>(end - pos_);
        pos_ = end;
      } else if (c == '\t') {
        // Moves to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16. The
        // alternative column counts the same tab as 1.
        col = (col / kTabSize + 1) * kTabSize;
        ++alt_col;
        ++pos_;
      } else if (c == '\f') {
        // A form feed starts the measurement over, so only the white space after it counts.
        col = alt_col = 0;
        ++pos_;
      } else if (c == '\\') {
        // The first backslash fixes the indentation, whatever white space the joined lines begin
        // with: four spaces, a backslash, then eight spaces on the next line still make column 4.
        if (continuation_col < 0) continuation_col = col;
        if (!lex_continuation()) return false;
      } else {
        break;
      }
    }
    int c = peek();
    // Blank and comment-only lines neither open nor close blocks, so a comment in column 0 inside
    // a function leaves its block open. `blank_line_` makes the line's break a NonLogicalNewline.
    if (c == '#' || c == '\n' || c == '\r' || c == kEndOfText) {
      blank_line_ = true;
      return true;
    }
    if (continuation_col >= 0) col = alt_col = continuation_col;
    if (col == indents_.back()) {
      // A block indented with one tab has columns 8 and 1. A following line with eight spaces has
      // 8 and 8: equal with tab stops of 8 but not with stops of 1, so it is refused.
      if (alt_col != alt_indents_.back()) return fail_tab(line_start);
    } else if (col > indents_.back()) {
      if (indents_.size() >= kMaxIndentLevels) {
        return fail("too many levels of indentation", line_start, pos_, ParseErrorKind::Indentation);
      }
      // A deeper line must be deeper by both measures, or another tab size would put it in the
      // same block or an outer one.
      if (alt_col <= alt_indents_.back()) return fail_tab(line_start);
      indents_.push_back(col);
      alt_indents_.push_back(alt_col);
      emit(TokenKind::Indent, line_start, pos_);
    } else {
      // One Dedent for each block closed. With levels 0, 4 and 8, a line at column 0 emits two.
      // The base level stays, so the stack is never empty.
      while (indents_.size() > 1 && col < indents_.back()) {
        indents_.pop_back();
        alt_indents_.pop_back();
        emit(TokenKind::Dedent, pos_, pos_);
      }
      // The line must land exactly on a level still open: with levels 0, 4 and 8, column 2 closes
      // both blocks and then differs from 0.
      if (col != indents_.back()) {
        return fail("unindent does not match any outer indentation level", line_start, pos_,
                    ParseErrorKind::Indentation);
      }
      if (alt_col != alt_indents_.back()) return fail_tab(line_start);
    }
    return true;
  }

  bool fail_tab(uint32_t line_start) {
    return fail("inconsistent use of tabs and spaces in indentation", line_start, pos_, ParseErrorKind::Tab);
  }

  void finish() {
    // A string still open here ended inside a replacement field, whose `{` is on the bracket stack
    // as well. The string is tested first, so it is the one reported.
    if (!strings_.empty()) {
      fail_unterminated_interpolated(strings_.back());
      return;
    }
    if (!brackets_.empty()) {
      // With several brackets open, the innermost is reported.
      const OpenBracket& open = brackets_.back();
      fail(std::string("'") + open.opener + "' was never closed", open.offset, open.offset + 1);
      return;
    }
    // Gives the last statement its Newline when the text does not end in a line break. The token
    // is empty, as are the Dedents and EndOfFile after it.
    if (line_has_tokens_) emit(TokenKind::Newline, size_, size_);
    while (indents_.size() > 1) {
      indents_.pop_back();
      emit(TokenKind::Dedent, size_, size_);
    }
    emit(TokenKind::EndOfFile, size_, size_);
  }

  bool lex_token() {
    uint32_t start = pos_;
    int c = peek();
    switch (c) {
      case '#': {
        pos_ = find_line_break(bytes(), pos_, size_);
        emit(TokenKind::Comment, start, pos_);
        return true;
      }
      case '\n':
      case '\r': {
        pos_ += newline_length(pos_);
        // Only a line with code on it and no open bracket ends a statement.
        if (brackets_.empty() && !blank_line_) {
          emit(TokenKind::Newline, start, pos_);
          // Must come after emit, which sets the flag for the Newline itself; otherwise finish()
          // would add a second Newline.
          line_has_tokens_ = false;
        } else {
          emit(TokenKind::NonLogicalNewline, start, pos_);
        }
        at_line_start_ = true;
        return true;
      }
      case '\\':
        return lex_continuation();
      case '\'':
      case '"':
        return lex_string(start);
      default:
        break;
    }
    // Every non-ASCII byte goes to lex_name, which then checks whether the character may stand in
    // an identifier.
    if (is_ascii_identifier_start(c) || c >= 0x80) return lex_name(start);
    if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(peek(1)))) return lex_number(start);
    return lex_operator(start);
  }

  bool lex_name(uint32_t start) {
    bool non_ascii = false;
    pos_ = skip_name_bytes(bytes(), pos_, size_, non_ascii);
    bool ascii = !non_ascii;
    std::string_view name = text_.substr(start, pos_ - start);
    if (ascii) {
      int next = peek();
      // Letters are a prefix only with the quote right behind them: `rb"x"` is one String, while
      // `rb` before a space is a Name. `pos_` is left at the quote, where lex_string expects it.
      if ((next == '\'' || next == '"') && is_string_prefix(name)) return lex_string(start);
      if (auto keyword = keyword_kind(name)) {
        emit(*keyword, start, pos_);
        return true;
      }
    } else if (!verify_identifier(start)) {
      return false;
    } else {
      has_non_ascii_names_ = true;
    }
    emit(TokenKind::Name, start, pos_);
    return true;
  }

  bool verify_identifier(uint32_t start) {
    // Must precede the loop, since decode_utf8 relies on well-formed bytes. The check is skipped
    // when the whole text was found valid.
    if (check_tokens_utf8_ && !check_utf8(start, pos_, Range{start, pos_})) return false;
    uint32_t i = start;
    while (i < pos_) {
      uint32_t length = 1;
      char32_t cp = decode_utf8(text_, i, &length);
      bool valid = i == start ? is_identifier_start(cp) : is_identifier_continue(cp);
      if (!valid) {
        char message[96];
        std::string_view character = text_.substr(i, length);
        // The character itself is shown only when it can be printed; otherwise the message gives
        // just its code point. The error covers that one character, not the whole name.
        if (is_printable(cp)) {
          std::snprintf(message, sizeof message, "invalid character '%.*s' (U+%04X)",
                        static_cast<int>(character.size()), character.data(), static_cast<unsigned>(cp));
        } else {
          std::snprintf(message, sizeof message, "invalid non-printable character U+%04X", static_cast<unsigned>(cp));
        }
        return fail(message, i, i + length);
      }
      i += length;
    }
    return true;
  }

  // ----- Numbers, following CPython's tokenizer step by step (its error messages
  // depend on where exactly a literal goes wrong). -----

  bool fail_number(const char* kind, uint32_t at_offset) {
    return fail(std::string("invalid ") + kind + " literal", at_offset, at_offset + 1);
  }

  // After a number: a name character right after it is an error, except where the next
  // word is one of the keywords that valid code may run into a number ("1if x else 2").
  bool verify_end_of_number(const char* kind) {
    int c = peek();
    // `c` was matched as a letter before this is called, so `pos_ + 1` is at most the text's size
    // and substr cannot throw.
    auto followed_by = [&](std::string_view rest) { return text_.substr(pos_ + 1, rest.size()) == rest; };
    bool keyword_follows = false;
    switch (c) {
      case 'a': keyword_follows = followed_by("nd"); break;
      case 'e': keyword_follows = followed_by("lse"); break;
      case 'f': keyword_follows = followed_by("or"); break;
      case 'i': keyword_follows = peek(1) == 'f' || peek(1) == 'n' || peek(1) == 's'; break;
      case 'o': keyword_follows = followed_by("r"); break;
      case 'n': keyword_follows = followed_by("ot"); break;
      default: break;
    }
    if (keyword_follows) return true;
    // Catches cases like `12abc`, reported at the `a`. A non-ASCII byte is not caught here: it
    // starts the next token.
    if (is_ascii_identifier_char(c)) return fail_number(kind, pos_);
    return true;
  }

  // Digits with single underscores between them; pos_ is at the first digit.
  bool lex_decimal_tail() {
    for (;;) {
      while (is_ascii_digit(peek())) ++pos_;
      if (peek() != '_') return true;
      ++pos_;
      // Reported at the byte after the underscore: `1__0` fails at the second underscore, and `1_`
      // right behind the first.
      if (!is_ascii_digit(peek())) return fail_number("decimal", pos_);
    }
  }

  bool lex_radix_digits(const char* kind, bool (*is_digit)(int)) {
    // pos_ is just after the 0x / 0o / 0b.
    do {
      // One underscore may stand before each group of digits, even the first: `0x_1f` is accepted,
      // while `0x__1` and `0x1_` fail in the test below.
      if (peek() == '_') ++pos_;
      if (!is_digit(peek())) {
        if (is_ascii_digit(peek()) && std::strcmp(kind, "hexadecimal") != 0) {
          char message[64];
          std::snprintf(message, sizeof message, "invalid digit '%c' in %s literal", peek(), kind);
          return fail(message, pos_, pos_ + 1);
        }
        return fail_number(kind, pos_);
      }
      while (is_digit(peek())) ++pos_;
    } while (peek() == '_');
    // Reached by digits too large for the radix: in `0b12` the loop stops after the 1 and the 2 is
    // named in the message. Hexadecimal takes every digit, so it never gets here.
    if (is_ascii_digit(peek())) {
      char message[64];
      std::snprintf(message, sizeof message, "invalid digit '%c' in %s literal", peek(), kind);
      return fail(message, pos_, pos_ + 1);
    }
    return verify_end_of_number(kind);
  }

  bool lex_number(uint32_t start) {
    TokenKind kind = TokenKind::Int;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      pos_ += 2;
      if (!lex_radix_digits("hexadecimal", is_hex_digit)) return false;
      emit(kind, start, pos_);
      return true;
    }
    if (peek() == '0' && (peek(1) == 'o' || peek(1) == 'O')) {
      pos_ += 2;
      if (!lex_radix_digits("octal", [](int c) { return c >= '0' && c <= '7'; })) return false;
      emit(kind, start, pos_);
      return true;
    }
    if (peek() == '0' && (peek(1) == 'b' || peek(1) == 'B')) {
      pos_ += 2;
      if (!lex_radix_digits("binary", [](int c) { return c == '0' || c == '1'; })) return false;
      emit(kind, start, pos_);
      return true;
    }
    bool fraction = false;
    if (peek() == '.') {
      fraction = true;  // ".5"
    } else if (peek() == '0') {
      // Zeros only, unless a point, exponent or j follows: "0777" is an error, "0777.0" is not.
      ++pos_;
      for (;;) {
        if (peek() == '_') {
          ++pos_;
          if (!is_ascii_digit(peek())) return fail_number("decimal", pos_);
        }
        if (peek() != '0') break;
        ++pos_;
      }
      // Marks the end of the leading zeros, which are all that the error below covers: in `0777`
      // just the first byte.
      uint32_t zeros_end = pos_;
      bool nonzero = false;
      // The remaining digits are read before judging, because what follows them decides: `0777.5`
      // and `0777j` are numbers.
      if (is_ascii_digit(peek())) {
        nonzero = true;
        if (!lex_decimal_tail()) return false;
      }
      int c = peek();
      if (c == '.') {
        fraction = true;
      } else if (c != 'e' && c != 'E' && c != 'j' && c != 'J') {
        if (nonzero) {
          return fail("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                      start, zeros_end);
        }
        if (!verify_end_of_number("decimal")) return false;
        emit(kind, start, pos_);
        return true;
      }
    } else {
      if (!lex_decimal_tail()) return false;
      fraction = peek() == '.';
    }
    if (fraction) {
      kind = TokenKind::Float;
      ++pos_;
      // Digits after the point are optional, so `1.` is a Float. An underscore right after the
      // point is not taken, and fails in verify_end_of_number.
      if (is_ascii_digit(peek()) && !lex_decimal_tail()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      // Remembered so that the `e` can be handed back. After a sign there is no going back: `1e+`
      // is an error.
      uint32_t e = pos_;
      ++pos_;
      if (peek() == '+' || peek() == '-') {
        ++pos_;
        if (!is_ascii_digit(peek())) return fail_number("decimal", pos_);
      } else if (!is_ascii_digit(peek())) {
        // Not an exponent: "1else" is the number 1 and the keyword else.
        pos_ = e;
        if (!verify_end_of_number("decimal")) return false;
        emit(kind, start, pos_);
        return true;
      }
      kind = TokenKind::Float;
      if (!lex_decimal_tail()) return false;
    }
    // The suffix overrides the kind found so far: `3j` and `1.5e3j` are both Complex.
    if (peek() == 'j' || peek() == 'J') {
      ++pos_;
      kind = TokenKind::Complex;
      if (!verify_end_of_number("imaginary")) return false;
    } else if (!verify_end_of_number("decimal")) {
      return false;
    }
    emit(kind, start, pos_);
    return true;
  }

  // ----- Text that CPython decodes from UTF-8 -----

  // Fails with the decoder's message when text_[start, end) is not UTF-8; its positions
  // count from `start`, as CPython decodes each identifier and string on its own.
  bool check_utf8(uint32_t start, uint32_t end, Range error_range) {
    std::string_view unit = text_.substr(start, end - start);
    std::optional<Utf8DecodeError> error = find_utf8_decode_error(unit);
    if (!error) return true;
    return fail("(unicode error) " + utf8_decode_error_message(unit, *error), error_range.start, error_range.end);
  }

  // The literal text of a string from `start` to `end`. Raw text, and text without a
  // backslash, is decoded as one piece; otherwise CPython decodes each run of non-ASCII
  // bytes between the escapes on its own, so positions count from the run.
  bool check_string_text_utf8(uint32_t start, uint32_t end, bool raw, Range error_range) {
    std::string_view text = text_.substr(start, end - start);
    // With an escape present, each non-ASCII run is checked separately. In a text of `ab`, an
    // escape and a bad byte, the message gives position 0, the byte's place in its run, while the
    // error range is still the one passed in.
    if (raw || text.find('\\') == std::string_view::npos) return check_utf8(start, end, error_range);
    const unsigned char* b = bytes();
    for (uint32_t i = start; i < end;) {
      if (b[i] < 0x80) {
        ++i;
        continue;
      }
      uint32_t run_end = i;
      while (run_end < end && b[run_end] >= 0x80) ++run_end;
      if (!check_utf8(i, run_end, error_range)) return false;
      i = run_end;
    }
    return true;
  }

  // ----- Strings -----

  bool lex_string(uint32_t start) {
    // `pos_` is at the opening quote and `start` at the prefix; without a prefix they are equal
    // and this is 0.
    uint32_t prefix_size = pos_ - start;
    StringTokenShape shape = get_string_token_shape(text_.substr(start, prefix_size + 3));
    char quote = static_cast<char>(peek());
    // Two quotes without a third give size 1, so an empty string `""` opens here and closes on the
    // first pass of the loop below.
    uint8_t quote_size = (peek(1) == quote && peek(2) == quote) ? 3 : 1;
    pos_ += quote_size;
    if (shape.formatted || shape.templated) {
      // CPython's tokenizer counts its plain mode as the first level of the same stack,
      // so one string fewer than the stack's size may be open at once.
      if (strings_.size() + 1 >= kMaxInterpolatedStrings) {
        return fail("too many nested f-strings or t-strings", start, pos_);
      }
      // Only the opening is taken here. The main loop sees the new entry and lexes the body in
      // pieces, so that expressions inside become ordinary tokens.
      strings_.push_back(OpenInterpolatedString{shape.templated, shape.raw, quote, quote_size, FieldMode::Literal, 0, start});
      emit(shape.templated ? TokenKind::TStringStart : TokenKind::FStringStart, start, pos_);
      return true;
    }
    for (;;) {
      pos_ = skip_ordinary_string_bytes(bytes(), pos_, size_);
      int c = peek();
      // A bare line break ends the search only in a single-quoted string. The error then covers
      // what was read, or for triple quotes just the prefix and opening quotes.
      if (c == kEndOfText || ((c == '\n' || c == '\r') && quote_size == 1)) {
        char message[96];
        std::snprintf(message, sizeof message, "unterminated %sstring literal (detected at line %u)",
                      quote_size == 3 ? "triple-quoted " : "", line_number(pos_));
        return fail(message, start, quote_size == 3 ? start + prefix_size + 3 : pos_);
      }
      if (c == quote && (quote_size == 1 || (peek(1) == quote && peek(2) == quote))) {
        pos_ += quote_size;
        break;
      }
      if (c == '\\') {
        ++pos_;
        // Steps over the escaped byte, so an escaped quote does not close the string; CRLF after
        // the backslash goes as one. At the end of the text nothing is skipped and the next pass
        // reports the error.
        if (pos_ < size_) pos_ += (peek() == '\r' || peek() == '\n') ? newline_length(pos_) : 1;
        continue;
      }
      // Left over here are a line break or lone quote in a triple-quoted string, or a quote of the
      // other sort.
      ++pos_;
    }
    // Bytes literals hold only ASCII; the parser says so.
    if (check_tokens_utf8_ && !shape.bytes &&
        !check_string_text_utf8(start + prefix_size + quote_size, pos_ - quote_size, shape.raw, Range{start, pos_})) {
      return false;
    }
    emit(TokenKind::String, start, pos_);
    return true;
  }

  bool fail_unterminated_interpolated(const OpenInterpolatedString& string) {
    char message[96];
    std::snprintf(message, sizeof message, "unterminated %s%c-string literal (detected at line %u)",
                  string.quote_size == 3 ? "triple-quoted " : "", string.templated ? 't' : 'f',
                  line_number(std::min(pos_, size_)));
    return fail(message, string.start, string.start + 1);
  }

  bool emit_middle(const OpenInterpolatedString& string, uint32_t start) {
    // No token is made for empty text, so `f"{x}"` goes straight from FStringStart to LeftBrace.
    if (pos_ == start) return true;
    if (check_tokens_utf8_ && !check_string_text_utf8(start, pos_, string.raw, Range{start, pos_})) return false;
    emit(string.templated ? TokenKind::TStringMiddle : TokenKind::FStringMiddle, start, pos_);
    return true;
  }

  // Literal text of an f-string or t-string, or of a format spec, up to the next
  // replacement field or the end of the string or format spec.
  bool lex_interpolated_text() {
    OpenInterpolatedString& string = strings_.back();
    // Stays true to the mode for the whole call, because the branches that change the mode return
    // right after.
    bool in_format_spec = string.mode == FieldMode::FormatSpec;
    uint32_t start = pos_;
    for (;;) {
      int c = peek();
      if (c == kEndOfText) return fail_unterminated_interpolated(string);
      if (c == string.quote && (string.quote_size == 1 || (peek(1) == c && peek(2) == c))) {
        if (in_format_spec) {
          return fail(std::string(1, string.templated ? 't' : 'f') + "-string: expecting '}'", pos_, pos_ + 1);
        }
        if (!emit_middle(string, start)) return false;
        // The text so far is emitted before the closing quotes, keeping tokens in source order.
        // After the pop, `string` refers to a removed entry and must not be used.
        emit(string.templated ? TokenKind::TStringEnd : TokenKind::FStringEnd, pos_, pos_ + string.quote_size);
        pos_ += string.quote_size;
        strings_.pop_back();
        return true;
      }
      switch (c) {
        case '\\': {
          if (!string.raw && peek(1) == 'N' && peek(2) == '{') {
            // A named escape: its braces are not a replacement field.
            pos_ += 3;
            while (pos_ < size_ && text_[pos_] != '}' && text_[pos_] != string.quote && text_[pos_] != '\n') ++pos_;
            // A missing brace is no error here: the scan stopped at the quote, newline or end,
            // which the loop then handles in the usual way.
            if (peek() == '}') ++pos_;
            continue;
          }
          int next = peek(1);
          if (next == '{' || next == '}') {
            ++pos_;  // a backslash before a brace stays literal; the brace keeps its meaning
            continue;
          }
          ++pos_;
          if (pos_ < size_) pos_ += (next == '\r' || next == '\n') ? newline_length(pos_) : 1;
          continue;
        }
        case '{': {
          // Outside a format spec `{{` is literal text and stays doubled in the middle token.
          // Inside one, each `{` opens a nested field.
          if (!in_format_spec && peek(1) == '{') {
            pos_ += 2;
            continue;
          }
          if (!emit_middle(string, start)) return false;
          // Three levels may be open: `f"{a:{b:{c}}}"` is accepted, and a fourth `{` inside the
          // spec of `c` fails.
          if (string.field_depth >= kMaxReplacementFieldNesting) {
            return fail(std::string(1, string.templated ? 't' : 'f') + "-string: expressions nested too deeply", pos_,
                        pos_ + 1);
          }
          if (brackets_.size() >= kMaxBrackets) return fail("too many nested parentheses", pos_, pos_ + 1);
          // Stack entry, depth and mode change together; close_bracket undoes them when this brace
          // is closed.
          brackets_.push_back(OpenBracket{'{', true, pos_});
          ++string.field_depth;
          string.mode = FieldMode::Expression;
          emit(TokenKind::LeftBrace, pos_, pos_ + 1);
          ++pos_;
          return true;
        }
        case '}': {
          if (in_format_spec) {
            // Ends the format spec; the brace closes the replacement field as in an expression.
            if (!emit_middle(string, start)) return false;
            // The brace is not consumed. Back in Expression mode, the main loop lexes it as an
            // ordinary closer, which pops the field.
            string.mode = FieldMode::Expression;
            return true;
          }
          if (peek(1) == '}') {
            pos_ += 2;
            continue;
          }
          return fail(std::string(1, string.templated ? 't' : 'f') + "-string: single '}' is not allowed", pos_,
                      pos_ + 1);
        }
        case '\n':
        case '\r': {
          // Only a triple-quoted string may run over a line break, in its text and its format
          // specs alike.
          if (string.quote_size == 1) {
            if (in_format_spec) {
              char prefix = string.templated ? 't' : 'f';
              char message[112];
              std::snprintf(message, sizeof message,
                            "%c-string: newlines are not allowed in format specifiers for single quoted %c-strings",
                            prefix, prefix);
              return fail(message, pos_, pos_ + 1);
            }
            return fail_unterminated_interpolated(string);
          }
          ++pos_;
          continue;
        }
        default:
          ++pos_;
          continue;
      }
    }
  }

  // ----- Operators and brackets -----

  bool open_bracket(char opener, TokenKind kind, uint32_t start) {
    // The limit counts round, square and curly brackets and replacement fields together.
    if (brackets_.size() >= kMaxBrackets) return fail("too many nested parentheses", start, start + 1);
    brackets_.push_back(OpenBracket{opener, false, start});
    pos_ = start + 1;
    emit(kind, start, pos_);
    return true;
  }

  bool close_bracket(char closer, TokenKind kind, uint32_t start) {
    if (brackets_.empty()) return fail(std::string("unmatched '") + closer + "'", start, start + 1);
    OpenBracket open = brackets_.back();
    char expected = open.opener == '(' ? ')' : open.opener == '[' ? ']' : '}';
    if (closer != expected) {
      // The innermost opener is a field, so the closer has no partner inside the expression.
      // Tokens are lexed only while the innermost string is in Expression mode, so that field
      // belongs to `strings_.back()`.
      if (open.field) {
        char prefix = strings_.back().templated ? 't' : 'f';
        return fail(std::string(1, prefix) + "-string: unmatched '" + closer + "'", start, start + 1);
      }
      std::string message = std::string("closing parenthesis '") + closer + "' does not match opening parenthesis '" +
                            open.opener + "'";
      uint32_t open_line = line_number(open.offset);
      // The opener's line is named only when it differs from the closer's.
      if (open_line != line_number(start)) message += " on line " + std::to_string(open_line);
      return fail(message, start, start + 1);
    }
    brackets_.pop_back();
    pos_ = start + 1;
    emit(kind, start, pos_);
    if (open.field) {
      OpenInterpolatedString& string = strings_.back();
      --string.field_depth;
      // A nested field returns to the format spec around it. In `f"{a:{b}}"` the first `}` lowers
      // the depth from 2 to 1 and resumes the spec; the second lowers it to 0 and resumes the
      // literal text.
      string.mode = string.field_depth > 0 ? FieldMode::FormatSpec : FieldMode::Literal;
    }
    return true;
  }

  bool lex_operator(uint32_t start) {
    int c = peek();
    // The bytes after the first are read only by the operators that may be longer.
    auto c1 = [&] { return peek(1); };
    auto c2 = [&] { return peek(2); };
    auto one = [&](TokenKind kind) {
      pos_ = start + 1;
      emit(kind, start, pos_);
      return true;
    };
    auto two = [&](TokenKind kind) {
      pos_ = start + 2;
      emit(kind, start, pos_);
      return true;
    };
    auto three = [&](TokenKind kind) {
      pos_ = start + 3;
      emit(kind, start, pos_);
      return true;
    };
    // `op`, `op=`: the common shape of most operators.
    auto with_equal = [&](TokenKind plain, TokenKind augmented) { return c1() == '=' ? two(augmented) : one(plain); };
    switch (c) {
      case '(': return open_bracket('(', TokenKind::LeftParen, start);
      case '[': return open_bracket('[', TokenKind::LeftBracket, start);
      case '{': return open_bracket('{', TokenKind::LeftBrace, start);
      case ')': return close_bracket(')', TokenKind::RightParen, start);
      case ']': return close_bracket(']', TokenKind::RightBracket, start);
      case '}': return close_bracket('}', TokenKind::RightBrace, start);
      case ':': {
        // Only a colon directly in the field counts: in `{d[1:2]}` or `{(x:=1)}` the innermost
        // bracket is not the field's, and the colon is an ordinary operator.
        if (!strings_.empty() && !brackets_.empty() && brackets_.back().field) {
          // At the top of a replacement field a colon always opens the format spec,
          // even before `=` ("{x:=10}" formats x with "=10").
          strings_.back().mode = FieldMode::FormatSpec;
          return one(TokenKind::Colon);
        }
        return with_equal(TokenKind::Colon, TokenKind::ColonEqual);
      }
      case ',': return one(TokenKind::Comma);
      case ';': return one(TokenKind::Semicolon);
      case '+': return with_equal(TokenKind::Plus, TokenKind::PlusEqual);
      case '-':
        if (c1() == '>') return two(TokenKind::Arrow);
        return with_equal(TokenKind::Minus, TokenKind::MinusEqual);
      case '*':
        // Longer operators are tried first; otherwise `**=` would come out as `*` and `*=`.
        if (c1() == '*') return c2() == '=' ? three(TokenKind::DoubleStarEqual) : two(TokenKind::DoubleStar);
        return with_equal(TokenKind::Star, TokenKind::StarEqual);
      case '/':
        if (c1() == '/') return c2() == '=' ? three(TokenKind::DoubleSlashEqual) : two(TokenKind::DoubleSlash);
        return with_equal(TokenKind::Slash, TokenKind::SlashEqual);
      case '|': return with_equal(TokenKind::VerticalBar, TokenKind::VerticalBarEqual);
      case '&': return with_equal(TokenKind::Ampersand, TokenKind::AmpersandEqual);
      case '<':
        if (c1() == '<') return c2() == '=' ? three(TokenKind::LeftShiftEqual) : two(TokenKind::LeftShift);
        if (c1() == '>') return two(TokenKind::LessGreater);
        return with_equal(TokenKind::Less, TokenKind::LessEqual);
      case '>':
        if (c1() == '>') return c2() == '=' ? three(TokenKind::RightShiftEqual) : two(TokenKind::RightShift);
        return with_equal(TokenKind::Greater, TokenKind::GreaterEqual);
      case '=': return with_equal(TokenKind::Equal, TokenKind::EqualEqual);
      case '.':
        if (c1() == '.' && c2() == '.') return three(TokenKind::Ellipsis);
        return one(TokenKind::Dot);
      case '%': return with_equal(TokenKind::Percent, TokenKind::PercentEqual);
      case '~': return one(TokenKind::Tilde);
      case '^': return with_equal(TokenKind::Circumflex, TokenKind::CircumflexEqual);
      case '@': return with_equal(TokenKind::At, TokenKind::AtEqual);
      // A lone `!` is passed on as a token, as in the conversion of `f"{x!r}"`.
      case '!': return c1() == '=' ? two(TokenKind::NotEqual) : one(TokenKind::Exclamation);
      default: break;
    }
    // `c` is ASCII here, as lex_all has dealt with the end of the text and lex_token sends higher
    // bytes to lex_name.
    if (c < 0x20 || c == 0x7F) {
      char message[64];
      std::snprintf(message, sizeof message, "invalid non-printable character U+%04X", static_cast<unsigned>(c));
      return fail(message, start, start + 1);
    }
    return fail("invalid syntax", start, start + 1);  // `$`, `?`, a backquote
  }

  std::string_view text_;
  uint32_t size_;
  uint32_t pos_ = 0;
  std::vector<Token> tokens_;
  std::optional<ParseError> error_;
  bool has_non_ascii_names_ = false;
  // Columns of the open blocks with tab stops of 8, rising strictly from the 0 at the bottom.
  std::vector<int> indents_{0};
  // The same blocks with tab stops of 1; pushed and popped together with `indents_`.
  std::vector<int> alt_indents_{0};
  std::vector<OpenBracket> brackets_;
  std::vector<OpenInterpolatedString> strings_;
  bool at_line_start_ = true;
  bool blank_line_ = false;
  // Whether the current logical line has a token, and so still needs a Newline if the text ends.
  bool line_has_tokens_ = false;
  // Set once, when the text as a whole is not valid UTF-8; it turns on the checks of single names
  // and strings.
  bool check_tokens_utf8_ = false;
};

}  // namespace

LexedModule lex_module(std::string_view text) { return Lexer(text).run(); }

bool is_identifier_start(char32_t cp) {
  // ASCII is answered directly, since the range tables hold only non-ASCII code points.
  if (cp < 0x80) return is_ascii_identifier_start(static_cast<int>(cp));
  return in_ranges(cp, kIdentifierStartRanges, kIdentifierStartRangeCount);
}

bool is_identifier_continue(char32_t cp) {
  if (cp < 0x80) return is_ascii_identifier_char(static_cast<int>(cp));
  return in_ranges(cp, kIdentifierContinueRanges, kIdentifierContinueRangeCount);
}

// Used by normalize_non_ascii_identifier to notice a name whose normalised form reads as a
// keyword.
bool is_keyword_text(std::string_view text) { return keyword_kind(text).has_value(); }

}  // namespace vorn::ast
