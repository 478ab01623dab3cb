#pragma once

// How a remover writes a module it removed statements from.

namespace vorn::treeshake {

enum class Layout {
  // The module printed again from its tree: comments and hand-made layout go.
  Regenerate,
  // The text of each removed statement and import name cut out, every other byte kept.
  Preserve,
};

// What is cut from every module written, beyond the statements nothing references.
// The caller has made sure that nothing in use reads what it asks to cut.
struct StripParts {
  bool docstrings = false;
  bool comments = false;  // but a `#!` first line and an encoding declaration
  bool blank_lines = false;
  bool annotations = false;  // where no library can read them (see annotation_edits.h)
  // What is stripped leaves its lines (as with keep_line_numbers), for code that reads
  // its own line numbers.
  bool keeping_lines = false;

  bool any() const { return docstrings || comments || blank_lines || annotations; }
};

struct RemovalLayout {
  Layout layout = Layout::Regenerate;
  // With Preserve: removed text leaves as many empty lines as it spanned, so that every
  // kept line keeps its number.
  bool keep_line_numbers = false;
  StripParts strip;
};

}  // namespace vorn::treeshake
