#include "treeshake/nodes_remover/source_edits/comment_edits.h"

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

namespace {

// Keeps count of the f-strings and t-strings a token lies in: the text of a field with
// `=` (`f"{x = # c\n}"`) is part of the string's value, its blanks and lines included,
// so nothing in a field is cut.
class InterpolationDepth {
 public:
  // Whether the token lies inside an f-string or t-string.
  bool inside(const ast::Token& token) {
    switch (token.kind) {
      case ast::TokenKind::FStringStart:
      case ast::TokenKind::TStringStart:
        ++depth_;
        break;
      case ast::TokenKind::FStringEnd:
      case ast::TokenKind::TStringEnd:
        --depth_;
        break;
      default:
        break;
    }
    return depth_ > 0;
  }

 private:
  int depth_ = 0;
};

}  // namespace

void add_comment_edits(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                       std::vector<TextEdit>& edits) {
  InterpolationDepth depth;
  for (const ast::Token& token : tokens) {
    if (depth.inside(token) || token.kind != ast::TokenKind::Comment) continue;
    const uint32_t start = token.range.start, end = token.range.end;
    const uint32_t line = line_start(text, start);
    if (is_header_comment_line(text, line, end)) continue;
    if (!only_blanks(text, line, start)) {
      // After code: the blanks between go too.
      uint32_t cut = start;
      while (cut > line && is_blank(text[cut - 1])) --cut;
      edits.push_back(TextEdit{cut, end, {}});
    } else if (layout.keep_line_numbers || follows_backslash(text, line)) {
      // A line that a backslash continues onto stays, as the line the backslash joins.
      edits.push_back(TextEdit{follows_backslash(text, line) ? start : line, end, {}});
    } else {
      edits.push_back(TextEdit{line, end + line_break_length(text, end), {}});
    }
  }
}

void add_blank_line_edits(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                          std::vector<TextEdit>& edits) {
  if (layout.keep_line_numbers) return;
  // The tokenizer ends each blank line with a non-logical line break, and nothing else
  // stands on it.
  InterpolationDepth depth;
  for (const ast::Token& token : tokens) {
    if (depth.inside(token) || token.kind != ast::TokenKind::NonLogicalNewline) continue;
    const uint32_t line = line_start(text, token.range.start);
    if (!only_blanks(text, line, token.range.start) || follows_backslash(text, line)) continue;
    const uint32_t end = token.range.start + line_break_length(text, token.range.start);
    if (end > line) edits.push_back(TextEdit{line, end, {}});
  }
}

}  // namespace vorn::treeshake::source_edits
