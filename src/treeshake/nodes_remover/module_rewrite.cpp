#include "treeshake/nodes_remover/module_rewrite.h"

#include <algorithm>
#include <utility>

#include "common/ast/generate_source.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/transformer.h"
#include "common/source_encoding/encoding_declaration.h"
#include "treeshake/nodes_remover/code_bytes.h"
#include "treeshake/nodes_remover/effects_import.h"
#include "treeshake/nodes_remover/exports_rewrite.h"
#include "treeshake/nodes_remover/statement_extent.h"
#include "treeshake/nodes_remover/source_edits/alias_edits.h"
#include "treeshake/nodes_remover/source_edits/body_edits.h"
#include "treeshake/nodes_remover/source_edits/effects_import_edits.h"
#include "treeshake/nodes_remover/source_edits/element_edits.h"
#include "treeshake/nodes_remover/source_edits/strip_edits.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"
#include "treeshake/references_holder/references_holder.h"

namespace vorn::treeshake {

namespace {

const std::string& bound_name(const ast::Alias& alias) { return alias.asname ? *alias.asname : alias.name; }

const ast::NodeList<ast::Stmt>* definition_body(const ast::Stmt& stmt) {
  if (const auto* function = stmt.as<ast::StmtFunctionDef>()) return &function->body;
  if (const auto* class_def = stmt.as<ast::StmtClassDef>()) return &class_def->body;
  return nullptr;
}

const ast::NodeList<ast::Alias>* import_names(const ast::Stmt& stmt) {
  if (const auto* import = stmt.as<ast::StmtImport>()) return &import->names;
  if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) return &import_from->names;
  return nullptr;
}

// The transformer that decides, statement by statement, what stays in one module.
class ModuleRewrite final : public ast::Transformer<ModuleRewrite>, public ReferencesHolder {
 public:
  ModuleRewrite(const RemovalCounts& counts, const std::string& module_spec, const std::filesystem::path& source_path,
                const RemovalLayout& layout, std::string_view text)
      : counts_(counts), module_spec_(module_spec), provider_(module_spec, source_path), layout_(layout), text_(text) {
    if (preserving()) bodies_.push_back(source_edits::Body{0, false, {}});
  }

  // Drops an unreferenced definition, assignment or import (counting it); descends into
  // a referenced one, keeping only its referenced import names. Every other statement
  // is kept whole, with nothing inside it examined.
  std::optional<ast::Stmt> visit_stmt(ast::Stmt stmt);
  // An expression holds no statement, so nothing in it is judged: it is kept as it is,
  // without walking (and moving) each of its nodes.
  std::optional<ast::Expr> visit_expr(ast::Expr expr) { return expr; }

  uint32_t statements_removed = 0;
  // What went, for measuring the code that stays: the text of each removed statement
  // and import name, and the `pass` statements that emptied blocks gain.
  std::vector<ast::Range> removed_ranges;
  uint32_t names_removed = 0;
  uint32_t passes_added = 0;
  // The code bytes of what rewritten imports bind instead of their names.
  uint64_t bytes_added = 0;

  bool preserving() const { return layout_.layout == Layout::Preserve; }
  // The edits that cut what was removed out of the text, once the walk is done; nothing
  // when the text has a shape they cannot keep valid.
  std::optional<std::vector<source_edits::TextEdit>> take_edits();

 private:
  // The decision for one statement (see visit_stmt).
  std::optional<ast::Stmt> judge(ast::Stmt stmt);
  void cut_removed_names(const ast::Stmt& import, const std::vector<ast::Range>& names_before);
  // A module-level import none of whose names stays, kept for its module's effects (see
  // effects_import.h): rewritten in place, or nothing when it does not stay so.
  bool keep_for_effects(ast::Stmt& stmt);
  // Cuts the names that go out of an `__all__` that star imports alone count.
  void cut_exports_names(ast::Stmt& stmt);

  const ast::FullyQualifiedNameProvider& provider() const override { return provider_; }
  uint64_t count_of(std::string_view name) const override { return counts_.count_of(name); }
  bool has_count(std::string_view name) const { return count_of(name) != 0; }
  void keep_referenced_aliases(ast::StmtImport& import) const;
  void keep_referenced_aliases(ast::StmtImportFrom& import_from) const;

  const RemovalCounts& counts_;
  const std::string& module_spec_;
  ast::FullyQualifiedNameProvider provider_;
  const RemovalLayout& layout_;
  std::string_view text_;
  // Preserving: the bodies being walked, innermost last, and the edits of those done.
  std::vector<source_edits::Body> bodies_;
  std::vector<source_edits::TextEdit> edits_;
  bool cuttable_ = true;
  // The name rewritten imports bind, chosen at the first.
  std::string effects_name_;
};

std::optional<ast::Stmt> ModuleRewrite::visit_stmt(ast::Stmt stmt) {
  source_edits::BodyStatement entry{text_start(stmt), stmt.range().end, false};
  std::optional<ast::Stmt> kept = judge(std::move(stmt));
  entry.removed = !kept;
  if (entry.removed) removed_ranges.push_back(ast::Range{entry.start, entry.end});
  if (preserving()) bodies_.back().statements.push_back(entry);
  return kept;
}

std::optional<std::vector<source_edits::TextEdit>> ModuleRewrite::take_edits() {
  if (cuttable_ && !source_edits::add_body_edits(text_, bodies_.back(), layout_, edits_)) cuttable_ = false;
  if (!cuttable_) return std::nullopt;
  return std::move(edits_);
}

void ModuleRewrite::cut_removed_names(const ast::Stmt& import, const std::vector<ast::Range>& names_before) {
  const ast::NodeList<ast::Alias>& kept = *import_names(import);
  if (kept.size() == names_before.size()) return;
  source_edits::ImportNames names{import.range().start, names_before, std::vector<bool>(names_before.size(), true)};
  for (const ast::Alias& alias : kept) {
    for (size_t i = 0; i < names_before.size(); ++i) {
      if (names_before[i] == alias.range) names.removed[i] = false;
    }
  }
  for (size_t i = 0; i < names_before.size(); ++i) {
    if (!names.removed[i]) continue;
    removed_ranges.push_back(names_before[i]);
    ++names_removed;
  }
  if (preserving()) source_edits::add_alias_edits(text_, names, layout_, edits_);
}

bool ModuleRewrite::keep_for_effects(ast::Stmt& stmt) {
  ast::StmtImportFrom* import_from = stmt.as<ast::StmtImportFrom>();
  if (import_from == nullptr || import_from->names.empty() || !provider_.scope_name.empty() ||
      !stays_for_effects(*import_from, module_spec_, provider_.get_parent_package(),
                         [&](std::string_view name) { return has_count(name); })) {
    return false;
  }
  if (effects_name_.empty()) effects_name_ = effects_import_name(text_);
  const ast::NodeList<ast::Alias>& names = import_from->names;
  const ast::Range span{names.front().range.start, names.back().range.end};
  for (const ast::Alias& alias : names) removed_ranges.push_back(alias.range);
  names_removed += static_cast<uint32_t>(names.size()) - 1;
  const std::string alias_text = effects_import_alias_text(effects_name_);
  // Its tokens, without the blanks between them.
  bytes_added += kEffectsImportAttribute.size() + 2 + effects_name_.size();
  if (preserving()) {
    source_edits::add_effects_import_edit(text_, stmt.range().start, span, alias_text, layout_, edits_);
  }
  bind_nothing_used(*import_from, effects_name_);
  return true;
}

void ModuleRewrite::cut_exports_names(ast::Stmt& stmt) {
  for (const source_edits::DisplayElements& display :
       cut_exports(stmt, module_spec_, [&](std::string_view name) { return has_count(name); })) {
    for (size_t i = 0; i < display.elements.size(); ++i) {
      if (!display.removed[i]) continue;
      removed_ranges.push_back(display.elements[i]);
      ++names_removed;
    }
    // A display the edits cannot keep valid: the module is printed from its tree.
    if (preserving() && !source_edits::add_element_edits(text_, display, layout_, edits_)) cuttable_ = false;
  }
}

std::optional<ast::Stmt> ModuleRewrite::judge(ast::Stmt stmt) {
  if (!is_judged_by_names(stmt)) return stmt;
  // A store into an object in a module in use counts whole (it is judged by what it
  // changes, not by its names, which here resolve without the module's imports).
  if (stores_into_an_object(stmt) && has_count(module_spec_)) return stmt;
  if (provider_.scope_name.empty() &&
      is_exports_bound_only_by_star_imports(stmt, module_spec_, [&](std::string_view name) { return has_count(name); })) {
    cut_exports_names(stmt);
    return stmt;
  }
  if (!has_references_for_stmt(stmt)) {
    if (keep_for_effects(stmt)) return stmt;
    ++statements_removed;
    return std::nullopt;
  }
  if (const ast::NodeList<ast::Alias>* names = import_names(stmt)) {
    std::vector<ast::Range> names_before;
    for (const ast::Alias& alias : *names) names_before.push_back(alias.range);
    if (ast::StmtImport* import = stmt.as<ast::StmtImport>()) keep_referenced_aliases(*import);
    ast::NodeList<ast::Alias> all_names;
    if (ast::StmtImportFrom* import_from = stmt.as<ast::StmtImportFrom>()) {
      all_names = import_from->names;
      keep_referenced_aliases(*import_from);
    }
    // An import left with no name is no statement.
    if (names->empty()) {
      // The names go back for the rewrite to cut them.
      if (ast::StmtImportFrom* import_from = stmt.as<ast::StmtImportFrom>()) {
        import_from->names = std::move(all_names);
        if (keep_for_effects(stmt)) return stmt;
      }
      ++statements_removed;
      return std::nullopt;
    }
    cut_removed_names(stmt, names_before);
    return stmt;
  }
  ast::FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
  if (preserving()) bodies_.push_back(source_edits::Body{header_end(stmt), true, {}});
  std::optional<ast::Stmt> walked = ast::walk_stmt(*this, std::move(stmt));
  if (walked && definition_body(*walked) != nullptr && definition_body(*walked)->empty()) {
    ++passes_added;
  }
  if (preserving()) {
    if (cuttable_ && !source_edits::add_body_edits(text_, bodies_.back(), layout_, edits_)) cuttable_ = false;
    bodies_.pop_back();
  }
  provider_.exit_scope(std::move(scope));
  return walked;
}

void ModuleRewrite::keep_referenced_aliases(ast::StmtImport& import) const {
  ast::NodeList<ast::Alias> kept;
  for (ast::Alias& alias : import.names) {
    if (has_count(alias.name)) kept.push_back(std::move(alias));
  }
  import.names = std::move(kept);
}

// Aliases come out grouped by the module they resolve to, each bound name at most once,
// so that a name imported from several candidate modules is not bound twice.
void ModuleRewrite::keep_referenced_aliases(ast::StmtImportFrom& import_from) const {
  auto modules = ast::get_import_from_absolute_module_spec(import_from, provider_.get_parent_package(), true);
  ast::NodeList<ast::Alias> kept;
  if (modules) {
    TextSet taken_bound_names;
    std::string name;
    for (const std::string& module : modules.value()) {
      for (const ast::Alias& alias : import_from.names) {
        if (taken_bound_names.contains(bound_name(alias))) continue;
        name.assign(module).append(".").append(alias.name);
        if (alias.name != "*" && !has_count(name)) continue;
        taken_bound_names.insert(bound_name(alias));
        kept.push_back(alias);
      }
    }
  }
  import_from.names = std::move(kept);
}

// What is written, stripped too (see strip_edits.h): the text cut, the text printed, or,
// when neither changed it, the text as read.
void strip_rewritten(RewrittenModule& rewritten, const source_encoding::DecodedSource& decoded,
                     const RemovalLayout& layout) {
  const bool whole_text = !rewritten.source;
  std::optional<std::string> stripped = source_edits::strip_text(whole_text ? decoded.text : *rewritten.source, layout);
  if (!stripped) return;
  // Printed from its tree, the text is written under the file's header (see below); cut
  // or read whole, the text holds it, and must keep the same encoding declaration.
  if ((whole_text || (!rewritten.regenerated && layout.layout == Layout::Preserve)) &&
      source_encoding::find_encoding_declaration(*stripped).encoding != decoded.declaration.encoding) {
    return;
  }
  if (whole_text) {
    rewritten.unchanged = false;
    rewritten.written_as.header.clear();
    rewritten.written_as.declaration.name_start = rewritten.written_as.declaration.name_end = 0;
  }
  rewritten.source = std::move(*stripped);
}

}  // namespace

uint64_t RemovalCounts::count_of(std::string_view name) const {
  auto found = own.find(name);
  if (found != own.end()) return found->second;
  return shared == nullptr ? 0 : shared->stored_count(name);
}

RewrittenModule rewrite_module(const RemovalCounts& counts, const std::string& module_spec,
                               const std::filesystem::path& source_path, ast::ParsedModule& parsed,
                               const source_encoding::DecodedSource& decoded, const RemovalLayout& layout) {
  ModuleRewrite rewrite(counts, module_spec, source_path, layout, decoded.text);
  std::vector<ast::Range> docstrings;
  add_docstring_ranges(parsed.module.body, docstrings);
  // The body is given up to the walk: its statements are rewritten in place, not copied.
  ast::NodeList<ast::Stmt> kept = ast::walk_body(rewrite, std::move(parsed.module.body));
  RewrittenModule rewritten;
  rewritten.module_spec = module_spec;
  rewritten.statements_removed = rewrite.statements_removed;
  std::sort(rewrite.removed_ranges.begin(), rewrite.removed_ranges.end(),
            [](const ast::Range& a, const ast::Range& b) { return a.start < b.start; });
  CodeBytes code = measure_code_bytes(parsed.tokens, docstrings, rewrite.removed_ranges);
  rewritten.code_bytes_before = code.total;
  // A removed import name takes a comma with it; an emptied block gains `pass`.
  rewritten.code_bytes_after =
      kept.empty() ? 0
                   : code.total - code.removed - rewrite.names_removed + 4 * uint64_t{rewrite.passes_added} +
                         rewrite.bytes_added;
  rewritten.emptied = kept.empty();
  rewritten.written_as = source_encoding::DecodedSource{std::string(), decoded.declaration, decoded.header};
  std::optional<std::vector<source_edits::TextEdit>> edits;
  if (rewrite.preserving()) edits = rewrite.take_edits();
  if (edits && edits->empty()) {
    rewritten.unchanged = true;
  } else if (edits) {
    if (!kept.empty()) {
      std::string cut = source_edits::apply_edits(decoded.text, std::move(*edits));
      // A comment that declares an encoding but came too late to count must not come up
      // to the first two lines, where it would count.
      if (source_encoding::find_encoding_declaration(cut).encoding != decoded.declaration.encoding) {
        edits.reset();
      } else {
        rewritten.source = std::move(cut);
        // The whole text is written, its header included, in the file's encoding.
        rewritten.written_as.header.clear();
        rewritten.written_as.declaration.name_start = rewritten.written_as.declaration.name_end = 0;
      }
    }
  }
  if (!edits && !rewritten.unchanged) {
    rewritten.regenerated = rewrite.preserving() && !kept.empty();
    std::string source = ast::generate_source(kept, parsed, decoded.text);
    if (!source.empty() && !kept.empty()) rewritten.source = std::move(source);
  }
  if (layout.strip.any() && !kept.empty()) strip_rewritten(rewritten, decoded, layout);
  parsed.module.body = std::move(kept);
  return rewritten;
}

RewrittenModule strip_module(const std::string& module_spec, const ast::ParsedModule& parsed,
                             const source_encoding::DecodedSource& decoded, const RemovalLayout& layout) {
  std::vector<ast::Range> docstrings;
  add_docstring_ranges(parsed.module.body, docstrings);
  RewrittenModule rewritten;
  rewritten.module_spec = module_spec;
  rewritten.code_bytes_before = rewritten.code_bytes_after = measure_code_bytes(parsed.tokens, docstrings, {}).total;
  rewritten.emptied = parsed.module.body.empty();
  rewritten.unchanged = true;
  rewritten.written_as = source_encoding::DecodedSource{std::string(), decoded.declaration, decoded.header};
  if (layout.strip.any() && !parsed.module.body.empty()) strip_rewritten(rewritten, decoded, layout);
  return rewritten;
}

}  // namespace vorn::treeshake
