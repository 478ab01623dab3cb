/*
 * Turns the names of one import into a single edit that writes the alias text in their place,
 * followed by the line breaks the names spanned when lines must keep their numbers.
 */
#include "treeshake/nodes_remover/source_edits/effects_import_edits.h"

#include "treeshake/nodes_remover/source_edits/line_scan.h"

namespace vorn::treeshake::source_edits {

void add_effects_import_edit(std::string_view text, uint32_t statement_start, ast::Range names,
                             const std::string& alias_text, const RemovalLayout& layout, std::vector<TextEdit>& edits) {
  std::string replacement = alias_text;
  if (layout.keep_line_numbers) {
    // Module names hold no `(`: one before the first name opens the list.
    const bool parenthesized =
        text.substr(statement_start, names.start - statement_start).find('(') != std::string_view::npos;
    // Outside parentheses a bare line break would end the statement early, so there each one needs
    // a backslash.
    replacement += parenthesized ? line_breaks_of(text, names.start, names.end)
                                 : continued_line_breaks_of(text, names.start, names.end);
  }
  edits.push_back(TextEdit{names.start, names.end, std::move(replacement)});
}

}  // namespace vorn::treeshake::source_edits
