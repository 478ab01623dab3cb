#include "common/ast/parser/parse_failure.h"

#include <algorithm>
#include <cstdint>

namespace vorn::ast {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

struct LineAndColumn {
  uint32_t line;
  uint32_t column;
};

// The length of the UTF-8 sequence starting with `lead`, or 1 for a byte that starts
// none: such a byte counts as one character, as Python's "surrogateescape" makes it.
size_t sequence_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Lines end at "\n", "\r\n" and a lone "\r", as the tokenizer ends them; columns count
// characters from 1.
LineAndColumn line_and_column(std::string_view text, size_t offset) {
  LineAndColumn position{1, 1};
  size_t at = 0;
  while (at < offset) {
    const char c = text[at];
    if (c == '\n' || (c == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'))) {
      ++position.line;
      position.column = 1;
      ++at;
      continue;
    }
    at += sequence_length(text, at);
    ++position.column;
  }
  return position;
}

}  // namespace

FatalErrorFacts parse_failure_facts(const ParseError& error, std::string_view text,
                                    const std::filesystem::path& path) {
  // The range counts the byte order mark; CPython's columns do not.
  size_t start = error.range.start;
  size_t end = error.range.end;
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
    start = start > kByteOrderMark.size() ? start - kByteOrderMark.size() : 0;
    end = end > kByteOrderMark.size() ? end - kByteOrderMark.size() : 0;
  }
  start = std::min(start, text.size());
  end = std::min(std::max(end, start), text.size());
  const LineAndColumn begin = line_and_column(text, start);
  const LineAndColumn finish = line_and_column(text, end);
  FatalErrorFacts facts;
  facts.kind = parse_error_class_name(error.kind);
  facts.path = path.native();
  facts.line = begin.line;
  facts.column = begin.column;
  facts.end_line = finish.line;
  facts.end_column = finish.column;
  facts.message = error.message;
  return facts;
}

void fail_parse(const ParseError& error, std::string_view text, const std::filesystem::path& path,
                std::source_location location) {
  fail_unexpected(error.debug_rendering(), parse_failure_facts(error, text, path), location);
}

}  // namespace vorn::ast
