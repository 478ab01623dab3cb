#include "common/ast/codegen/string_escaping.h"

#include <array>
#include <cstdint>

#include "common/text/printable.h"

namespace vorn::ast {

namespace {

// Bytes that can be copied without a look: printable ASCII other than quotes,
// backslash and braces.
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  // Stops before 0x7f, which is a control character and has to be escaped.
  for (int b = 0x20; b < 0x7f; ++b) table[b] = true;
  table['\\'] = table['\''] = table['"'] = table['{'] = table['}'] = false;
  return table;
}
constexpr std::array<bool, 256> kPlain = make_plain_table();

const char kHex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, char kind, uint32_t value, int digits) {
  out += '\\';
  out += kind;
  // Goes from the highest digit to the lowest, keeping leading zeros: value 0x07 with 2 digits
  // takes shifts 4 and 0 and gives `07`.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void append_code_point_escape(std::string& out, uint32_t code_point) {
  if (code_point < 0x100) {
    append_hex_escape(out, 'x', code_point, 2);
  } else if (code_point < 0x10000) {
    append_hex_escape(out, 'u', code_point, 4);
  } else {
    append_hex_escape(out, 'U', code_point, 8);
  }
}

// Decodes the UTF-8 sequence at `i` (lone surrogates come as three-byte sequences).
// Returns its length, 0 when the bytes are not a sequence.
size_t decode_utf8(std::string_view value, size_t i, uint32_t& code_point) {
  auto lead = static_cast<uint8_t>(value[i]);
  // ASCII and continuation bytes (below 0xC0) do not start a multi-byte sequence and give 0.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > value.size()) return 0;
  // The mask drops the length bits of the lead byte. For E2 82 AC the length is 3 and the mask
  // 0x0F, leaving 2; the next bytes turn it into 0x82 and then 0x20AC.
  code_point = lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) {
    auto next = static_cast<uint8_t>(value[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return length;
}

}  // namespace

void QuotesUsed::add(std::string_view value) {
  // Flags are only ever set, so repeated calls accumulate over the pieces of one literal.
  if (!single && value.find('\'') != std::string_view::npos) single = true;
  if (!double_ && value.find('"') != std::string_view::npos) double_ = true;
}

char choose_quote(char preferred, QuotesUsed used) {
  bool has_preferred = preferred == '\'' ? used.single : used.double_;
  bool has_other = preferred == '\'' ? used.double_ : used.single;
  // Switches only when that avoids every escape. With both quotes present, the preferred one stays
  // and its occurrences are escaped.
  if (has_preferred && !has_other) return preferred == '\'' ? '"' : '\'';
  return preferred;
}

bool can_write_raw(std::string_view value, const LiteralDelimiters& delimiters) {
  // A final backslash would take the closing quote with it, even in a raw literal.
  if (!value.empty() && value.back() == '\\') return false;
  for (size_t i = 0; i < value.size(); ++i) {
    auto b = static_cast<uint8_t>(value[i]);
    if (kPlain[b]) continue;
    switch (b) {
      case '\\':
        // A backslash keeps the next character from ending the literal or closing a
        // brace pair; avoid both questions.
        if (i + 1 < value.size() && (value[i + 1] == '{' || value[i + 1] == '}')) return false;
        continue;
      case '{':
      case '}':
        continue;
      case '\'':
      case '"':
        // Refused in triple-quoted literals too, although a single quote character could stand
        // there.
        if (b == static_cast<uint8_t>(delimiters.quote)) return false;
        continue;
      case '\n':
      case '\t':
        if (delimiters.triple) continue;
        return false;
      default:
        break;
    }
    // What is left below 0x80 is control characters, and a bytes literal may hold only ASCII, so
    // these need an escape that raw text cannot express.
    if (b < 0x80 || delimiters.is_bytes) return false;
    uint32_t code_point = 0;
    size_t length = decode_utf8(value, i, code_point);
    if (length == 0 || !is_printable(code_point)) return false;
    // The loop's own increment steps over the last byte of the sequence.
    i += length - 1;
  }
  return true;
}

bool can_write_unescaped(std::string_view value, const LiteralDelimiters& delimiters) {
  // Quote characters in a row: three would close a triple-quoted literal.
  int quote_run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    auto b = static_cast<uint8_t>(value[i]);
    if (b == static_cast<uint8_t>(delimiters.quote)) {
      if (!delimiters.triple || ++quote_run == 3) return false;
      continue;
    }
    quote_run = 0;
    if (kPlain[b] || b == '{' || b == '}' || b == '\'' || b == '"') continue;
    // A carriage return reads as a line break, a null byte not at all.
    if (b == '\\' || b == '\r' || b == 0) return false;
    if (b == '\n' && !delimiters.triple) return false;
    if (b < 0x80) continue;
    if (delimiters.is_bytes) return false;
    uint32_t code_point = 0;
    size_t length = decode_utf8(value, i, code_point);
    // Lone surrogates cannot be written as UTF-8.
    if (length == 0 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length - 1;
  }
  // A quote just before the closing quotes would join them.
  return value.empty() || value.back() != delimiters.quote;
}

void append_raw(std::string& out, std::string_view value, const LiteralDelimiters& delimiters) {
  if (!delimiters.double_braces) {
    out += value;
    return;
  }
  for (char c : value) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

void append_escaped(std::string& out, std::string_view value, const LiteralDelimiters& delimiters,
                    bool ends_literal) {
  // Unescaped quote characters written in a row (only counted in triple-quoted
  // literals, where three would close the literal).
  int quote_run = 0;
  size_t i = 0;
  const size_t n = value.size();
  while (i < n) {
    // Copies a whole run of plain bytes with one append, so ordinary text skips the per-byte
    // checks below.
    size_t plain_end = i;
    while (plain_end < n && kPlain[static_cast<uint8_t>(value[plain_end])]) ++plain_end;
    if (plain_end > i) {
      out.append(value.data() + i, plain_end - i);
      quote_run = 0;
      i = plain_end;
      if (i == n) break;
    }
    auto b = static_cast<uint8_t>(value[i]);
    if (b == '\'' || b == '"') {
      if (b != static_cast<uint8_t>(delimiters.quote)) {
        out += static_cast<char>(b);
        // In a triple-quoted literal the third quote in a row is escaped: `"""` inside the value
        // becomes `""\"`. A quote that ends the value is escaped as well, because it would merge
        // with the closing quotes.
        quote_run = 0;
      } else if (!delimiters.triple || quote_run == 2 || (ends_literal && i + 1 == n)) {
        out += '\\';
        out += static_cast<char>(b);
        quote_run = 0;
      } else {
        out += static_cast<char>(b);
        ++quote_run;
      }
      ++i;
      continue;
    }
    quote_run = 0;
    switch (b) {
      case '\\': out += "\\\\"; ++i; continue;
      case '{':
      case '}':
        out += static_cast<char>(b);
        if (delimiters.double_braces) out += static_cast<char>(b);
        ++i;
        continue;
      case '\n':
        // Triple-quoted literals keep real line breaks; elsewhere one would end the line inside
        // the literal.
        out += delimiters.triple ? "\n" : "\\n";
        ++i;
        continue;
      case '\t':
        out += delimiters.triple ? "\t" : "\\t";
        ++i;
        continue;
      // Escaped even in triple-quoted literals, since Python reads a bare carriage return in
      // source as a newline.
      case '\r': out += "\\r"; ++i; continue;
      default: break;
    }
    if (b < 0x80 || delimiters.is_bytes) {
      append_hex_escape(out, 'x', b, 2);
      ++i;
      continue;
    }
    uint32_t code_point = 0;
    size_t length = decode_utf8(value, i, code_point);
    if (length == 0) {
      // Not UTF-8: cannot come from a parsed module; keep the value readable.
      append_hex_escape(out, 'x', b, 2);
      ++i;
    } else if (is_printable(code_point)) {
      out.append(value.data() + i, length);
      i += length;
    } else {
      // Unprintable characters are escaped whole, by code point rather than by byte, so Python
      // reads back one character.
      append_code_point_escape(out, code_point);
      i += length;
    }
  }
}

}  // namespace vorn::ast
