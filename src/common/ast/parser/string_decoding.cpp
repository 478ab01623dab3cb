/*
 * Turns the source text between the quotes of a literal into its value in a single forward pass.
 * Runs of ordinary bytes are copied in bulk, and the loop handles one special character at a time:
 * a carriage return, a brace or a backslash. Code points from escapes go through the UTF-8
 * encoder, while bytes literals store the value as one byte. A malformed escape ends the pass with
 * an error whose offsets count from the start of the text, so the caller has to add the text's own
 * position.
 */
#include "common/ast/parser/string_decoding.h"

#include "common/ast/parser/byte_scans.h"
#include "common/ast/parser/unicode_names.h"

namespace vorn::ast {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// end is exclusive, while the message shows the last position: start 3 and end 6 give "3-5" and a
// length of 3.
StringDecodeError unicode_error(size_t start, size_t end, const char* what) {
  return StringDecodeError{"(unicode error) 'unicodeescape' codec can't decode bytes in position " +
                               std::to_string(start) + "-" + std::to_string(end - 1) + ": " + what,
                           static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
}

}  // namespace

// Does not check its range, so callers must keep c at or below 0x10FFFF. U+00E9 becomes 0xC3 0xA9.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<StringDecodeError> decode_string_text(std::string_view text, const StringDecodeOptions& options,
                                                    std::string& out) {
  out.reserve(out.size() + text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Copy the run of characters that need no attention.
    size_t run = skip_verbatim_value_bytes(bytes, static_cast<uint32_t>(i), static_cast<uint32_t>(n), !options.raw,
                                           options.collapse_braces);
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= n) break;
    char c = text[i];
    // Comes before any look at the options, so raw and bytes literals have their line breaks
    // normalised too.
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    // A lone brace is kept and a pair gives one, so "{{{" yields two.
    if (c == '{' || c == '}') {
      out += c;
      i += (i + 1 < n && text[i + 1] == c) ? 2 : 1;
      continue;
    }
    // A backslash escape.
    size_t escape_start = i;
    if (i + 1 >= n) {
      out += '\\';
      ++i;
      continue;
    }
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case '\n':
        break;
      case '\r':
        if (i < n && text[i] == '\n') ++i;
        break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        uint32_t value = static_cast<uint32_t>(e - '0');
        // Takes at most three octal digits in all: "\1018" is 'A' (65) followed by '8'. The
        // largest, \777, is 511, which bytes literals cut to 255 and strings encode as a code
        // point.
        for (int k = 0; k < 2 && i < n && text[i] >= '0' && text[i] <= '7'; ++k, ++i) value = value * 8 + (text[i] - '0');
        if (options.bytes) {
          out += static_cast<char>(value & 0xFF);
        } else {
          append_utf8(value, out);
        }
        break;
      }
      case 'x':
      case 'u':
      case 'U': {
        if (options.bytes && e != 'x') {
          out += '\\';
          out += e;
          break;
        }
        int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        uint32_t value = 0;
        // Exactly this many digits are required. On a bad one, i marks the end of what was read,
        // so the error for "\x4" spans three bytes. Eight digits just fit in 32 bits, so value
        // cannot overflow.
        for (int k = 0; k < digits; ++k) {
          int d = i < n ? hex_value(text[i]) : -1;
          if (d < 0) {
            if (options.bytes) {
              return StringDecodeError{"(value error) invalid \\x escape at position " + std::to_string(escape_start),
                                       static_cast<uint32_t>(escape_start), static_cast<uint32_t>(i - escape_start)};
            }
            const char* what = e == 'x' ? "truncated \\xXX escape" : e == 'u' ? "truncated \\uXXXX escape"
                                                                               : "truncated \\UXXXXXXXX escape";
            return unicode_error(escape_start, i, what);
          }
          value = value * 16 + static_cast<uint32_t>(d);
          ++i;
        }
        if (options.bytes) {
          out += static_cast<char>(value);
        } else if (value > 0x10FFFF) {
          return unicode_error(escape_start, i, "illegal Unicode character");
        } else {
          append_utf8(value, out);
        }
        break;
      }
      case 'N': {
        if (options.bytes) {
          out += "\\N";
          break;
        }
        size_t close = i < n && text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        // An empty name, \N{}, is malformed as well. Without a closing brace the error runs to the
        // end of the text.
        if (close == std::string_view::npos || close == i + 1) {
          return unicode_error(escape_start, close == std::string_view::npos ? n : close + 1,
                               "malformed \\N character escape");
        }
        std::optional<char32_t> code = lookup_unicode_name(text.substr(i + 1, close - i - 1));
        if (!code) return unicode_error(escape_start, close + 1, "unknown Unicode character name");
        append_utf8(*code, out);
        i = close + 1;
        break;
      }
      default:
        // Not an escape: the backslash stays (Python warns).
        out += '\\';
        // Steps back onto the character after the backslash so that the main loop treats it like
        // any other; with braces collapsed, "\{{" gives "\{".
        i -= 1;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace vorn::ast
