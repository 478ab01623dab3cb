/*
 * Cuts the elements flagged as removed out of a bracketed list or tuple, by offsets into the
 * unchanged text. Neighbouring removed elements form a run, and each run gets one cut: its whole
 * lines, the text up to the next kept element, or the text back to the last kept one. The cuts
 * gather in a local list first, so that the check for a one-element tuple can look at the text
 * they would leave before they join the caller's edits.
 */
#include "treeshake/nodes_remover/source_edits/element_edits.h"

#include <algorithm>
#include <string>

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

namespace {

// The lines of the elements from `start` to `end`, when nothing else is on them but a
// comma and a comment.
bool elements_own_lines(std::string_view text, uint32_t start, uint32_t end, uint32_t& lines_start,
                        uint32_t& lines_end) {
  lines_start = line_start(text, start);
  if (!only_blanks(text, lines_start, start)) return false;
  uint32_t at = skip_blanks(text, end);
  if (at < text.size() && text[at] == ',') ++at;
  // The line has to end in a real line break: one that runs to the end of the text is refused.
  // Both offsets mean something only when the result is true.
  return end_of_line_after(text, at, false, lines_end) && lines_end < text.size();
}

// Whether a comma follows `from` before `end`, past blanks, line breaks and comments,
// in the text as the edits leave it.
bool comma_follows(std::string_view text, uint32_t from, uint32_t end, const std::vector<TextEdit>& edits) {
  std::vector<TextEdit> inside;
  for (const TextEdit& edit : edits) {
    // Offsets are shifted because only the piece from `from` to `end` is edited; an edit reaching
    // outside it is left out.
    if (edit.start >= from && edit.end <= end) inside.push_back(TextEdit{edit.start - from, edit.end - from, edit.replacement});
  }
  const std::string rest = apply_edits(text.substr(from, end - from), std::move(inside));
  for (size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    if (c == ',') return true;
    if (c == '#') {
      while (at < rest.size() && !is_line_break_start(rest[at])) ++at;
      // The scan stopped on the line break, which the loop's own step then passes.
      continue;
    }
    if (!is_blank(c) && !is_line_break_start(c) && c != '\\') return false;
  }
  return false;
}

}  // namespace

bool add_element_edits(std::string_view text, const DisplayElements& display, const RemovalLayout& layout,
                       std::vector<TextEdit>& edits) {
  const auto& elements = display.elements;
  const char open = display.is_tuple ? '(' : '[';
  const char close = display.is_tuple ? ')' : ']';
  // A tuple written bare, as in `x = a, b`, starts with no bracket and is refused here, before
  // anything is appended.
  if (display.display.end <= display.display.start + 1 || display.display.end > text.size() ||
      text[display.display.start] != open || text[display.display.end - 1] != close) {
    return false;
  }
  // This has to come before the all_of below: for an empty display both are true, and it would be
  // cut as if all its elements were removed.
  if (std::none_of(display.removed.begin(), display.removed.end(), [](bool removed) { return removed; })) return true;
  auto cut = [&](uint32_t start, uint32_t end, std::vector<TextEdit>& out) {
    std::string replacement;
    if (layout.keep_line_numbers) replacement = line_breaks_of(text, start, end);
    out.push_back(TextEdit{start, end, std::move(replacement)});
  };
  const uint32_t inner_start = display.display.start + 1;
  const uint32_t inner_end = display.display.end - 1;
  if (std::all_of(display.removed.begin(), display.removed.end(), [](bool removed) { return removed; })) {
    cut(inner_start, inner_end, edits);
    return true;
  }
  std::vector<TextEdit> own;
  for (size_t p = 0; p < elements.size();) {
    if (!display.removed[p]) {
      ++p;
      continue;
    }
    // The run goes from p to q, both included: in `[a, X, Y, b]` with X and Y removed, from 1 to
    // 2.
    size_t q = p;
    while (q + 1 < elements.size() && display.removed[q + 1]) ++q;
    uint32_t lines_start = 0, lines_end = 0;
    if (elements_own_lines(text, elements[p].start, elements[q].end, lines_start, lines_end) &&
        lines_start >= inner_start && lines_end <= inner_end) {
      cut(lines_start, lines_end, own);
    } else if (q + 1 < elements.size()) {
      // The comma and blanks before the next kept element go too: `[a, X, b]` becomes `[a, b]`.
      cut(elements[p].start, elements[q + 1].start, own);
    } else {
      // p is at least 1 here, since a run from 0 to the last element means that all are removed,
      // which has returned above. `[a, X]` becomes `[a]`.
      cut(elements[p - 1].end, elements[q].end, own);
    }
    p = q + 1;
  }
  // ("a", "b") without "b" must stay a tuple: ("a",).
  if (display.is_tuple && std::count(display.removed.begin(), display.removed.end(), false) == 1) {
    const size_t kept = static_cast<size_t>(std::find(display.removed.begin(), display.removed.end(), false) -
                                            display.removed.begin());
    const uint32_t after = elements[kept].end;
    // A cut of whole lines can leave the kept element's own comma in place, and then none is
    // added.
    if (!comma_follows(text, after, inner_end, own)) {
      // A cut may start right where the comma belongs. The comma then joins its replacement, as
      // two edits with the same start have no sure order once sorted.
      auto at = std::find_if(own.begin(), own.end(), [&](const TextEdit& edit) { return edit.start == after; });
      if (at != own.end()) {
        at->replacement = std::string(",").append(at->replacement);
      } else {
        own.push_back(TextEdit{after, after, ","});
      }
    }
  }
  edits.insert(edits.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return true;
}

}  // namespace vorn::treeshake::source_edits
