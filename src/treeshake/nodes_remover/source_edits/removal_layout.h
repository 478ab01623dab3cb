#pragma once

// How a remover writes a module it removed statements from.

namespace vorn::treeshake {

enum class Layout {
  // The module printed again from its tree: comments and hand-made layout go.
  Regenerate,
  // The text of each removed statement and import name cut out, every other byte kept.
  Preserve,
};

struct RemovalLayout {
  Layout layout = Layout::Regenerate;
  // With Preserve: removed text leaves as many empty lines as it spanned, so that every
  // kept line keeps its number.
  bool keep_line_numbers = false;
};

}  // namespace vorn::treeshake
