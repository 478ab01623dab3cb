#include "treeshake/nodes_remover/source_edits/body_edits.h"

#include <algorithm>
#include <string>

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

namespace {

// Whether the statement ending at `end` and the one starting at `next` share a logical
// line, joined by `;` (across backslash continuations only).
bool joined_by_semicolon(std::string_view text, uint32_t end, uint32_t next) {
  bool semicolon = false;
  for (uint32_t at = end; at < next; ++at) {
    char c = text[at];
    if (c == ';') {
      semicolon = true;
    } else if (c == '#') {
      return false;
    } else if (c == '\\' && line_break_length(text, at + 1) != 0) {
      at += line_break_length(text, at + 1);
    } else if (is_line_break_start(c)) {
      return false;
    }
  }
  return semicolon;
}

struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
};

class BodyCutter {
 public:
  BodyCutter(std::string_view text, const Body& body, const RemovalLayout& layout)
      : text_(text), body_(body), layout_(layout) {}

  bool cut(std::vector<TextEdit>& edits) {
    const auto& statements = body_.statements;
    emptied_ = body_.nested && !statements.empty() &&
               std::all_of(statements.begin(), statements.end(), [](const BodyStatement& s) { return s.removed; });
    for (size_t first = 0; first < statements.size();) {
      size_t last = first;
      while (last + 1 < statements.size() &&
             joined_by_semicolon(text_, statements[last].end, statements[last + 1].start)) {
        ++last;
      }
      if (!cut_line(first, last)) return false;
      first = last + 1;
    }
    edits.insert(edits.end(), std::make_move_iterator(edits_.begin()), std::make_move_iterator(edits_.end()));
    return true;
  }

 private:
  // The statements first..last, one logical line.
  bool cut_line(size_t first, size_t last) {
    const auto& statements = body_.statements;
    uint32_t start = statements[first].start;
    bool on_header_line = !only_blanks(text_, line_start(text_, start), start);
    // Only a block's first line may begin on its header (`class C: x = 1`).
    if (on_header_line && !(body_.nested && first == 0)) return false;
    bool all_removed = std::all_of(statements.begin() + first, statements.begin() + last + 1,
                                   [](const BodyStatement& s) { return s.removed; });
    if (!all_removed) {
      cut_joined(first, last);
      return true;
    }
    if (on_header_line) {
      if (!emptied_) return false;
      add(start, statements[last].end, "pass" + kept_breaks(start, statements[last].end));
      return true;
    }
    Span lines;
    if (!own_lines(first, last, lines)) return false;
    std::string replacement = layout_.keep_line_numbers ? line_breaks_of(text_, lines.start, lines.end) : "";
    if (emptied_ && first == 0) {
      uint32_t indent_start = line_start(text_, start);
      std::string pass(text_.substr(indent_start, start - indent_start));
      pass += "pass";
      // The line break that ends the extent ends `pass`'s line; kept line numbers keep
      // the others after it.
      std::string breaks = line_breaks_of(text_, lines.start, lines.end);
      if (!layout_.keep_line_numbers) {
        // The extent ends with its line break, if the text does not end first.
        uint32_t length = 0;
        if (is_line_break_start(text_[lines.end - 1])) {
          length = text_[lines.end - 1] == '\n' && lines.end >= 2 && text_[lines.end - 2] == '\r' ? 2 : 1;
        }
        breaks = std::string(text_.substr(lines.end - length, length));
      }
      replacement = pass + breaks;
    }
    add(lines.start, lines.end, std::move(replacement));
    return true;
  }

  // Some statements of a `;` line stay: each run of removed ones goes with the
  // separator after it, or, at the end of the line, the one before it.
  void cut_joined(size_t first, size_t last) {
    const auto& statements = body_.statements;
    for (size_t p = first; p <= last;) {
      if (!statements[p].removed) {
        ++p;
        continue;
      }
      size_t q = p;
      while (q + 1 <= last && statements[q + 1].removed) ++q;
      if (q < last) {
        add_inline(statements[p].start, statements[q + 1].start);
      } else {
        add_inline(statements[p - 1].end, statements[q].end);
      }
      p = q + 1;
    }
  }

  // The lines of statements first..last, alone on them: from the comment lines directly
  // above at the same indentation to the line break after their trailing comment.
  bool own_lines(size_t first, size_t last, Span& lines) const {
    const auto& statements = body_.statements;
    uint32_t start = line_start(text_, statements[first].start);
    std::string_view indent = text_.substr(start, statements[first].start - start);
    uint32_t lower = first == 0 ? body_.floor : statements[first - 1].end;
    while (body_.takes_comments_above && start > lower && start > 0) {
      uint32_t above = previous_line_start(text_, start);
      // A comment line that a backslash joins to the line above belongs to that line.
      if (above < lower || follows_backslash(text_, above)) break;
      std::string_view line = text_.substr(above, start - above);
      if (!line.starts_with(indent) || line.size() <= indent.size() || line[indent.size()] != '#') break;
      uint32_t line_end = above;
      while (line_end < text_.size() && !is_line_break_start(text_[line_end])) ++line_end;
      if (!body_.nested && is_header_comment_line(text_, above, line_end)) break;
      start = above;
    }
    if (follows_lone_backslash(text_, start)) return false;
    uint32_t end = 0;
    if (!end_of_line_after(text_, statements[last].end, true, end)) return false;
    lines = Span{start, end};
    return true;
  }

  // Cut from within a logical line: kept line numbers keep its breaks as continuations.
  void add_inline(uint32_t start, uint32_t end) { add(start, end, kept_breaks(start, end)); }

  std::string kept_breaks(uint32_t start, uint32_t end) const {
    return layout_.keep_line_numbers ? continued_line_breaks_of(text_, start, end) : std::string();
  }

  void add(uint32_t start, uint32_t end, std::string replacement) {
    edits_.push_back(TextEdit{start, end, std::move(replacement)});
  }

  std::string_view text_;
  const Body& body_;
  const RemovalLayout& layout_;
  bool emptied_ = false;
  std::vector<TextEdit> edits_;
};

}  // namespace

bool add_body_edits(std::string_view text, const Body& body, const RemovalLayout& layout,
                    std::vector<TextEdit>& edits) {
  return BodyCutter(text, body, layout).cut(edits);
}

}  // namespace vorn::treeshake::source_edits
