// String, bytes, f-string and t-string literals. A literal keeps its prefix and triple
// quotes as written; a raw prefix stays where the value can still be written raw. The
// quote is the preferred one unless the value holds it and not the other.

#include "common/ast/codegen/generator.h"

namespace vorn::ast {

namespace {

void append_quotes(std::string& out, const LiteralDelimiters& delimiters) {
  out.append(delimiters.triple ? 3 : 1, delimiters.quote);
}

void collect_literal_quotes(const NodeList<InterpolatedStringElement>& elements, QuotesUsed& used) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
      used.add(literal->value);
    } else {
      const auto& interpolation = std::get<InterpolationElement>(element.node);
      if (interpolation.format_spec) collect_literal_quotes(interpolation.format_spec->elements, used);
    }
  }
}

bool literals_can_be_raw(const NodeList<InterpolatedStringElement>& elements,
                         const LiteralDelimiters& delimiters) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
      if (!can_write_raw(literal->value, delimiters)) return false;
    } else {
      const auto& interpolation = std::get<InterpolationElement>(element.node);
      if (interpolation.format_spec && !literals_can_be_raw(interpolation.format_spec->elements, delimiters)) {
        return false;
      }
    }
  }
  return true;
}

char conversion_letter(ConversionFlag conversion) {
  switch (conversion) {
    case ConversionFlag::Str: return 's';
    case ConversionFlag::Repr: return 'r';
    case ConversionFlag::Ascii: return 'a';
    case ConversionFlag::None: break;
  }
  return 0;
}

}  // namespace

void Generator::print_string_literal(const StringLiteral& literal) {
  LiteralDelimiters delimiters;
  delimiters.triple = literal.flags.triple_quoted;
  if (delimiters.triple) {
    delimiters.quote = quote_;
  } else {
    QuotesUsed used;
    used.add(literal.value);
    delimiters.quote = choose_quote(quote_, used);
  }
  bool raw = literal.flags.raw && can_write_raw(literal.value, delimiters);
  if (literal.flags.unicode) out_ += 'u';
  if (raw) out_ += 'r';
  append_quotes(out_, delimiters);
  if (raw) {
    append_raw(out_, literal.value, delimiters);
  } else {
    append_escaped(out_, literal.value, delimiters, true);
  }
  append_quotes(out_, delimiters);
}

void Generator::print_bytes_literal(const BytesLiteral& literal) {
  LiteralDelimiters delimiters;
  delimiters.is_bytes = true;
  delimiters.triple = literal.flags.triple_quoted;
  if (delimiters.triple) {
    delimiters.quote = quote_;
  } else {
    QuotesUsed used;
    used.add(literal.value);
    delimiters.quote = choose_quote(quote_, used);
  }
  bool raw = literal.flags.raw && can_write_raw(literal.value, delimiters);
  out_ += raw ? "rb" : "b";
  append_quotes(out_, delimiters);
  if (raw) {
    append_raw(out_, literal.value, delimiters);
  } else {
    append_escaped(out_, literal.value, delimiters, true);
  }
  append_quotes(out_, delimiters);
}

// An f-string (`prefix` 'f') or t-string ('t'). Replacement fields may use any quote
// (as Python reads them since 3.12), so only the literal text decides the quote.
void Generator::print_interpolated_string(const NodeList<InterpolatedStringElement>& elements,
                                          StringFlags flags, char prefix) {
  LiteralDelimiters delimiters;
  delimiters.double_braces = true;
  delimiters.triple = flags.triple_quoted;
  if (delimiters.triple) {
    delimiters.quote = quote_;
  } else {
    QuotesUsed used;
    collect_literal_quotes(elements, used);
    delimiters.quote = choose_quote(quote_, used);
  }
  bool raw = flags.raw && literals_can_be_raw(elements, delimiters);
  if (raw) out_ += 'r';
  out_ += prefix;
  append_quotes(out_, delimiters);
  // A t-string keeps the text of each interpolated expression in its value.
  print_interpolated_elements(elements, delimiters, raw, false, true, prefix == 't');
  append_quotes(out_, delimiters);
}

void Generator::print_interpolated_elements(const NodeList<InterpolatedStringElement>& elements,
                                            const LiteralDelimiters& delimiters, bool raw, bool in_format_spec,
                                            bool ends_literal, bool verbatim_expressions) {
  LiteralDelimiters literal_delimiters = delimiters;
  // A brace in a format spec opens a nested field; the spec's literal text has none.
  literal_delimiters.double_braces = !in_format_spec;
  for (size_t i = 0; i < elements.size(); ++i) {
    const InterpolatedStringElement& element = elements[i];
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
      if (raw) {
        append_raw(out_, literal->value, literal_delimiters);
      } else {
        append_escaped(out_, literal->value, literal_delimiters, ends_literal && i + 1 == elements.size());
      }
    } else {
      print_interpolation(std::get<InterpolationElement>(element.node), delimiters, raw, verbatim_expressions);
    }
  }
}

void Generator::print_interpolation(const InterpolationElement& element, const LiteralDelimiters& delimiters,
                                    bool raw, bool verbatim_expression) {
  out_ += '{';
  size_t start = out_.size();
  if (element.debug_text) out_ += element.debug_text->leading;
  // The text of a `{x=}` expression is part of the value: print it as written.
  Range range = element.expression->range();
  if ((verbatim_expression || element.debug_text) && has_source_text(range)) {
    out_ += source_.substr(range.start, range.end - range.start);
  } else {
    ++interpolation_depth_;
    expr(*element.expression, Precedence::Yield);
    --interpolation_depth_;
  }
  // `{{` would be a literal brace.
  if (out_.size() > start && out_[start] == '{') out_.insert(start, 1, ' ');
  if (element.debug_text) out_ += element.debug_text->trailing;
  if (char letter = conversion_letter(element.conversion)) {
    out_ += '!';
    out_ += letter;
  }
  if (element.format_spec) {
    out_ += ':';
    print_interpolated_elements(element.format_spec->elements, delimiters, raw, true, false, verbatim_expression);
  }
  out_ += '}';
}

}  // namespace vorn::ast
