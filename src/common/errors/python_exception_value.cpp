/*
 * Renders strings and exceptions as text by working on UTF-8 bytes alone, with no call into the
 * interpreter. One path decodes characters to choose Python-style escapes; the other goes byte by
 * byte and escapes just ASCII characters. An exception held as a value is first turned into the
 * two reprs a raised one would supply, and both cases then share the same final assembly. No state
 * is kept between calls.
 */
#include "common/errors/python_exception_value.h"

#include <cstdint>
#include <cstdio>

namespace vorn {

namespace {

// Decodes one UTF-8 sequence at `pos` (lone surrogates included, as the syntax tree
// stores them). Returns the code point and advances `pos`; an invalid byte gives
// nullopt and advances by one.
std::optional<uint32_t> decode_utf8(std::string_view text, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  // The lead byte's high bits give the sequence length; a stray continuation byte (0x80 to 0xBF)
  // or a lead from 0xF8 up gives 0 and is rejected. The size check that follows keeps a sequence
  // cut off by the end of the text from being read past it.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return std::nullopt;
  }
  // The mask strips the length bits from the lead. For 0xC3 0xA9 the length is 2, 0x7F >> 2 is
  // 0x1F, the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
  uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      // Just the lead is skipped, so the byte that broke the sequence is tried again as a lead of
      // its own.
      ++pos;
      return std::nullopt;
    }
    code_point = (code_point << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return code_point;
}

// Python's str.isprintable() for the characters that occur in practice: controls,
// separators other than the space, surrogates, private use and the common format
// characters are not printable. (Unassigned code points are treated as printable.)
bool is_printable(uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) return false;
  if (c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F)) return false;
  if ((c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return false;
  return true;
}

// `format` must take exactly one unsigned value. The longest result, a \U escape with eight
// digits, needs 11 bytes with its terminator.
void append_hex_escape(std::string& out, const char* format, uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(value));
  out += buffer;
}

}  // namespace

std::string python_str_repr(std::string_view text) {
  bool has_single = text.find('\'') != std::string_view::npos;
  bool has_double = text.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves `pos`, so the start is kept for escaping a bad byte and for copying a
    // printable character's original bytes.
    size_t start = pos;
    std::optional<uint32_t> c = decode_utf8(text, pos);
    if (!c) {
      append_hex_escape(out, "\\x%02x", static_cast<unsigned char>(text[start]));
      continue;
    }
    if (*c == static_cast<uint32_t>(quote) || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c == '\t') {
      out += "\\t";
    } else if (*c == '\n') {
      out += "\\n";
    } else if (*c == '\r') {
      out += "\\r";
    } else if (is_printable(*c)) {
      out.append(text, start, pos - start);
    } else if (*c <= 0xFF) {
      append_hex_escape(out, "\\x%02x", *c);
    } else if (*c <= 0xFFFF) {
      append_hex_escape(out, "\\u%04x", *c);
    } else {
      append_hex_escape(out, "\\U%08x", *c);
    }
  }
  out += quote;
  return out;
}

std::string quoted_debug_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test; the
    // unsigned copy lets UTF-8 sequences through unchanged.
    auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_hex_escape(out, "\\u{%x}", byte);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string render_exception_debug(std::string_view class_repr, std::string_view exception_repr,
                                   const std::optional<std::string>& traceback) {
  std::string out;
  out.reserve(64 + class_repr.size() + exception_repr.size() + (traceback ? traceback->size() : 0));
  out += "PythonException { type: ";
  out += class_repr;
  out += ", value: ";
  out += exception_repr;
  out += ", traceback: ";
  // The traceback alone is quoted here; both reprs go in as given, so callers must pass them
  // already escaped.
  out += traceback ? quoted_debug_text(*traceback) : "None";
  out += " }";
  return out;
}

std::string debug_rendering(const PythonExceptionValue& exception) {
  std::string class_repr = "<class '" + exception.class_name + "'>";
  std::string exception_repr = exception.class_name + "(" + python_str_repr(exception.message) + ")";
  return render_exception_debug(class_repr, exception_repr, std::nullopt);
}

}  // namespace vorn
