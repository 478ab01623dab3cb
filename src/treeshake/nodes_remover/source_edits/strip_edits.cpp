/*
 * Strips a module in one round: the text is parsed, the edits for all the asked parts are gathered
 * into one list against the original offsets, and they are applied together. StatementStrip goes
 * down through the nested statement lists for docstrings and annotations, while the comment and
 * blank line edits are made from the tokens. Since the gatherers share the list, their spans can
 * nest, so settle_overlaps has to run before apply_edits, which allows no overlap. The result is
 * parsed again before it is returned.
 */
#include "treeshake/nodes_remover/source_edits/strip_edits.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/ast/parser/parser.h"
#include "treeshake/nodes_remover/source_edits/annotation_edits.h"
#include "treeshake/nodes_remover/source_edits/body_edits.h"
#include "treeshake/nodes_remover/source_edits/comment_edits.h"
#include "treeshake/nodes_remover/statement_extent.h"

namespace vorn::treeshake::source_edits {

namespace {

// Looks at the form alone; that the statement comes first in a body that can have a docstring is
// for the caller to check.
bool is_docstring(const ast::Stmt& stmt) {
  const auto* expression = stmt.as<ast::StmtExpr>();
  return expression != nullptr && expression->value->is<ast::ExprStringLiteral>();
}

// Walks every statement list of a module, cutting its docstrings and annotations.
class StatementStrip {
 public:
  StatementStrip(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                 std::vector<TextEdit>& edits)
      : text_(text), layout_(layout), edits_(edits), annotations_(text, tokens, layout, edits) {}

  void walk_module(const ast::NodeList<ast::Stmt>& body) { walk_body(body, 0, false, AnnotationScope::Module, true); }

 private:
  // `floor` and `nested` as for Body; `has_docstring`: a module's, class's or
  // function's own body, whose first statement may be a docstring.
  void walk_body(const ast::NodeList<ast::Stmt>& body, uint32_t floor, bool nested, AnnotationScope scope,
                 bool has_docstring) {
    Body cuts{floor, nested, {}, false};
    bool any_removed = false;
    for (size_t index = 0; index < body.size(); ++index) {
      const ast::Stmt& stmt = body[index];
      bool removed = index == 0 && has_docstring && layout_.strip.docstrings && is_docstring(stmt);
      if (const auto* annotated = stmt.as<ast::StmtAnnAssign>(); annotated && layout_.strip.annotations) {
        AnnotationStrip strip = annotation_strip_of(*annotated, scope);
        if (strip == AnnotationStrip::RemoveStatement) removed = true;
        if (strip == AnnotationStrip::CutAnnotation) annotations_.cut_assigned(*annotated);
      }
      any_removed = any_removed || removed;
      // Kept statements are listed as well as removed ones, so that the list shows whether the
      // body still holds any. A decorated definition starts at its first decorator.
      cuts.statements.push_back(BodyStatement{text_start(stmt), stmt.range().end, removed});
      // This adds no edit inside a removed statement: only a docstring or an annotated assignment
      // is removed here, and neither holds a block.
      walk_blocks_of(stmt, scope);
    }
    // A shape the cuts cannot keep valid keeps what it holds.
    if (any_removed) add_body_edits(text_, cuts, layout_, edits_);
  }

  void walk_blocks_of(const ast::Stmt& stmt, AnnotationScope scope) {
    const uint32_t start = stmt.range().start;
    // These blocks open no scope in Python, so annotations in them are judged by the scope around
    // them, and a string that comes first in them is no docstring.
    auto walk_block = [&](const ast::NodeList<ast::Stmt>& body) { walk_body(body, start, true, scope, false); };
    switch (stmt.kind()) {
      case ast::StmtKind::FunctionDef: {
        const auto& function = *stmt.as<ast::StmtFunctionDef>();
        if (layout_.strip.annotations && !function_annotations_readable(function)) {
          annotations_.cut_function(function);
        }
        // The body gets the Function scope wherever the function stands, so a class's scope does
        // not reach into its methods. Its floor is the end of the header, not the start of the
        // statement.
        walk_body(function.body, header_end(stmt), true, AnnotationScope::Function, true);
        return;
      }
      case ast::StmtKind::ClassDef: {
        const auto& class_def = *stmt.as<ast::StmtClassDef>();
        walk_body(class_def.body, header_end(stmt), true,
                  class_annotations_readable(class_def) ? AnnotationScope::ReadableClass : AnnotationScope::PlainClass,
                  true);
        return;
      }
      case ast::StmtKind::If: {
        const auto& if_stmt = *stmt.as<ast::StmtIf>();
        walk_block(if_stmt.body);
        // The `else` block is one of these clauses too.
        for (const ast::ElifElseClause& clause : if_stmt.elif_else_clauses) walk_block(clause.body);
        return;
      }
      case ast::StmtKind::For: {
        const auto& for_stmt = *stmt.as<ast::StmtFor>();
        walk_block(for_stmt.body);
        walk_block(for_stmt.orelse);
        return;
      }
      case ast::StmtKind::While: {
        const auto& while_stmt = *stmt.as<ast::StmtWhile>();
        walk_block(while_stmt.body);
        walk_block(while_stmt.orelse);
        return;
      }
      case ast::StmtKind::With:
        walk_block(stmt.as<ast::StmtWith>()->body);
        return;
      case ast::StmtKind::Try: {
        const auto& try_stmt = *stmt.as<ast::StmtTry>();
        walk_block(try_stmt.body);
        for (const ast::ExceptHandler& handler : try_stmt.handlers) walk_block(handler.body);
        walk_block(try_stmt.orelse);
        walk_block(try_stmt.finalbody);
        return;
      }
      case ast::StmtKind::Match:
        for (const ast::MatchCase& match_case : stmt.as<ast::StmtMatch>()->cases) walk_block(match_case.body);
        return;
      default:
        return;
    }
  }

  std::string_view text_;
  // The layout and the edits are held by reference, and the text as a view, so all three must
  // outlive this object.
  const RemovalLayout& layout_;
  std::vector<TextEdit>& edits_;
  AnnotationCutter annotations_;
};

// The edits in text order, each inside another dropped (a trailing comment of a line
// cut whole); false when two overlap otherwise.
bool settle_overlaps(std::vector<TextEdit>& edits) {
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    // With the same start the longer edit comes first, so an edit that lies inside another is met
    // after it.
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<TextEdit> settled;
  for (TextEdit& edit : edits) {
    if (!settled.empty() && edit.start < settled.back().end) {
      // After a cut of 0 to 20, an empty edit of 12 to 18 is dropped, but one of 15 to 25 fails.
      // So does a nested edit with a replacement, whose text would be lost with it.
      if (edit.end <= settled.back().end && edit.replacement.empty()) continue;
      // Some edits have been moved out by now, so after false the list is of no more use.
      return false;
    }
    // An empty edit at the end of one cut whole adds nothing.
    if (!settled.empty() && edit.start == edit.end && edit.replacement.empty()) continue;
    settled.push_back(std::move(edit));
  }
  edits = std::move(settled);
  return true;
}

}  // namespace

std::optional<std::string> strip_text(std::string_view text, const RemovalLayout& asked) {
  if (!asked.strip.any()) return std::nullopt;
  RemovalLayout layout = asked;
  // Either flag asks for kept lines. They are joined in a copy, as the caller's layout is const.
  layout.keep_line_numbers = layout.keep_line_numbers || layout.strip.keeping_lines;
  auto parsed = ast::parse_module(text);
  if (!parsed) return std::nullopt;
  // This refers into `parsed`, which has to live until all the edits are gathered.
  const ast::ParsedModule& module = parsed.value();
  std::vector<TextEdit> edits;
  if (layout.strip.docstrings || layout.strip.annotations) {
    StatementStrip(text, module.tokens, layout, edits).walk_module(module.module.body);
  }
  if (layout.strip.comments) add_comment_edits(text, module.tokens, layout, edits);
  if (layout.strip.blank_lines) add_blank_line_edits(text, module.tokens, layout, edits);
  if (edits.empty() || !settle_overlaps(edits)) return std::nullopt;
  std::string stripped = apply_edits(text, std::move(edits));
  // Edits may put back just what they cut, which counts as no change. The second parse makes a cut
  // that breaks the syntax cost the stripping and not the module.
  if (stripped == text || !ast::parse_module(stripped)) return std::nullopt;
  return stripped;
}

}  // namespace vorn::treeshake::source_edits
