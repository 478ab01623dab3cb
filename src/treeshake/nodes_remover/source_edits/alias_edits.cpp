#include "treeshake/nodes_remover/source_edits/alias_edits.h"

#include <string>

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

namespace {

// The lines of the names from `start` to `end`, when nothing else is on them but a
// comma and a comment.
bool names_own_lines(std::string_view text, uint32_t start, uint32_t end, uint32_t& lines_start,
                     uint32_t& lines_end) {
  lines_start = line_start(text, start);
  if (!only_blanks(text, lines_start, start)) return false;
  uint32_t at = skip_blanks(text, end);
  if (at < text.size() && text[at] == ',') ++at;
  return end_of_line_after(text, at, false, lines_end) && lines_end < text.size();
}

}  // namespace

void add_alias_edits(std::string_view text, const ImportNames& import, const RemovalLayout& layout,
                     std::vector<TextEdit>& edits) {
  const auto& names = import.names;
  if (names.empty()) return;
  // Module names hold no `(`: one before the first name opens the list.
  bool parenthesized =
      text.substr(import.statement_start, names.front().start - import.statement_start).find('(') !=
      std::string_view::npos;
  // Inside parentheses line breaks need nothing; outside, only backslash continuations
  // keep the statement one line.
  auto cut = [&](uint32_t start, uint32_t end, bool continued) {
    std::string replacement;
    if (layout.keep_line_numbers) {
      replacement = continued ? continued_line_breaks_of(text, start, end) : line_breaks_of(text, start, end);
    }
    edits.push_back(TextEdit{start, end, std::move(replacement)});
  };
  for (size_t p = 0; p < names.size();) {
    if (!import.removed[p]) {
      ++p;
      continue;
    }
    size_t q = p;
    while (q + 1 < names.size() && import.removed[q + 1]) ++q;
    uint32_t lines_start = 0, lines_end = 0;
    if (parenthesized && names_own_lines(text, names[p].start, names[q].end, lines_start, lines_end)) {
      cut(lines_start, lines_end, false);
    } else if (q + 1 < names.size()) {
      cut(names[p].start, names[q + 1].start, !parenthesized);
    } else {
      cut(names[p - 1].end, names[q].end, !parenthesized);
    }
    p = q + 1;
  }
}

}  // namespace vorn::treeshake::source_edits
