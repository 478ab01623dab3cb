// String, bytes, f-string and t-string literals. A literal keeps its prefix and triple
// quotes as written; a raw prefix stays where the value can still be written raw. The
// quote is the preferred one unless the value holds it and not the other.
//
// Inside the replacement fields of f-strings and t-strings, literals are written as
// Python before 3.12 reads them there: with delimiters that close no enclosing string,
// and with no escape. A nested f-string or t-string tries its own delimiters first:
// kept at every level, they did so in a module those versions read. Where no choice
// does, the literal is written with escapes, as only 3.12 and later read it, and the
// outermost string is printed once more with the other quote, and then with its own,
// around which its fields were written.

#include "common/ast/codegen/generator.h"

namespace vorn::ast {

namespace {

void append_quotes(std::string& out, const LiteralDelimiters& delimiters) {
  out.append(delimiters.triple ? 3 : 1, delimiters.quote);
}

LiteralDelimiters own_delimiters(StringFlags flags) {
  LiteralDelimiters delimiters;
  delimiters.quote = flags.quote == Quote::Single ? '\'' : '"';
  delimiters.triple = flags.triple_quoted;
  return delimiters;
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

// Whether every literal part (those of format specs included) passes `fits`.
template <class Fits>
bool all_literals(const NodeList<InterpolatedStringElement>& elements, const Fits& fits) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
      if (!fits(literal->value)) return false;
    } else {
      const auto& interpolation = std::get<InterpolationElement>(element.node);
      if (interpolation.format_spec && !all_literals(interpolation.format_spec->elements, fits)) return false;
    }
  }
  return true;
}

// Delimiters for a literal inside a field, and whether its text is written as it is.
struct FieldDelimiters {
  LiteralDelimiters delimiters;
  bool unescaped = false;
};

// The first choice that closes no enclosing string and in which every text `fits`
// unescaped; else the first that closes nothing, else `first`.
template <class Fits>
FieldDelimiters choose_field_delimiters(const LiteralDelimiters& first, char preferred,
                                        const EnclosingDelimiters& enclosing, const Fits& fits) {
  std::array<LiteralDelimiters, 5> choices = field_delimiter_choices(first, preferred);
  for (const LiteralDelimiters& choice : choices) {
    if (enclosing.allow(choice) && fits(choice)) return {choice, true};
  }
  for (const LiteralDelimiters& choice : choices) {
    if (enclosing.allow(choice)) return {choice, false};
  }
  return {first, false};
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
  print_plain_literal(literal.value, literal.flags, false);
}

void Generator::print_bytes_literal(const BytesLiteral& literal) { print_plain_literal(literal.value, literal.flags, true); }

void Generator::print_plain_literal(std::string_view value, StringFlags flags, bool is_bytes) {
  LiteralDelimiters delimiters = own_delimiters(flags);
  delimiters.is_bytes = is_bytes;
  if (delimiters.triple) {
    delimiters.quote = quote_;
  } else {
    QuotesUsed used;
    used.add(value);
    delimiters.quote = choose_quote(quote_, used);
  }
  bool unescaped = false;
  if (!enclosing_.empty()) {
    // Nothing is nested in it: the quote it takes elsewhere is as good a first choice as its own.
    FieldDelimiters field = choose_field_delimiters(delimiters, quote_, enclosing_, [&](const LiteralDelimiters& choice) {
      return can_write_unescaped(value, choice) && enclosing_.allow_text(value);
    });
    delimiters = field.delimiters;
    unescaped = field.unescaped;
    if (!unescaped) field_conflict_ = true;
  }
  bool raw = flags.raw && (unescaped || can_write_raw(value, delimiters));
  if (is_bytes) {
    out_ += raw ? "rb" : "b";
  } else {
    if (flags.unicode) out_ += 'u';
    if (raw) out_ += 'r';
  }
  append_quotes(out_, delimiters);
  if (raw || unescaped) {
    append_raw(out_, value, delimiters);
  } else {
    append_escaped(out_, value, delimiters, true);
  }
  append_quotes(out_, delimiters);
}

// An f-string (`prefix` 'f') or t-string ('t').
void Generator::print_interpolated_string(const NodeList<InterpolatedStringElement>& elements,
                                          StringFlags flags, char prefix) {
  LiteralDelimiters own = own_delimiters(flags);
  own.double_braces = true;
  if (!enclosing_.empty()) {
    // Its own delimiters first: a greedy choice could leave nothing for what it nests.
    FieldDelimiters field = choose_field_delimiters(own, quote_, enclosing_, [&](const LiteralDelimiters& choice) {
      return all_literals(elements, [&](std::string_view value) {
        return can_write_unescaped(value, choice) && enclosing_.allow_text(value);
      });
    });
    if (!field.unescaped) field_conflict_ = true;
    write_interpolated_string(elements, flags, prefix, field.delimiters, field.unescaped);
    return;
  }
  // Outside every field: the preferred quote, unless the literal text holds it and not
  // the other.
  LiteralDelimiters delimiters = own;
  if (delimiters.triple) {
    delimiters.quote = quote_;
  } else {
    QuotesUsed used;
    collect_literal_quotes(elements, used);
    delimiters.quote = choose_quote(quote_, used);
  }
  // When its fields cannot all be written as Python before 3.12 reads them, the other
  // quote; when neither quote does, its own.
  size_t start = out_.size();
  field_conflict_ = false;
  write_interpolated_string(elements, flags, prefix, delimiters, false);
  if (field_conflict_) {
    out_.resize(start);
    field_conflict_ = false;
    delimiters.quote = delimiters.quote == '\'' ? '"' : '\'';
    write_interpolated_string(elements, flags, prefix, delimiters, false);
    if (field_conflict_ && delimiters.quote != own.quote) {
      out_.resize(start);
      write_interpolated_string(elements, flags, prefix, own, false);
    }
  }
  field_conflict_ = false;
}

void Generator::write_interpolated_string(const NodeList<InterpolatedStringElement>& elements, StringFlags flags,
                                          char prefix, const LiteralDelimiters& delimiters, bool unescaped) {
  bool raw = flags.raw && (unescaped || all_literals(elements, [&](std::string_view value) {
                             return can_write_raw(value, delimiters);
                           }));
  if (raw) out_ += 'r';
  out_ += prefix;
  append_quotes(out_, delimiters);
  EnclosingDelimiters outer = enclosing_;
  enclosing_.add(delimiters);
  // A t-string keeps the text of each interpolated expression in its value.
  print_interpolated_elements(elements, delimiters, raw || unescaped, false, true, prefix == 't');
  enclosing_ = outer;
  append_quotes(out_, delimiters);
}

// `as_is`: the literal parts are written as they are (raw, or needing no escape).
void Generator::print_interpolated_elements(const NodeList<InterpolatedStringElement>& elements,
                                            const LiteralDelimiters& delimiters, bool as_is, bool in_format_spec,
                                            bool ends_literal, bool verbatim_expressions) {
  LiteralDelimiters literal_delimiters = delimiters;
  // A brace in a format spec opens a nested field; the spec's literal text has none.
  literal_delimiters.double_braces = !in_format_spec;
  for (size_t i = 0; i < elements.size(); ++i) {
    const InterpolatedStringElement& element = elements[i];
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
      if (as_is) {
        append_raw(out_, literal->value, literal_delimiters);
      } else {
        append_escaped(out_, literal->value, literal_delimiters, ends_literal && i + 1 == elements.size());
      }
    } else {
      print_interpolation(std::get<InterpolationElement>(element.node), delimiters, as_is, verbatim_expressions);
    }
  }
}

void Generator::print_interpolation(const InterpolationElement& element, const LiteralDelimiters& delimiters,
                                    bool as_is, bool verbatim_expression) {
  out_ += '{';
  size_t start = out_.size();
  if (element.debug_text) out_ += element.debug_text->leading;
  // The text of a `{x=}` expression is part of the value: print it as written.
  Range range = element.expression->range();
  if ((verbatim_expression || element.debug_text) && has_source_text(range)) {
    out_ += source_.substr(range.start, range.end - range.start);
    if (element.debug_text) out_ += element.debug_text->trailing;
    // Text as written was written inside its own string's quotes.
    if (!enclosing_.allow_text(std::string_view(out_).substr(start))) field_conflict_ = true;
  } else {
    ++interpolation_depth_;
    expr(*element.expression, Precedence::Yield);
    --interpolation_depth_;
    if (element.debug_text) out_ += element.debug_text->trailing;
  }
  // `{{` would be a literal brace.
  if (out_.size() > start && out_[start] == '{') out_.insert(start, 1, ' ');
  if (char letter = conversion_letter(element.conversion)) {
    out_ += '!';
    out_ += letter;
  }
  if (element.format_spec) {
    out_ += ':';
    print_interpolated_elements(element.format_spec->elements, delimiters, as_is, true, false, verbatim_expression);
  }
  out_ += '}';
}

}  // namespace vorn::ast
