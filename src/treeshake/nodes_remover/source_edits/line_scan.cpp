/*
 * Answers questions about lines by scanning the bytes forward or back from an offset, with no
 * table of line starts and no state between calls. The forward scans rest on line_break_length,
 * which takes "\r\n" as one break. Looking back goes over the whole break first, then to the start
 * of the line before it. The results are offsets to cut at, or the line breaks that a cut span has
 * to leave behind.
 */
#include "treeshake/nodes_remover/source_edits/line_scan.h"

#include <algorithm>

namespace vorn::treeshake::source_edits {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

uint32_t first_line_start(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? static_cast<uint32_t>(kByteOrderMark.size()) : 0;
}

}  // namespace

uint32_t line_break_length(std::string_view text, uint32_t offset) {
  // An offset at or past the end is allowed, so callers can ask after a scan that ran out of text.
  if (offset >= text.size()) return 0;
  if (text[offset] == '\n') return 1;
  if (text[offset] != '\r') return 0;
  return offset + 1 < text.size() && text[offset + 1] == '\n' ? 2 : 1;
}

uint32_t line_start(std::string_view text, uint32_t offset) {
  uint32_t start = offset;
  while (start > 0 && !is_line_break_start(text[start - 1])) --start;
  // The minimum keeps the result from passing `offset`: with the three-byte mark, offset 10 gives
  // 3 but offset 0 gives 0.
  if (start == 0) return std::min(offset, first_line_start(text));
  return start;
}

namespace {

// Where the line break before the line starting at `start` (not 0) begins.
uint32_t previous_line_break(std::string_view text, uint32_t start) {
  uint32_t line_break = start - 1;
  // Goes back over both bytes of "\r\n": in "a\r\nb" the line at 3 gives 1, not 2.
  if (text[line_break] == '\n' && line_break > 0 && text[line_break - 1] == '\r') --line_break;
  return line_break;
}

}  // namespace

uint32_t previous_line_start(std::string_view text, uint32_t start) {
  return line_start(text, previous_line_break(text, start));
}

bool follows_backslash(std::string_view text, uint32_t start) {
  if (start == 0) return false;
  uint32_t line_break = previous_line_break(text, start);
  // An empty first line has its break at 0, with no byte before it to look at.
  return line_break > 0 && text[line_break - 1] == '\\';
}

bool follows_lone_backslash(std::string_view text, uint32_t start) {
  if (!follows_backslash(text, start)) return false;
  // The subtraction cannot go below zero, as follows_backslash has just found a byte there.
  uint32_t backslash = previous_line_break(text, start) - 1;
  return only_blanks(text, line_start(text, backslash), backslash);
}

uint32_t skip_blanks(std::string_view text, uint32_t offset) {
  while (offset < text.size() && is_blank(text[offset])) ++offset;
  return offset;
}

bool only_blanks(std::string_view text, uint32_t start, uint32_t end) {
  // The text is cut at `end` so that the skip cannot run past it; an empty range counts as blank.
  return skip_blanks(text.substr(0, end), start) == end;
}

bool end_of_line_after(std::string_view text, uint32_t offset, bool semicolon, uint32_t& end) {
  uint32_t at = skip_blanks(text, offset);
  if (semicolon && at < text.size() && text[at] == ';') at = skip_blanks(text, at + 1);
  if (at < text.size() && text[at] == '#') {
    while (at < text.size() && !is_line_break_start(text[at])) ++at;
  }
  if (at == text.size()) {
    end = at;
    return true;
  }
  uint32_t length = line_break_length(text, at);
  // `end` is left as it was, so it may be read only after a true result.
  if (length == 0) return false;
  end = at + length;
  return true;
}

std::string line_breaks_of(std::string_view text, uint32_t start, uint32_t end, std::string_view before_each) {
  std::string breaks;
  for (uint32_t at = start; at < end;) {
    // Taking "\r\n" whole keeps it from being counted, and prefixed, as two breaks.
    uint32_t length = line_break_length(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    breaks += before_each;
    breaks.append(text.substr(at, length));
    at += length;
  }
  return breaks;
}

std::string continued_line_breaks_of(std::string_view text, uint32_t start, uint32_t end) {
  if (text.find_first_of("\r\n", end) == std::string_view::npos) return std::string();
  return line_breaks_of(text, start, end, " \\");
}

bool is_header_comment_line(std::string_view text, uint32_t start, uint32_t end) {
  if (start != line_start(text, 0)) {
    // Only the second line may declare the encoding too.
    uint32_t first = line_start(text, 0);
    uint32_t first_end = first;
    while (first_end < text.size() && !is_line_break_start(text[first_end])) ++first_end;
    if (start != first_end + line_break_length(text, first_end)) return false;
  } else if (text.substr(start, end - start).starts_with("#!")) {
    return true;
  }
  std::string_view line = text.substr(start, end - start);
  size_t hash = line.find('#');
  if (hash == std::string_view::npos) return false;
  size_t coding = line.find("coding", hash);
  // The 6 is the length of "coding": `# coding: utf-8` is matched, `# coding style` is not.
  return coding != std::string_view::npos && coding + 6 < line.size() &&
         (line[coding + 6] == ':' || line[coding + 6] == '=');
}

}  // namespace vorn::treeshake::source_edits
