#include "common/source_encoding/encoding_declaration.h"

#include <array>

namespace vorn::source_encoding {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The tokenizer's normalisation: only the first 12 characters, lower case, "_" as "-".
std::string normal_name(std::string_view name) {
  std::string head;
  for (char c : name.substr(0, 12)) head += c == '_' ? '-' : to_lower(c);
  if (head == "utf-8" || head.starts_with("utf-8-")) return "utf-8";
  for (std::string_view latin : {"latin-1", "iso-8859-1", "iso-latin-1"}) {
    if (head == latin || head.starts_with(std::string(latin) + "-")) return "iso-8859-1";
  }
  return std::string(name);
}

// The end of the line that starts at `start`, before its line break.
size_t line_end(std::string_view bytes, size_t start) {
  size_t end = bytes.find_first_of("\r\n", start);
  return end == std::string_view::npos ? bytes.size() : end;
}

// Just past the line break at `end` (if any).
size_t past_line_break(std::string_view bytes, size_t end) {
  if (end < bytes.size() && bytes[end] == '\r') ++end;
  if (end < bytes.size() && bytes[end] == '\n') ++end;
  return end;
}

// The declared name in bytes[start, end), as offsets into `bytes`; start == end when
// the line declares nothing.
struct NameRange {
  size_t start = 0;
  size_t end = 0;
};

NameRange find_declared_name(std::string_view bytes, size_t start, size_t end) {
  size_t pos = start;
  while (pos < end && is_blank(bytes[pos])) ++pos;
  if (pos == end || bytes[pos] != '#') return {};
  constexpr std::string_view kCoding = "coding";
  std::string_view line = bytes.substr(0, end);
  for (size_t found = line.find(kCoding, pos); found != std::string_view::npos; found = line.find(kCoding, found + 1)) {
    size_t at = found + kCoding.size();
    if (at >= end || (bytes[at] != ':' && bytes[at] != '=')) continue;
    ++at;
    while (at < end && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
    size_t name_end = at;
    while (name_end < end && is_name_character(bytes[name_end])) ++name_end;
    if (name_end > at) return {at, name_end};
  }
  return {};
}

// Whether the line is blank or a comment: the tokenizer then looks at the next line too.
bool is_blank_or_comment(std::string_view bytes, size_t start, size_t end) {
  for (size_t pos = start; pos < end; ++pos) {
    if (bytes[pos] == '#') return true;
    if (!is_blank(bytes[pos])) return false;
  }
  return true;
}

}  // namespace

EncodingDeclaration find_encoding_declaration(std::string_view bytes) {
  EncodingDeclaration declaration;
  size_t start = 0;
  if (bytes.starts_with(kBom)) {
    declaration.has_bom = true;
    start = declaration.header_end = kBom.size();
  }
  for (int line = 0; line < 2 && start < bytes.size(); ++line) {
    size_t end = line_end(bytes, start);
    NameRange name = find_declared_name(bytes, start, end);
    if (name.start != name.end) {
      declaration.encoding = normal_name(bytes.substr(name.start, name.end - name.start));
      declaration.name_start = name.start;
      declaration.name_end = name.end;
      declaration.header_end = past_line_break(bytes, end);
      break;
    }
    if (!is_blank_or_comment(bytes, start, end) || end == bytes.size()) break;
    start = past_line_break(bytes, end);
  }
  return declaration;
}

bool is_utf8_encoding(std::string_view encoding) {
  // Python's codec lookup: lower case, and every character but letters, digits and "."
  // as "_"; then its table of aliases of utf_8.
  std::string key;
  for (char c : encoding) key += is_name_character(c) && c != '-' && c != '_' ? to_lower(c) : '_';
  constexpr std::array<std::string_view, 7> kUtf8Names = {"utf_8", "utf8", "u8", "utf", "utf8_ucs2", "utf8_ucs4",
                                                          "cp65001"};
  for (std::string_view name : kUtf8Names) {
    if (key == name) return true;
  }
  return normal_name(encoding) == "utf-8";
}

}  // namespace vorn::source_encoding
