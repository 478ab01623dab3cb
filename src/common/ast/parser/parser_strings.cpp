// String atoms: implicit concatenation of plain strings, bytes, f-strings and t-strings,
// and the replacement fields of f-strings and t-strings.

#include "common/ast/parser/lexer.h"
#include "common/ast/parser/parser_state.h"
#include "common/ast/parser/string_decoding.h"

namespace vorn::ast {

namespace {

// A quote run of three marks a triple-quoted literal; a quote character other than ' counts as
// double.
StringFlags flags_of(const StringTokenShape& shape) {
  return StringFlags{shape.quote == '\'' ? Quote::Single : Quote::Double, shape.quote_size == 3, shape.raw,
                     shape.unicode};
}

// The text around a field's expression holds only white space, brackets and comments;
// Python leaves the comments out of the debug text.
std::string without_comments(std::string_view text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    // Stops at the line break without consuming it, so the break stays in the result: " # c\n "
    // becomes " \n ".
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else {
      result += text[i++];
    }
  }
  return result;
}

}  // namespace

// Decodes the String token here and moves past it.
std::string Parser::take_string_value(StringTokenShape& shape) {
  Range r = range();
  std::string_view token = token_text();
  shape = get_string_token_shape(token);
  // For rb"""x""" the body starts at 2 + 3 = 5 and has 9 - 5 - 3 = 1 character. The subtraction
  // relies on the token ending in a closing quote as long as the opening one.
  size_t body_start = shape.prefix_size + shape.quote_size;
  std::string_view body = token.substr(body_start, token.size() - body_start - shape.quote_size);
  std::string value;
  if (shape.bytes) {
    for (char c : body) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
      // the comparison.
      if (static_cast<unsigned char>(c) >= 0x80) fail("bytes can only contain ASCII literal characters", r);
    }
  }
  // Braces are not collapsed here, since "{{" in a plain string means two braces.
  if (auto error = decode_string_text(body, StringDecodeOptions{shape.bytes, shape.raw, false}, value)) {
    // The decoder counts from the start of the body, so the token start, prefix and quote are
    // added back. For b"\x4" at offset 10 the error is at 10 + 2 + 0 = 12 and covers three bytes.
    uint32_t at = r.start + static_cast<uint32_t>(body_start) + error->offset;
    fail(error->message, Range{at, at + error->length});
  }
  advance();
  return value;
}

// Sorts a run of adjacent string tokens into lists by family, then picks the node type from the
// lists that are filled. The parser must stand on a string token; with no parts at all the end of
// the method would build a literal from an empty list.
Expr Parser::parse_strings() {
  uint32_t strings_start = start();
  if (at(TokenKind::String) && peek_kind(1) != TokenKind::String && peek_kind(1) != TokenKind::FStringStart &&
      peek_kind(1) != TokenKind::TStringStart) {
    // A lone plain string or bytes literal, the common case: no lists of parts to sort.
    Range r = range();
    // take_string_value fills the shape and also moves past the token, so the range is read before
    // the call and the shape only after it.
    StringTokenShape shape;
    std::string value = take_string_value(shape);
    if (shape.bytes) return ExprBytesLiteral{r, BytesLiteralValue::single(BytesLiteral{r, std::move(value), flags_of(shape)})};
    return ExprStringLiteral{r, StringLiteralValue::single(StringLiteral{r, std::move(value), flags_of(shape)})};
  }
  NodeList<FStringValuePart> text_parts;  // plain strings and f-strings, in order
  NodeList<BytesLiteral> bytes_parts;
  NodeList<TStringPart> template_parts;
  bool has_f_string = false;
  // Each list keeps source order, but the order between lists is lost. That does no harm because
  // parts from different lists may not be mixed; plain strings and f-strings may, so they share
  // one list.
  for (;;) {
    if (at(TokenKind::String)) {
      Range r = range();
      StringTokenShape shape;
      std::string value = take_string_value(shape);
      if (shape.bytes) {
        bytes_parts.push_back(BytesLiteral{r, std::move(value), flags_of(shape)});
      } else {
        text_parts.push_back(FStringValuePart{StringLiteral{r, std::move(value), flags_of(shape)}});
      }
    } else if (at(TokenKind::FStringStart)) {
      has_f_string = true;
      text_parts.push_back(FStringValuePart{parse_interpolated_string_part(TokenKind::FStringEnd, TokenKind::FStringMiddle)});
    } else if (at(TokenKind::TStringStart)) {
      FStringPart part = parse_interpolated_string_part(TokenKind::TStringEnd, TokenKind::TStringMiddle);
      template_parts.push_back(TStringPart{part.range, std::move(part.elements), part.flags});
    } else {
      break;
    }
  }
  Range whole{strings_start, previous_end()};
  // Mixing is checked after the loop so that the error covers the whole run. This test comes
  // first, so b"a" t"b" gets the bytes message and the t-string test below only has text parts
  // left to reject.
  if (!bytes_parts.empty() && (!text_parts.empty() || !template_parts.empty())) {
    fail("cannot mix bytes and nonbytes literals", whole);
  }
  if (!template_parts.empty()) {
    if (!text_parts.empty()) fail("cannot mix t-string literals with string or bytes literals", whole);
    return ExprTString{whole, template_parts.size() == 1 ? TStringValue::single(std::move(template_parts.front()))
                                                         : TStringValue::concatenated(std::move(template_parts))};
  }
  if (!bytes_parts.empty()) {
    return ExprBytesLiteral{whole, bytes_parts.size() == 1 ? BytesLiteralValue::single(std::move(bytes_parts.front()))
                                                           : BytesLiteralValue::concatenated(std::move(bytes_parts))};
  }
  // One f-string turns the whole run into an f-string: "a" f"{b}" becomes a single node with two
  // parts.
  if (has_f_string) {
    return ExprFString{whole, text_parts.size() == 1 ? FStringValue::single(std::move(text_parts.front()))
                                                     : FStringValue::concatenated(std::move(text_parts))};
  }
  NodeList<StringLiteral> literals;
  literals.reserve(text_parts.size());
  // Without an f-string in the run, text_parts was filled only from plain strings, so std::get
  // finds a StringLiteral in each part.
  for (FStringValuePart& part : text_parts) literals.push_back(std::move(std::get<StringLiteral>(part.node)));
  return ExprStringLiteral{whole, literals.size() == 1 ? StringLiteralValue::single(std::move(literals.front()))
                                                       : StringLiteralValue::concatenated(std::move(literals))};
}

// One f-string or t-string, from its start token to its end token. (A t-string part has
// the same fields; the caller moves them over.)
FStringPart Parser::parse_interpolated_string_part(TokenKind end_kind, TokenKind middle_kind) {
  uint32_t part_start = start();
  // The shape comes from the start token and must be read before advancing; its raw flag then
  // governs all literal text down to the nested format specs.
  StringTokenShape shape = get_string_token_shape(token_text());
  advance();
  NodeList<InterpolatedStringElement> elements;
  parse_interpolated_elements(elements, middle_kind, false, shape.raw);
  // The element loop returns at the first token that is neither literal text nor an opening brace,
  // so a stray '}' surfaces here.
  if (!at(end_kind)) {
    if (at(TokenKind::RightBrace)) fail_here("f-string: single '}' is not allowed");
    fail_invalid_syntax();
  }
  advance();
  return FStringPart{Range{part_start, previous_end()}, std::move(elements), flags_of(shape)};
}

// Appends literal pieces and fields until another kind of token turns up, and leaves that token
// for the caller to check: the end token for a whole string, '}' for a format spec. It recurses
// through parse_interpolation, as in f"{x:{w}}", where the spec holds a field of its own.
void Parser::parse_interpolated_elements(NodeList<InterpolatedStringElement>& out, TokenKind middle_kind,
                                         bool in_format_spec, bool raw) {
  for (;;) {
    if (at(middle_kind)) {
      Range r = range();
      std::string value;
      // Doubled braces are collapsed only outside format specs. The token text carries no quotes,
      // so the error offset is added straight to the token start.
      if (auto error = decode_string_text(token_text(), StringDecodeOptions{false, raw, !in_format_spec}, value)) {
        uint32_t at = r.start + error->offset;
        fail(error->message, Range{at, at + error->length});
      }
      advance();
      // The lexer may split literal text (at doubled braces); adjacent pieces make one element.
      if (!out.empty() && out.back().is_literal() &&
          std::get<InterpolatedStringLiteralElement>(out.back().node).range.end == r.start) {
        auto& previous = std::get<InterpolatedStringLiteralElement>(out.back().node);
        previous.value += value;
        previous.range.end = r.end;
      } else {
        out.push_back(InterpolatedStringElement{InterpolatedStringLiteralElement{r, std::move(value)}});
      }
    } else if (at(TokenKind::LeftBrace)) {
      out.push_back(InterpolatedStringElement{parse_interpolation(middle_kind, raw)});
    } else {
      return;
    }
  }
}

// Reads the parts of a field in their fixed order: expression, '=', '!' conversion, ':' format
// spec, '}'. Each is optional except the expression and the closing brace.
InterpolationElement Parser::parse_interpolation(TokenKind middle_kind, bool raw) {
  DepthGuard guard(*this);
  uint32_t open = start();
  uint32_t open_end = range().end;
  advance();
  // Caught before the expression parser runs, so that f"{}" gets this message and not a general
  // syntax error.
  if (at(TokenKind::RightBrace) || at(TokenKind::Colon) || at(TokenKind::Exclamation) || at(TokenKind::Equal)) {
    fail_here("f-string: valid expression required before '" + std::string(token_text()) + "'");
  }
  Expr expression = parse_yield_or_star_expressions();
  std::optional<DebugText> debug_text;
  if (at(TokenKind::Equal)) {
    // The debug text is cut from the source on both sides of the expression. In f"{ x = }" the
    // left part is " " and the right part is " = ", as it runs up to the start of the next token.
    uint32_t expression_start = expression.range().start;
    uint32_t expression_end = expression.range().end;
    advance();
    uint32_t after = start();
    debug_text = DebugText{without_comments(text_.substr(open_end, expression_start - open_end)),
                           without_comments(text_.substr(expression_end, after - expression_end))};
  }
  ConversionFlag conversion = ConversionFlag::None;
  if (at(TokenKind::Exclamation)) {
    uint32_t mark_end = range().end;
    advance();
    if (!at(TokenKind::Name)) fail_here("f-string: missing conversion character");
    // White space after the mark, as in f"{x! r}", is an error. The mark is one byte long, so
    // mark_end - 1 is where it starts.
    if (start() != mark_end) {
      fail("f-string: conversion type must come right after the exclamanation mark", Range{mark_end - 1, range().end});
    }
    std::string_view name = token_text();
    if (name == "s") {
      conversion = ConversionFlag::Str;
    } else if (name == "r") {
      conversion = ConversionFlag::Repr;
    } else if (name == "a") {
      conversion = ConversionFlag::Ascii;
    } else {
      fail_here("f-string: invalid conversion character '" + std::string(name) + "': expected 's', 'r', or 'a'");
    }
    advance();
  }
  OptionalBox<InterpolatedStringFormatSpec> format_spec;
  if (at(TokenKind::Colon)) {
    // The spec's range begins after the colon and ends before '}'. With nothing in between, the
    // spec is present but has no elements, unlike a field without a colon, where format_spec stays
    // empty.
    uint32_t spec_start = range().end;
    advance();
    InterpolatedStringFormatSpec spec;
    parse_interpolated_elements(spec.elements, middle_kind, true, raw);
    spec.range = Range{spec_start, start()};
    format_spec = OptionalBox<InterpolatedStringFormatSpec>(std::move(spec));
  }
  // Also catches leftovers after the expression, as in f"{a b}".
  if (!at(TokenKind::RightBrace)) fail_here("f-string: expecting '}'");
  advance();
  return InterpolationElement{Range{open, previous_end()}, Box<Expr>(std::move(expression)), std::move(debug_text),
                              conversion, std::move(format_spec)};
}

}  // namespace vorn::ast
