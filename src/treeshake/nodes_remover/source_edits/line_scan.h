#pragma once

// Reading lines out of a module's text as Python's tokenizer does: lines end at "\r\n",
// "\r" or "\n", and spaces, tabs and form feeds are the blanks between tokens.

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::treeshake::source_edits {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
inline bool is_line_break_start(char c) { return c == '\n' || c == '\r'; }

// The length of the line break at `offset`: 2 for "\r\n", 1 for "\r" or "\n", else 0.
uint32_t line_break_length(std::string_view text, uint32_t offset);
// Where the line holding `offset` starts; on the first line, past a byte order mark.
uint32_t line_start(std::string_view text, uint32_t offset);
// Where the line before the one starting at `start` starts (`start` must not be 0).
uint32_t previous_line_start(std::string_view text, uint32_t start);
// Whether the line before the one starting at `start` ends in a backslash: a
// continuation that joins the two lines, unless the backslash ends a comment.
bool follows_backslash(std::string_view text, uint32_t start);
// Whether that line is nothing but a backslash (after blanks): the one continuation that
// a line holding a statement's start can follow.
bool follows_lone_backslash(std::string_view text, uint32_t start);
// Past the blanks from `offset` on.
uint32_t skip_blanks(std::string_view text, uint32_t offset);
// Whether [start, end) holds blanks only.
bool only_blanks(std::string_view text, uint32_t start, uint32_t end);
// Past the rest of the line from `offset`: after blanks, an optional `;` (when
// `semicolon`) and an optional comment, the line break or the end of the text. Nothing
// when something else comes first.
bool end_of_line_after(std::string_view text, uint32_t offset, bool semicolon, uint32_t& end);
// The line breaks of [start, end) as written, each after `before_each`: what keeps the
// lines of a span that is cut out.
std::string line_breaks_of(std::string_view text, uint32_t start, uint32_t end, std::string_view before_each = {});
// The line breaks of [start, end) as continuations (each after " \\"), for a span cut
// from within a logical line; nothing when no line break follows `end` (a continuation
// must not end the text, and no kept line comes after it).
std::string continued_line_breaks_of(std::string_view text, uint32_t start, uint32_t end);
// Whether the line [start, line end) declares the file's encoding or is a `#!` line,
// among the first two lines (which must stay where they are to be read so).
bool is_header_comment_line(std::string_view text, uint32_t start, uint32_t end);

}  // namespace vorn::treeshake::source_edits
