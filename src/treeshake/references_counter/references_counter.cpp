#include "treeshake/references_counter/references_counter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/children/walk_children.h"
#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/parse_python_source.h"
#include "common/ast/syntax/string_literal_text.h"
#include "common/ast/parser/parse_failure.h"
#include "common/errors/fatal_error.h"
#include "common/files/last_path_component.h"
#include "common/source_encoding/python_source_file.h"
#include "common/text/utf8_validation.h"
#include "treeshake/references_counter/attribute_getter.h"
#include "treeshake/references_counter/executed_source.h"
#include "treeshake/references_counter/import_effects.h"
#include "treeshake/references_counter/is_main_guard.h"
#include "treeshake/references_counter/dotted_name_string.h"
#include "treeshake/references_counter/literal_attribute_read.h"
#include "treeshake/references_counter/module_interface.h"
#include "treeshake/references_counter/module_level_names.h"
#include "treeshake/references_counter/module_lookup.h"
#include "treeshake/references_counter/registering_classes.h"
#include "treeshake/references_counter/safe_decorator.h"
#include "treeshake/references_counter/value_use.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kBuiltinPrefix = "__builtin__";

// Whether an import name of the statement stands for the alias: for an `Import` the
// alias's module itself, for an `ImportFrom` any name ending with the imported name.
bool is_import_name_of_alias(std::string_view name, const ast::Alias& alias, bool is_import) {
  return is_import ? name == alias.name : name.ends_with(alias.name);
}

// The rule a reference counted from an expression, or a statement's own names, is noted
// with.
KeptRule rule_of_expr(const ast::Expr& expr) {
  switch (expr.kind()) {
    case ast::ExprKind::Attribute:
      return KeptRule::kAttributeChain;
    case ast::ExprKind::Call:
      return KeptRule::kCall;
    default:
      return KeptRule::kNameRead;
  }
}

KeptRule rule_of_stmt(const ast::Stmt& stmt) {
  if (stmt.is<ast::StmtImport>() || stmt.is<ast::StmtImportFrom>()) return KeptRule::kImport;
  // An expression statement's names are its expression's.
  if (const auto* expr_stmt = stmt.as<ast::StmtExpr>()) return rule_of_expr(*expr_stmt->value);
  return KeptRule::kStatement;
}

}  // namespace

class ReferencesCounter::RecordingVisit final {
 public:
  // The visit itself is begun by the caller (begin_revisit or begin_visit).
  explicit RecordingVisit(ReferencesCounter& counter) : counter_(counter) {
    VisitDependencies* dependencies = &counter_.dependencies_;
    counter_.counts_.set_dependencies(dependencies);
    counter_.registering_classes_.set_dependencies(dependencies);
  }
  RecordingVisit(const RecordingVisit&) = delete;
  RecordingVisit& operator=(const RecordingVisit&) = delete;
  ~RecordingVisit() {
    counter_.counts_.set_dependencies(nullptr);
    counter_.registering_classes_.set_dependencies(nullptr);
    counter_.dependencies_.end_visit();
  }

 private:
  ReferencesCounter& counter_;
};

class ReferencesCounter::ChildrenWalker final : public ast::ChildrenVisitor {
 public:
  explicit ChildrenWalker(ReferencesCounter& counter) : counter_(counter) {}
  void visit_stmt(const ast::Stmt& stmt) override { counter_.visit_stmt(stmt); }
  void visit_expr(const ast::Expr& expr) override { counter_.visit_expr(expr); }

 private:
  ReferencesCounter& counter_;
};

ReferencesCounter::ReferencesCounter(CountMap references_counts, TextMap import_aliases, TextSet safe_decorators)
    : counts_(std::move(references_counts)),
      import_aliases_(std::move(import_aliases)),
      safe_decorators_(std::move(safe_decorators)) {}

void ReferencesCounter::set_references_counts(CountMap references_counts) {
  // The reasons noted point at the keys about to go: those of the names still
  // referenced are kept, pointed at the new keys.
  const std::vector<std::string> noted = kept_reasons_.names();
  counts_.assign(std::move(references_counts));
  kept_reasons_.rebind(noted, [&](std::string_view name) -> std::optional<std::string_view> {
    if (counts_.stored_count(name) == 0) return std::nullopt;
    return counts_.find_key(name);
  });
  dependencies_.mark_all_changed();
}

IoStatus ReferencesCounter::visit_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  return visit_module_file(module_spec, source_path, false);
}

IoStatus ReferencesCounter::visit_whole_module(const std::string& module_spec,
                                               const std::filesystem::path& source_path) {
  return visit_module_file(module_spec, source_path, true);
}

IoStatus ReferencesCounter::visit_module_file(const std::string& module_spec,
                                              const std::filesystem::path& source_path, bool counts_everything) {
  module_spec_ = module_spec;
  source_path_ = source_path;
  counts_everything_ = counts_everything || files::last_path_component(source_path_.native()) == "__main__.py";
  package_ = module_spec_.substr(0, module_spec_.find('.'));

  std::optional<ast::PreparedModule> prepared;
  if (parse_ahead_) prepared = parse_ahead_->take(source_path_);
  if (!prepared) prepared = ast::prepare_module(source_path_);
  if (!prepared->source) return make_err(std::move(prepared->source).error());
  if (!*prepared->parsed) ast::fail_parse(prepared->parsed->error(), prepared->source.value().text, source_path_);
  const ast::NodeList<ast::Stmt>& statements = prepared->parsed->value().module.body;
  // The path counts too: the same text elsewhere (a package's "__init__.py" or another
  // package) resolves its relative imports differently.
  const std::string_view text = prepared->source.value().text;
  const uint64_t source_hash =
      (seeded_hash_bytes(text) * 0x9E3779B97F4A7C15ULL) ^ seeded_hash_bytes(source_path_.native());
  const SourceFacts& facts = source_facts(statements, text, source_hash);
  runs_built_source_ = facts.runs_built_source;
  names_dynamic_import_ = facts.names_dynamic_import;
  branches_ = &facts.branches;
  builtin_names_.begin_module(statements, module_spec_, source_path_.native());
  module_statements_ = &statements;
  module_level_names_.reset();
  // The worker's names hold for this module only under the spec it found them with.
  struct NamesAheadInUse {
    ReferencesCounter& counter;
    ~NamesAheadInUse() {
      counter.builtin_names_.end_module();
      counter.module_statements_ = nullptr;
      counter.module_level_names_.reset();
      counter.names_ahead_ = nullptr;
      counter.out_of_place_visits_ = 0;
    }
  } names_ahead_in_use{*this};
  if (prepared->names && prepared->names->module_spec() == module_spec_) names_ahead_ = prepared->names.get();
  // The reasons noted during the walk point into this module's text and tree.
  struct ReasonsInModule {
    ReferencesCounter& counter;
    ~ReasonsInModule() {
      counter.kept_reasons_.end_module();
      counter.site_ = ReferenceSite();
    }
  } reasons_in_module{*this};
  if (notes_kept_reasons) kept_reasons_.begin_module(module_spec_, source_path_, prepared->source.value().text);

  {
    // The state records this visit's reads that could change, and their changes, only
    // while the visit lasts (the counter may move between visits).
    RecordingVisit recording(*this);
    module_found_referenced_ = false;
    // The same source visited before: its first walk here, like the further walks below,
    // takes only the statements whose reads have changed since their last walk.
    std::optional<VisitDependencies::Revisit> revisit;
    if (partial_revisits) {
      revisit = dependencies_.begin_revisit(module_spec_, source_hash, counts_everything_, part_count_of(statements));
    } else {
      dependencies_.begin_visit(module_spec_);
    }
    // What the last walks handed on to the bodies of definitions holds only for the parts
    // of the source they walked.
    if (!revisit) counted_bodies_[module_spec_].clear();
    VisitDependencies::LogMark walk_start = dependencies_.log_mark();
    if (revisit) {
      statement_reads_ = std::move(revisit->parts);
      VisitDependencies::ChangesSince changes(walk_start);
      walk_module(statements, [&](size_t index) {
        return revisit->touched[index] ||
               dependencies_.touches(changes, statement_reads_[index].first, statement_reads_[index].second);
      });
      statement_reads_ = dependencies_.keep_reads(statement_reads_);
    } else {
      walk_module(statements, [](size_t) { return true; });
    }
    // A walk that changed what it had read (a function found unreferenced, then called
    // further down) is followed by another while the tree is at hand, rather than by a
    // visit in the next pass. A part's walk depends only on what it reads and on the
    // imports before it (see part_count_of): the next walk takes again only the parts
    // whose reads a change has touched since their last walk, which a walk of the whole
    // would take in the same state, and passes over the others, whose walk would come
    // out as it did. Whatever is left after the last walk, the passes take care of.
    for (uint64_t walk = 1; walk < most_walks_per_visit; ++walk) {
      VisitDependencies::ChangesSince changes(walk_start);
      bool any_touched = false;
      for (size_t index = 0; index < statement_reads_.size() && !any_touched; ++index) {
        any_touched = dependencies_.touches(changes, statement_reads_[index].first, statement_reads_[index].second);
      }
      if (!any_touched) break;
      walk_start = dependencies_.log_mark();
      dependencies_.begin_another_walk();
      walk_module(statements, [&](size_t index) {
        return dependencies_.touches(changes, statement_reads_[index].first, statement_reads_[index].second);
      });
      statement_reads_ = dependencies_.keep_reads(statement_reads_);
    }
    if (partial_revisits) dependencies_.set_current_parts(source_hash, counts_everything_, statement_reads_);
  }
  if (parse_ahead_) parse_ahead_->give_back(std::move(*prepared));
  return std::monostate();
}

const ReferencesCounter::SourceFacts& ReferencesCounter::source_facts(const ast::NodeList<ast::Stmt>& statements,
                                                                      std::string_view text, uint64_t source_hash) {
  SourceFacts& facts = source_facts_[module_spec_];
  if (facts.source_hash != source_hash || facts.target_python != target_python ||
      facts.target_platform != target_platform) {
    facts.source_hash = source_hash;
    facts.target_python = target_python;
    facts.target_platform = target_platform;
    facts.runs_built_source = runs_built_source(statements, text);
    facts.names_dynamic_import =
        text.find("import_module") != std::string_view::npos || text.find("__import__") != std::string_view::npos;
    facts.branches = BranchesThatRun(statements, run_target(target_python, target_platform));
  }
  return facts;
}

void ReferencesCounter::read_ahead(std::vector<std::filesystem::path> source_paths) {
  // The previous workers, if any, are stopped first.
  parse_ahead_.reset();
  parse_ahead_ = std::make_unique<ast::ParseAhead>(std::move(source_paths), ast::ParseAhead::kDepthForRevisits);
}

void ReferencesCounter::read_ahead_modules(const std::vector<module_spec::ModuleLocation>& modules,
                                           ast::ParseAhead::On on) {
  // The previous workers, if any, are stopped first.
  parse_ahead_.reset();
  parse_ahead_ = std::make_unique<ast::ParseAhead>(module_spec::paths_of(modules), module_spec::names_of(modules), on);
}

void ReferencesCounter::append_stmt_names(const ast::Stmt& stmt, ast::NameList& out) const {
  if (names_ahead_ != nullptr && out_of_place_visits_ == 0 && names_ahead_->append_stmt_names(stmt, out)) return;
  provider_.append_stmt_fully_qualified_names(stmt, out);
}

std::optional<ast::NameListSlice> ReferencesCounter::expr_names_ahead(const ast::Expr& expr) const {
  if (names_ahead_ == nullptr || out_of_place_visits_ != 0) return std::nullopt;
  return names_ahead_->expr_names(expr);
}

void ReferencesCounter::visit_expr_out_of_place(const ast::Expr& expr) {
  ++out_of_place_visits_;
  visit_expr(expr);
  --out_of_place_visits_;
}

const ast::NodeList<ast::Stmt>* ReferencesCounter::body_in_parts(const ast::Stmt& stmt) {
  const ast::NodeList<ast::Stmt>* body = nullptr;
  if (const auto* function = stmt.as<ast::StmtFunctionDef>()) body = &function->body;
  if (const auto* class_def = stmt.as<ast::StmtClassDef>()) body = &class_def->body;
  return body != nullptr && !body->empty() ? body : nullptr;
}

size_t ReferencesCounter::part_count_of(const ast::NodeList<ast::Stmt>& statements) {
  size_t count = 0;
  for (const ast::Stmt& stmt : statements) {
    const ast::NodeList<ast::Stmt>* body = body_in_parts(stmt);
    count += body != nullptr ? body->size() + 2 : 1;
  }
  return count;
}

template <class ShouldWalk>
void ReferencesCounter::walk_module(const ast::NodeList<ast::Stmt>& statements, ShouldWalk should_walk) {
  counting_ = false;
  namespace_read_by_name_ = nullptr;
  deferred_increases_.clear();
  bare_string_ = nullptr;
  walked_definition_ = nullptr;
  provider_ = ast::FullyQualifiedNameProvider(module_spec_, source_path_);
  statement_reads_.resize(part_count_of(statements));
  std::vector<int8_t>& counted_bodies = counted_bodies_[module_spec_];
  counted_bodies.resize(statement_reads_.size(), kBodyNotWalked);
  const std::function<bool(size_t)> should_walk_part = [&](size_t part) { return should_walk(part); };
  const std::string current_package = provider_.get_parent_package();
  // What the module does on import only grows from visit to visit: once known to have
  // effects, and once its imports are known, it need not be looked at again.
  bool has_own_effects = import_effects_.has_effects(module_spec_);
  const bool learns_imports = !import_effects_.is_recorded(module_spec_);
  notes_top_level_names_ = modules_with_top_level_names_noted_.insert(module_spec_).second;
  std::vector<std::string> imported_modules;
  size_t next_part = 0;
  for (const ast::Stmt& stmt : statements) {
    const ast::NodeList<ast::Stmt>* body = body_in_parts(stmt);
    const size_t first_part = next_part;
    const size_t tail_part = body != nullptr ? first_part + body->size() + 1 : first_part;
    next_part = tail_part + 1;
    // A definition's header or tail touched walks its whole body; only some of its body
    // touched walks the header (which makes the body's names known, and decides whether
    // they count, as it did) and those.
    const bool walks_whole = should_walk(first_part) || (body != nullptr && should_walk(tail_part));
    bool walks_any = walks_whole;
    for (size_t part = first_part + 1; part < tail_part && !walks_any; ++part) walks_any = should_walk(part);
    if (!walks_any) {
      // Only what it imports, for the statements after it.
      bind_imports(stmt);
      continue;
    }
    const VisitDependencies::ReadMark start = dependencies_.read_mark();
    has_own_effects = has_own_effects || has_effects_when_run(stmt, provider_, package_, safe_decorators_, registering_classes_);
    if (learns_imports) append_imported_modules(stmt, current_package, imported_modules);
    if (body == nullptr) {
      visit_stmt(stmt);
      statement_reads_[first_part] = {start, dependencies_.read_mark()};
      continue;
    }
    WalkedDefinition walked;
    walked.body = body;
    walked.first_part = first_part;
    walked.walks_whole_body = walks_whole;
    walked.should_walk = &should_walk_part;
    walked.counted_body = &counted_bodies[first_part];
    walked_definition_ = &walked;
    visit_stmt(stmt);
    walked_definition_ = nullptr;
    const VisitDependencies::ReadMark end = dependencies_.read_mark();
    if (walked.body_parts_reached == body->size()) {
      statement_reads_[first_part] = {start, walked.header_end};
      statement_reads_[tail_part] = {walked.body_end, end};
    } else {
      // The walk did not go through the body statement by statement: all it read is the
      // header's, and the body's parts keep what they had.
      statement_reads_[first_part] = {start, end};
      statement_reads_[tail_part] = {end, end};
    }
  }
  std::vector<std::string> newly_with_effects;
  import_effects_.record(module_spec_, has_own_effects, imported_modules, newly_with_effects,
                         learns_imports ? find_surely_bound_names(statements) : TextSet());
  count_imports_of_modules_with_new_effects(newly_with_effects);
}

// What visit_stmt does to the provider, without the rest: the imports that the
// statement and the statements in it make, each scope entered and left as there.
void ReferencesCounter::bind_imports(const ast::Stmt& stmt) {
  class StatementsOnly final : public ast::ChildrenVisitor {
   public:
    explicit StatementsOnly(ReferencesCounter& counter) : counter_(counter) {}
    void visit_stmt(const ast::Stmt& stmt) override { counter_.bind_imports(stmt); }
    void visit_expr(const ast::Expr&) override {}

   private:
    ReferencesCounter& counter_;
  };
  ast::FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
  provider_.visit_stmt(stmt);
  StatementsOnly walker(*this);
  ast::walk_stmt_children(stmt, walker);
  provider_.exit_scope(std::move(scope));
}

void ReferencesCounter::reset_counter() { new_references_count = 0; }

void ReferencesCounter::make_known(std::string_view name) {
  if (counts_.insert_known(name)) ++new_references_count;
}

void ReferencesCounter::make_all_known(const ast::NameList& names) {
  for_each_hashed_ahead(names, [&](std::string_view name, uint64_t hash) {
    if (counts_.insert_known(name, hash)) ++new_references_count;
  });
}

void ReferencesCounter::increase(std::string_view name) { increase(name, seeded_hash_bytes(name)); }

void ReferencesCounter::increase(std::string_view name, uint64_t hash, uint64_t times) {
  const size_t referenced_before = counts_.nonzero_key_count();
  if (counts_.increase(name, hash, times)) ++new_references_count;
  if (notes_kept_reasons && counts_.nonzero_key_count() != referenced_before) note_kept_reason(name, site_.rule);
  if (import_aliases_.empty()) return;
  auto alias = import_aliases_.find(name);
  if (alias == import_aliases_.end()) return;
  // The chain of aliases may come back to a name already counted (a name mapped to
  // itself, a -> b -> a): it ends there, so that each name counts once per call.
  std::vector<std::string_view> followed{name};
  while (alias != import_aliases_.end()) {
    std::string_view target = alias->second;
    if (std::find(followed.begin(), followed.end(), target) != followed.end()) return;
    const size_t target_referenced_before = counts_.nonzero_key_count();
    if (counts_.increase(target, seeded_hash_bytes(target), times)) ++new_references_count;
    if (notes_kept_reasons && counts_.nonzero_key_count() != target_referenced_before) {
      note_kept_reason(target, KeptRule::kImportAlias);
    }
    followed.push_back(target);
    alias = import_aliases_.find(target);
  }
}

void ReferencesCounter::note_kept_reason(std::string_view name, KeptRule rule) {
  // In a module that counts whole, whatever its code reads counts for that reason.
  if (counts_everything_ && (rule == KeptRule::kStatement || rule == KeptRule::kNameRead ||
                             rule == KeptRule::kAttributeChain || rule == KeptRule::kCall ||
                             rule == KeptRule::kModuleLevelCall)) {
    rule = KeptRule::kModuleKeptWhole;
  }
  std::optional<size_t> offset;
  if (site_.expr != nullptr) {
    offset = site_.expr->range().start;
  } else if (site_.stmt != nullptr) {
    offset = site_.stmt->range().start;
  }
  kept_reasons_.note(*counts_.find_key(name), offset, provider_.scope_name, rule);
}

template <class Names, class Visit>
void ReferencesCounter::for_each_hashed_ahead(const Names& names, Visit visit) {
  constexpr size_t kAhead = 16;
  uint64_t hashes[kAhead];
  // Names found ahead come hashed.
  const bool hashed = names.has_hashes();
  for (size_t start = 0; start < names.size(); start += kAhead) {
    const size_t count = std::min(kAhead, names.size() - start);
    for (size_t i = 0; i < count; ++i) {
      if (hashed) {
        hashes[i] = names.hash(start + i);
        counts_.prefetch(hashes[i]);
      } else {
        hashes[i] = counts_.hash_ahead(names[start + i]);
      }
    }
    for (size_t i = 0; i < count; ++i) visit(names[start + i], hashes[i]);
  }
}

template <class Names>
void ReferencesCounter::increase_all(const Names& names, uint64_t times) {
  for_each_hashed_ahead(names, [&](std::string_view name, uint64_t hash) { increase(name, hash, times); });
}

void ReferencesCounter::maybe_increase_expr(const ast::Expr& expr) {
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_expr_fully_qualified_names(expr, *names);
  increase_all(*names);
}

void ReferencesCounter::maybe_increase_stmt(const ast::Stmt& stmt) {
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_stmt_fully_qualified_names(stmt, *names);
  increase_all(*names);
}

bool ReferencesCounter::has_unsafe_decorator(const ast::NodeList<ast::Decorator>& decorators) const {
  if (decorators.empty()) return false;
  if (safe_decorators_.empty()) return true;
  NameListPool::Borrowed names = name_lists_.borrow();
  for (const ast::Decorator& decorator : decorators) {
    names->clear();
    provider_.append_expr_fully_qualified_names(*decorator.expression, *names);
    if (!is_safe_decorator(*names, safe_decorators_, &builtin_names_)) return true;
  }
  return false;
}

bool ReferencesCounter::has_nonzero_count(const ast::NameList& names) const {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return counts_.count_of(name) != 0; });
}

bool ReferencesCounter::is_module_referenced() const {
  // Counts only grow: once referenced, the module stays so for the rest of the walk. An
  // answer of no is asked again each time, and so recorded as a read each time.
  if (!module_found_referenced_) module_found_referenced_ = counts_.has_nonzero_key_with_prefix(module_spec_);
  return module_found_referenced_;
}

void ReferencesCounter::count_stmt(const ast::NameList& names) {
  increase_all(names);
  counting_ = true;
}

void ReferencesCounter::visit_body_part(const ast::Stmt& stmt, size_t index) {
  WalkedDefinition& walked = *walked_definition_;
  if (index == 0) {
    walked.header_end = dependencies_.read_mark();
    // What the header hands on to its body is whether the body counts: as it did, the
    // body's statements whose reads are unchanged would walk as they did.
    const int8_t counts_body = counting_ ? 1 : 0;
    if (walked.walks_whole_body && *walked.counted_body == counts_body) walked.walks_whole_body = false;
    *walked.counted_body = counts_body;
  }
  ++walked.body_parts_reached;
  const size_t part = walked.first_part + 1 + index;
  if (walked.walks_whole_body || (*walked.should_walk)(part)) {
    const VisitDependencies::ReadMark start = dependencies_.read_mark();
    walked_definition_ = nullptr;
    visit_stmt(stmt);
    walked_definition_ = &walked;
    statement_reads_[part] = {start, dependencies_.read_mark()};
  } else {
    bind_imports(stmt);
  }
  if (index + 1 == walked.body->size()) walked.body_end = dependencies_.read_mark();
}

void ReferencesCounter::visit_stmt(const ast::Stmt& stmt) {
  if (walked_definition_ != nullptr) {
    const ast::NodeList<ast::Stmt>& body = *walked_definition_->body;
    if (std::less_equal<const ast::Stmt*>()(&body.front(), &stmt) &&
        std::less_equal<const ast::Stmt*>()(&stmt, &body.back())) {
      visit_body_part(stmt, static_cast<size_t>(&stmt - &body.front()));
      return;
    }
  }
  // The provider changes only from enter_scope on, so the names hold for every step
  // before it.
  const bool was_counting = counting_;
  const ReferenceSite outer_site = site_;
  site_ = ReferenceSite{&stmt, nullptr, rule_of_stmt(stmt)};
  {
    NameListPool::Borrowed names = name_lists_.borrow();
    append_stmt_names(stmt, *names);
    // Once for each reason to count that holds: the module counts whole, the walk counts.
    const uint64_t times = uint64_t{counts_everything_} + uint64_t{was_counting};
    if (times != 0) increase_all(*names, times);
    // Names just increased are keys already.
    if (!counts_everything_ && !was_counting) {
      make_all_known(*names);
    }
    if (notes_top_level_names_ && is_at_module_level()) note_top_level_names(stmt, *names);

    apply_rule(stmt, *names);
    if (!stripped_part_reads.all_found()) {
      stripped_part_reads.note_statement(stmt, source_path_, counting_ || counts_everything_);
    }
    if (notes_functions_in_use && (counting_ || counts_everything_) && stmt.is<ast::StmtFunctionDef>()) {
      note_function_in_use(stmt);
    }
  }

  ast::FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
  provider_.visit_stmt(stmt);
  const ast::Expr* parent = parent_expr_;
  parent_expr_ = nullptr;
  // A docstring, or another string standing alone, is no source text to run.
  if (const auto* expr_stmt = stmt.as<ast::StmtExpr>()) bare_string_ = expr_stmt->value.get();
  if (const auto* if_stmt = stmt.as<ast::StmtIf>(); if_stmt && branches_->has_branch_that_never_runs(*if_stmt)) {
    walk_branches_that_may_run(*if_stmt);
  } else {
    ChildrenWalker walker(*this);
    ast::walk_stmt_children(stmt, walker);
  }
  parent_expr_ = parent;
  if (!was_counting) counting_ = false;
  provider_.exit_scope(std::move(scope));
  site_ = outer_site;
}

void ReferencesCounter::walk_branches_that_may_run(const ast::StmtIf& if_stmt) {
  std::vector<bool> may_run = branches_->branches_that_may_run(if_stmt);
  auto walk_body = [&](const ast::NodeList<ast::Stmt>& body, bool runs) {
    for (const ast::Stmt& stmt : body) {
      if (runs) {
        visit_stmt(stmt);
      } else {
        bind_imports(stmt);
      }
    }
  };
  visit_expr(*if_stmt.test);
  walk_body(if_stmt.body, may_run[0]);
  for (size_t index = 0; index < if_stmt.elif_else_clauses.size(); ++index) {
    const ast::ElifElseClause& clause = if_stmt.elif_else_clauses[index];
    if (clause.test) visit_expr(*clause.test);
    walk_body(clause.body, may_run[index + 1]);
  }
}

void ReferencesCounter::visit_expr(const ast::Expr& expr) {
  const bool was_counting = counting_;
  const ReferenceSite outer_site = site_;
  site_ = ReferenceSite{site_.stmt, &expr, rule_of_expr(expr)};
  // The provider's names of a link of a long chain, when it was asked for them.
  std::optional<ast::SharedNames> shared;
  {
    // The names are found only when something counts them, and read where they are
    // kept when they were found ahead or are a long chain's.
    std::optional<ast::NameListSlice> names_ahead;
    std::optional<NameListPool::Borrowed> names;
    auto increase_names = [&](uint64_t times) {
      if (!names_ahead && !names) {
        names_ahead = expr_names_ahead(expr);
        if (!names_ahead) {
          names.emplace(name_lists_.borrow());
          shared = provider_.append_or_share_expr_fully_qualified_names(expr, **names);
          if (shared) names_ahead = shared->names;
        }
      }
      if (names_ahead && (!deferred_increases_.empty() || names_ahead->size() > ast::kMaxDoubledNames)) {
        for (uint64_t time = 0; time < times; ++time) increase_shared(expr, *names_ahead, shared ? shared->chain : 0);
      } else if (names_ahead) {
        increase_all(*names_ahead, times);
      } else {
        increase_all(**names, times);
      }
    };
    // Once for each reason to count that holds: the module counts whole, the walk counts.
    const uint64_t times = uint64_t{counts_everything_} + uint64_t{was_counting};
    if (times != 0) increase_names(times);
    if (const auto* literal = expr.as<ast::ExprStringLiteral>()) {
      if (was_counting || counts_everything_) count_string_naming_a_definition(*literal);
    }
    if (runs_built_source_ && (was_counting || counts_everything_) && &expr != bare_string_) {
      count_names_in_source_text(expr);
    }
    if (expr.is<ast::ExprCall>() && is_at_module_level() && is_module_referenced()) {
      site_.rule = KeptRule::kModuleLevelCall;
      increase_names(1);
      counting_ = true;
    }
    if (counting_ || counts_everything_) {
      if (!stripped_part_reads.all_found()) stripped_part_reads.note(expr, source_path_);
      count_literal_attribute_read(expr);
      count_namespace_read(expr);
      switch (expr.kind()) {
        case ast::ExprKind::Call:
          count_module_looked_up_by_name(expr);
          count_literal_dynamic_import(expr);
          count_attributes_read_by_a_getter(expr);
          if (const ast::Expr* source = literal_source_run(expr)) count_names_in_source_text(*source);
          break;
        case ast::ExprKind::Subscript:
          count_module_looked_up_by_name(expr);
          break;
        case ast::ExprKind::Attribute:
          count_attribute_of_a_literal_dynamic_import(expr);
          count_import_used_as_a_value(expr);
          break;
        case ast::ExprKind::Name:
          count_import_used_as_a_value(expr);
          break;
        default:
          break;
      }
    }
  }

  const ast::Expr* parent = parent_expr_;
  parent_expr_ = &expr;
  ChildrenWalker walker(*this);
  ast::walk_expr_children(expr, walker);
  parent_expr_ = parent;
  if (!was_counting) counting_ = false;
  if (!deferred_increases_.empty()) settle_deferred_increases(expr);
  if (shared && shared->starts_chain) provider_.release_chain(expr);
  site_ = outer_site;
}

void ReferencesCounter::increase_shared(const ast::Expr& expr, const ast::NameListSlice& names, uint64_t chain) {
  if (names.empty()) return;
  for (auto deferred = deferred_increases_.rbegin(); deferred != deferred_increases_.rend(); ++deferred) {
    if (&deferred->names.list() == &names.list() && deferred->names.first() == names.first() &&
        deferred->chain == chain && names.size() <= deferred->names.size()) {
      ++deferred->owed_by_size[names.size()];
      return;
    }
  }
  increase_all(names);
  // Only a list longer than doubling makes can begin the names of other links.
  if (names.size() > ast::kMaxDoubledNames) {
    deferred_increases_.push_back(DeferredIncreases{names, chain, &expr, std::vector<uint64_t>(names.size() + 1)});
  }
}

void ReferencesCounter::settle_deferred_increases(const ast::Expr& owner) {
  if (deferred_increases_.empty() || deferred_increases_.back().owner != &owner) return;
  const DeferredIncreases& deferred = deferred_increases_.back();
  const ast::NameListSlice& names = deferred.names;
  uint64_t owed = 0;
  for (size_t index = names.size(); index-- > 0;) {
    owed += deferred.owed_by_size[index + 1];
    if (owed == 0) continue;
    const std::string_view name = names[index];
    counts_.increase_nonzero_by(name, names.has_hashes() ? names.hash(index) : seeded_hash_bytes(name), owed);
    // As increase follows the aliases: each name of the chain once per call.
    if (import_aliases_.empty()) continue;
    std::vector<std::string_view> followed{name};
    for (auto alias = import_aliases_.find(name); alias != import_aliases_.end(); alias = import_aliases_.find(alias->second)) {
      std::string_view target = alias->second;
      if (std::find(followed.begin(), followed.end(), target) != followed.end()) break;
      counts_.increase_nonzero_by(target, seeded_hash_bytes(target), owed);
      followed.push_back(target);
    }
  }
  deferred_increases_.pop_back();
}

// `names` are the statement's fully qualified names. The statements that the rules ask
// about are never star imports, so whether they are referenced is whether one of these
// names has a non-zero count.
void ReferencesCounter::apply_rule(const ast::Stmt& stmt, const ast::NameList& names) {
  if (is_at_module_level() &&
      (stmt.is<ast::StmtImport>() || stmt.is<ast::StmtImportFrom>() || stmt.is<ast::StmtAssign>())) {
    registering_classes_.learn_aliases(stmt, names, provider_);
  }
  if (is_at_module_level() && apply_module_interface_rule(stmt, names)) return;
  switch (stmt.kind()) {
    case ast::StmtKind::FunctionDef:
      apply_function_def_rule(*stmt.as<ast::StmtFunctionDef>(), names);
      return;
    case ast::StmtKind::ClassDef:
      apply_class_def_rule(*stmt.as<ast::StmtClassDef>(), names);
      return;
    case ast::StmtKind::Assign:
    case ast::StmtKind::AugAssign:
    case ast::StmtKind::AnnAssign:
      if (is_at_module_level() && !is_judged_by_names(stmt)) {
        apply_module_level_kept_statement_rule();
      } else if (is_at_module_level()) {
        apply_module_level_assign_rule(stmt, names);
      } else if (has_nonzero_count(names)) {
        RuleInUse rule(*this, KeptRule::kSameStatement);
        count_stmt(names);
      }
      return;
    case ast::StmtKind::If:
      if (is_at_module_level()) apply_module_level_if_rule(*stmt.as<ast::StmtIf>(), names);
      return;
    case ast::StmtKind::Import:
      pass_on_reexported_imports(stmt, names);
      if (is_at_module_level()) {
        make_import_bindings_known(stmt);
        count_imports_with_effects(stmt);
      }
      return;
    case ast::StmtKind::ImportFrom:
      pass_on_reexported_imports(stmt, names);
      if (is_at_module_level()) {
        make_import_bindings_known(stmt);
        count_imports_with_effects(stmt);
        if (is_star_import(stmt)) propagate_star_import(*stmt.as<ast::StmtImportFrom>());
      }
      return;
    case ast::StmtKind::For:
    case ast::StmtKind::While:
    case ast::StmtKind::With:
    case ast::StmtKind::Try:
    case ast::StmtKind::Match:
    case ast::StmtKind::Expr:
    case ast::StmtKind::Delete:
    case ast::StmtKind::Assert:
    case ast::StmtKind::Raise:
    case ast::StmtKind::TypeAlias:
      if (is_at_module_level()) apply_module_level_kept_statement_rule();
      return;
    case ast::StmtKind::Return:
    case ast::StmtKind::Global:
    case ast::StmtKind::Nonlocal:
    case ast::StmtKind::Pass:
    case ast::StmtKind::Break:
    case ast::StmtKind::Continue:
      return;
  }
}

// A future import always stays. The exports of a module that a module in use
// star-imports (which counts the module's __all__, see propagate_star_import) stay with
// every name they list, so that the star import binds what it bound before. True when
// the statement needs no other rule.
bool ReferencesCounter::reexported_names_with_count_are_fewer(std::string_view own_prefix,
                                                              std::string_view star_prefix) const {
  // Listing the keys S.T costs the size of the log they are read from.
  size_t imported = counts_.logged_key_count(star_prefix);
  return counts_.count_nonzero_keys_with_prefix(own_prefix, imported + 1) <= imported;
}

bool ReferencesCounter::apply_module_interface_rule(const ast::Stmt& stmt, const ast::NameList& names) {
  if (is_future_import(stmt)) {
    RuleInUse rule(*this, KeptRule::kFutureImport);
    increase_all(names);
    return false;
  }
  if (!assigns_module_exports(stmt)) return false;
  const bool is_read = has_nonzero_count(names);
  if (!is_read && counts_.count_of(exports_bound_by_star_import(module_spec_)) == 0) return false;
  const bool keeps_every_name = is_read || !is_rewritable_exports(stmt);
  if (keeps_every_name) {
    RuleInUse rule(*this, KeptRule::kSameStatement);
    count_stmt(names);
  }
  site_.rule = KeptRule::kListedInAll;
  // Bound only by star imports, a list the remover rewrites lists the names that stay:
  // each is made known, for star imports of this module to pass references on to. A name
  // the module's code does not bind (a submodule that the star import imports, one that
  // __getattr__ gives) counts, as what the star import does with it is not seen.
  std::string exported_name;
  for (const std::string& listed : names_listed_in_exports(stmt)) {
    // A lone surrogate in a string's value would make a key that is not text.
    if (!is_valid_utf8(listed)) continue;
    exported_name.assign(module_spec_).append(1, '.').append(listed);
    if (keeps_every_name || !is_bound_by_module_code(listed) || is_read_through_a_star_importer(listed)) {
      increase(exported_name);
    } else {
      make_known(exported_name);
    }
  }
  return true;
}

// What the star imports of this module seen so far pass on from their modules' names,
// taken here rather than on their modules' next visit.
bool ReferencesCounter::is_read_through_a_star_importer(std::string_view name) const {
  std::string importer_name;
  for (const auto& [pair, position] : star_imports_seen_) {
    const size_t separator = pair.find('\0');
    if (separator == std::string::npos || std::string_view(pair).substr(separator + 1) != module_spec_) continue;
    importer_name.assign(pair, 0, separator).append(1, '.').append(name);
    if (counts_.count_of(importer_name) != 0) return true;
  }
  return false;
}

bool ReferencesCounter::is_bound_by_module_code(std::string_view name) const {
  if (module_statements_ == nullptr) return false;
  if (!module_level_names_) module_level_names_ = find_module_level_names(*module_statements_);
  return !module_level_names_->binds_any_name && module_level_names_->names.contains(name);
}

void ReferencesCounter::apply_function_def_rule(const ast::StmtFunctionDef& function,
                                                const ast::NameList& names) {
  const bool is_decorated_unsafely = has_unsafe_decorator(function.decorators);
  if (is_decorated_unsafely || has_nonzero_count(names)) {
    {
      RuleInUse rule(*this, is_decorated_unsafely ? KeptRule::kUnsafeDecorator : KeptRule::kSameStatement);
      count_stmt(names);
    }
    for (const ast::Decorator& decorator : function.decorators) visit_expr_out_of_place(*decorator.expression);
  }
  // A module's own attribute hooks run whenever anything of the module is used.
  if (is_at_module_level() && (function.name == "__dir__" || function.name == "__getattr__") &&
      is_module_referenced()) {
    RuleInUse rule(*this, KeptRule::kModuleHook);
    count_stmt(names);
  }
}

void ReferencesCounter::apply_class_def_rule(const ast::StmtClassDef& class_def,
                                             const ast::NameList& names) {
  // Creating a class through package code (its base's __init_subclass__, its
  // metaclass) may register it where the program finds it by name: in a module in use
  // it stays.
  const bool is_created_by_package_code = registering_classes_.is_created_by_package_code(class_def, provider_);
  const bool is_registered =
      is_created_by_package_code && is_at_module_level() && (counts_everything_ || is_module_referenced());
  registering_classes_.learn(class_def, names, is_created_by_package_code, provider_);
  const bool is_decorated_unsafely = has_unsafe_decorator(class_def.decorators);
  const bool is_referenced = !is_decorated_unsafely && has_nonzero_count(names);
  if (is_decorated_unsafely || is_referenced || is_registered) {
    RuleInUse rule(*this, is_decorated_unsafely ? KeptRule::kUnsafeDecorator
                          : is_referenced       ? KeptRule::kSameStatement
                                                : KeptRule::kRegisteringBase);
    count_stmt(names);
  }
  for (const ast::Decorator& decorator : class_def.decorators) visit_expr_out_of_place(*decorator.expression);
  if (class_def.arguments) {
    for (const ast::Expr& base : class_def.arguments->args) visit_expr_out_of_place(base);
    for (const ast::Keyword& keyword : class_def.arguments->keywords) visit_expr_out_of_place(*keyword.value);
  }
}

// The remover judges an assignment by its names resolved without the module's imports:
// a name that an import bound before (from .conf import settings; settings = ...) is
// this module's own name there. Both sides must agree, so the own names of the targets
// decide here too, and count with the statement.
void ReferencesCounter::apply_module_level_assign_rule(const ast::Stmt& stmt, const ast::NameList& names) {
  NameListPool::Borrowed own_names = name_lists_.borrow();
  append_own_names_of_targets(stmt, *own_names);
  std::optional<KeptRule> counted_by;
  if (has_nonzero_count(names) || has_nonzero_count(*own_names)) {
    counted_by = KeptRule::kSameStatement;
  } else if (is_module_level_store_in_use(stmt)) {
    counted_by = KeptRule::kStoreIntoObject;
  } else if (assigns_what_a_package_call_returns(stmt)) {
    counted_by = KeptRule::kPackageCallResult;
  }
  if (counted_by) {
    RuleInUse rule(*this, *counted_by);
    count_stmt(names);
    increase_all(*own_names);
  }
}

// An assignment into an object (Config.debug = True, REGISTRY[key] = handler,
// os.environ[key] = value) changes what other code may read through that object, so
// in a module in use it counts, with everything it reads.
bool ReferencesCounter::is_module_level_store_in_use(const ast::Stmt& stmt) const {
  return stores_into_an_object(stmt) && is_module_referenced();
}

void ReferencesCounter::apply_module_level_if_rule(const ast::StmtIf& if_stmt,
                                                   const ast::NameList& names) {
  if (is_main_guard(if_stmt)) {
    count_stmt(names);
    return;
  }
  apply_module_level_kept_statement_rule();
}

// The remover keeps module-level statements other than definitions, assignments and
// imports as they are, with everything nested in them: in a module in use, all that
// they read must stay too, so the whole statement counts.
void ReferencesCounter::apply_module_level_kept_statement_rule() {
  if (is_module_referenced()) counting_ = true;
}

void ReferencesCounter::append_own_names_of_targets(const ast::Stmt& stmt, ast::NameList& out) const {
  auto append = [&](const ast::Expr& target, auto& self) -> void {
    if (const auto* name = target.as<ast::ExprName>()) {
      out.push_back(module_spec_, ".", name->id);
    } else if (const auto* starred = target.as<ast::ExprStarred>()) {
      self(*starred->value, self);
    } else if (const auto* tuple = target.as<ast::ExprTuple>()) {
      for (const ast::Expr& element : tuple->elts) self(element, self);
    } else if (const auto* list = target.as<ast::ExprList>()) {
      for (const ast::Expr& element : list->elts) self(element, self);
    }
  };
  if (const auto* assign = stmt.as<ast::StmtAssign>()) {
    for (const ast::Expr& target : assign->targets) append(target, append);
  } else if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) {
    append(*aug_assign->target, append);
  } else if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) {
    append(*ann_assign->target, append);
  }
}

// A value computed by calling the package's own code (_ = setup(), registry =
// Registry()) may do what the program observes: in a module in use the assignment
// stays, so that the call runs as before.
bool ReferencesCounter::assigns_what_a_package_call_returns(const ast::Stmt& stmt) const {
  const ast::Expr* value = get_assigned_value(stmt);
  if (value == nullptr || !is_module_referenced()) return false;
  if (calls_into_package(*value, provider_, package_)) return true;
  // A dynamic import loads a module, whose code runs, whether the name it binds is read
  // or not; by a computed name, the run may not even know which module.
  return dynamic_import_argument(*value) != nullptr;
}

// An import that runs in a module in use stays when the module it imports does more
// on import than bind names (see ImportEffectsGraph), even if nothing reads what it
// binds. Hooks that a module imports for itself (__getattr__, __dir__) stay as well.
void ReferencesCounter::count_imports_with_effects(const ast::Stmt& stmt) {
  if (!counts_everything_ && !is_module_referenced()) return;
  RuleInUse rule(*this, KeptRule::kImportWithEffects);
  if (const auto* import = stmt.as<ast::StmtImport>()) {
    for (const ast::Alias& alias : import->names) count_when_module_has_effects(alias.name, alias.name);
    return;
  }
  const auto& import_from = *stmt.as<ast::StmtImportFrom>();
  auto modules = ast::get_import_from_absolute_module_spec(import_from, provider_.get_parent_package(), false);
  if (!modules) return;
  std::string name;
  for (const std::string& module : modules.value()) {
    if (is_star_import(stmt)) {
      count_when_module_has_effects(module, module);
      continue;
    }
    ImportForEffects import{module, import_for_effects_key(module_spec_, module), {}, {}};
    for (const ast::Alias& alias : import_from.names) {
      name.assign(module).append(1, '.').append(alias.name);
      const std::string& bound = alias.asname ? *alias.asname : alias.name;
      if (bound == "__getattr__" || bound == "__dir__") {
        site_.rule = KeptRule::kModuleHook;
        increase(name);
        site_.rule = KeptRule::kImportWithEffects;
      }
      import.names.push_back(alias.name);
      import.qualified_names.push_back(name);
      // The name may be a submodule of its own.
      count_when_module_has_effects(name, name);
    }
    count_import_when_module_has_effects(std::move(import));
  }
}

// The import stays for the module's effects without its names when the module surely
// binds each of them: `from m import name` then cannot fail where the rewritten import
// does not. Otherwise its first name keeps the import as it is.
void ReferencesCounter::count_import_for_effects(const ImportForEffects& import) {
  if (!import_effects_.binds_surely(import.module, import.names)) {
    increase(import.qualified_names.front());
    return;
  }
  increase(import.key);
  increase(import.module);
  // A module that a string names may be loaded by a computed name and its names read off
  // what that returns, out of sight: they stay, once a string is found to name it.
  const std::string importer = import.key.substr(0, import.key.find('>'));
  if (modules_named_in_strings_.contains(importer)) {
    for (const std::string& name : import.qualified_names) increase(name);
    return;
  }
  TextSet& kept = names_kept_when_named_in_a_string_[importer];
  for (const std::string& name : import.qualified_names) kept.emplace(name);
}

// Only strings of a module that imports by a computed name may name what it imports: the
// others are noted once it is found to.
void ReferencesCounter::note_string_that_may_name_a_module(std::string_view text) {
  if (!names_dynamic_import_) return;
  if (modules_importing_by_computed_names_.contains(module_spec_)) {
    note_module_named_in_string(text);
    return;
  }
  auto strings = strings_of_modules_.find(module_spec_);
  if (strings == strings_of_modules_.end()) strings = strings_of_modules_.emplace(module_spec_, TextSet()).first;
  strings->second.emplace(text);
}

void ReferencesCounter::note_import_by_a_computed_name() {
  if (!modules_importing_by_computed_names_.emplace(module_spec_).second) return;
  auto strings = strings_of_modules_.find(module_spec_);
  if (strings == strings_of_modules_.end()) return;
  TextSet texts = std::move(strings->second);
  strings_of_modules_.erase(strings);
  // Each text counts its names once, whatever the order.
  std::vector<std::string_view> sorted(texts.begin(), texts.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view text : sorted) note_module_named_in_string(text);
}

void ReferencesCounter::note_module_named_in_string(std::string_view text) {
  if (text.empty() || modules_named_in_strings_.contains(text)) return;
  modules_named_in_strings_.emplace(text);
  auto kept = names_kept_when_named_in_a_string_.find(text);
  if (kept == names_kept_when_named_in_a_string_.end()) return;
  const TextSet names = std::move(kept->second);
  names_kept_when_named_in_a_string_.erase(kept);
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view name : sorted) increase(name);
}

void ReferencesCounter::count_import_when_module_has_effects(ImportForEffects import) {
  if (import_effects_.has_effects(import.module)) {
    count_import_for_effects(import);
    return;
  }
  auto waiting = imports_waiting_for_effects_.find(import.module);
  if (waiting == imports_waiting_for_effects_.end()) {
    waiting = imports_waiting_for_effects_.emplace(import.module, std::vector<ImportForEffects>()).first;
  }
  waiting->second.push_back(std::move(import));
}

// Counts the name now when the module is known to have effects, and otherwise once it
// is found to have them: the visit of a module (later in the pass, say) that finds it
// counts the name, where a pass would otherwise be needed to visit this module again.
void ReferencesCounter::count_when_module_has_effects(std::string_view module, std::string_view name) {
  if (import_effects_.has_effects(module)) {
    increase(name);
    return;
  }
  auto waiting = names_waiting_for_effects_.find(module);
  if (waiting == names_waiting_for_effects_.end()) {
    waiting = names_waiting_for_effects_.emplace(std::string(module), std::vector<std::string>()).first;
  }
  waiting->second.emplace_back(name);
}

void ReferencesCounter::count_imports_of_modules_with_new_effects(const std::vector<std::string>& modules) {
  for (const std::string& module : modules) {
    auto imports = imports_waiting_for_effects_.find(module);
    if (imports != imports_waiting_for_effects_.end()) {
      std::vector<ImportForEffects> waiting_imports = std::move(imports->second);
      imports_waiting_for_effects_.erase(imports);
      const ReferenceSite site = std::exchange(site_, ReferenceSite{nullptr, nullptr, KeptRule::kImportWithEffects});
      for (const ImportForEffects& import : waiting_imports) count_import_for_effects(import);
      site_ = site;
    }
    auto waiting = names_waiting_for_effects_.find(module);
    if (waiting == names_waiting_for_effects_.end()) continue;
    std::vector<std::string> names = std::move(waiting->second);
    names_waiting_for_effects_.erase(waiting);
    // Each name counts once, however many visits counted it.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The imports were met in earlier walks: no place of this walk is theirs.
    const ReferenceSite site = std::exchange(site_, ReferenceSite{nullptr, nullptr, KeptRule::kImportWithEffects});
    for (const std::string& name : names) increase(name);
    site_ = site;
  }
}

// A module-level import binds a name of this module too (pkg.mod.name), which other
// modules may reach through a star import of this module: made known, the star import
// finds it and passes references to it on (and from it on to the import's target).
void ReferencesCounter::make_import_bindings_known(const ast::Stmt& stmt) {
  std::string name;
  if (const auto* import = stmt.as<ast::StmtImport>()) {
    for (const ast::Alias& alias : import->names) {
      std::string_view bound = alias.asname ? std::string_view(*alias.asname)
                                            : std::string_view(alias.name).substr(0, alias.name.find('.'));
      make_known(name.assign(module_spec_).append(1, '.').append(bound));
    }
    return;
  }
  for (const ast::Alias& alias : stmt.as<ast::StmtImportFrom>()->names) {
    if (alias.name == "*") continue;
    make_known(name.assign(module_spec_).append(1, '.').append(alias.asname ? *alias.asname : alias.name));
  }
}

// Code in use may look a definition of its own module up by its name in a string:
// getattr(sys.modules[__name__], "name"), globals()["name"], a list of names that code
// generation or a loader reads (as __all__ is read), a string annotation that
// typing.get_type_hints evaluates. A string whose whole text is an identifier counts as
// that name of the module (when the module defines nothing by that name, the count
// keeps nothing).
void ReferencesCounter::count_string_naming_a_definition(const ast::ExprStringLiteral& literal) {
  // Most strings are one part, tested where they are: a docstring is not copied to be
  // turned down.
  if (!literal.value.is_concatenated() && !is_identifier_text(literal.value.parts().front().value)) {
    // "pkg.plugins.formatting.strike" (or "pkg.plugins.formatting:strike"): the
    // definition of that full name, in this module's package or any other (a program
    // names the plugins of the packages it uses).
    const std::string& text = literal.value.parts().front().value;
    const size_t dot = text.find('.');
    if (dot == std::string::npos || !is_identifier_text(std::string_view(text).substr(0, dot))) return;
    std::string name = get_definition_named_in_package(text, std::string_view(text).substr(0, dot));
    RuleInUse rule(*this, KeptRule::kDottedString);
    note_string_that_may_name_a_module(text);
    if (!name.empty()) increase(name);
    return;
  }
  std::string text = ast::string_literal_text(literal);
  RuleInUse rule(*this, KeptRule::kStringName);
  if (!is_identifier_text(text)) return;
  note_string_that_may_name_a_module(text);
  increase(string_name_buffer_.assign(module_spec_).append(1, '.').append(text));
}

// Code that reads a whole namespace (vars(module), module.__dict__, globals()) or a
// name in it that is computed (getattr(module, name)) may read any top-level name of it:
// every name known in that namespace counts. Names known only later (a module visited
// after this one) count in the next pass.
void ReferencesCounter::count_namespace_read(const ast::Expr& expr) {
  // globals()["name"] and the like: the globals() below, visited next, reads one name.
  if (const ast::Expr* globals = find_globals_read_by_one_name(expr)) {
    namespace_read_by_name_ = globals;
    return;
  }
  if (!expr.is<ast::ExprCall>() && !expr.is<ast::ExprAttribute>()) return;
  if (&expr == namespace_read_by_name_) return;
  if (const ast::Expr* listed = find_object_listed_by_dir(expr)) {
    count_exports_of(*listed);
    return;
  }
  std::optional<NamespaceRead> read = find_namespace_read(expr);
  if (!read || (read->in_own_scope && !is_at_module_level())) return;
  NameListPool::Borrowed namespaces = name_lists_.borrow();
  if (read->object == nullptr) {
    namespaces->push_back(module_spec_);
  } else {
    provider_.append_expr_fully_qualified_names(*read->object, *namespaces);
  }
  RuleInUse rule(*this, KeptRule::kNamespaceRead);
  count_every_top_level_name(*namespaces, read->through_getattr);
}

// The `__all__` of each module the expression may stand for, when it is a known name.
void ReferencesCounter::count_exports_of(const ast::Expr& expr) {
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_expr_fully_qualified_names(expr, *names);
  std::vector<std::string_view> exports;
  std::string name;
  for (std::string_view space : *names) {
    if (std::optional<std::string_view> key = counts_.find_key(name.assign(space).append(1, '.').append(kExportsName))) {
      exports.push_back(*key);
    }
  }
  // The keys are views of the map's own keys, which inserting does not move.
  for (std::string_view key : exports) increase(key);
}

void ReferencesCounter::count_every_top_level_name(const ast::NameList& namespaces, bool through_getattr) {
  std::vector<std::string_view> names_in_namespaces;
  std::string prefix;
  for (std::string_view space : namespaces) {
    if (space.starts_with(kBuiltinPrefix)) continue;
    prefix.assign(space).append(1, '.');
    counts_.for_each_top_level_key_to_count(prefix, [&](std::string_view key) { names_in_namespaces.push_back(key); });
    // Read by computed names through getattr (or handed to code that may), a module's
    // __getattr__ in use may give any name, loading a submodule by it (the lazy form of
    // `from . import name`): what lies below the module counts too. Not for the leading
    // part of a longer candidate (pkg of pkg.sub), which is not what is read.
    const bool is_leading_part = std::any_of(namespaces.begin(), namespaces.end(), [&](std::string_view other) {
      return other.size() > prefix.size() && other.starts_with(prefix);
    });
    if (through_getattr && !is_leading_part && counts_.count_of(std::string(prefix).append("__getattr__")) != 0) {
      counts_.for_each_key_added_since(IndexedCountMap::LogPosition{}, prefix,
                                       [&](std::string_view key) { names_in_namespaces.push_back(key); });
    }
  }
  // The keys collected are views of the map's own keys, which inserting does not move.
  for (std::string_view key : names_in_namespaces) increase(key);
}

// A name that an import bound, used as a value (bound to another name, stored, passed,
// returned): what is read through the value is not seen, so all of it counts. Mostly
// the value is a module; below a class or a function the names are its methods and
// locals, which count with it anyway. A module-level __getattr__ returning the
// submodule it loads is the lazy form of `from . import name`: the program reaches that
// module's names by attribute chains, which count as they are.
void ReferencesCounter::count_import_used_as_a_value(const ast::Expr& expr) {
  if (!expr.is<ast::ExprName>() && !expr.is<ast::ExprAttribute>()) return;
  if (!may_be_used_as_a_value(expr, parent_expr_)) return;
  constexpr std::string_view kModuleGetattr = "__getattr__";
  const std::string& scope = provider_.scope_name;
  if (scope.starts_with(kModuleGetattr) &&
      (scope.size() == kModuleGetattr.size() || scope[kModuleGetattr.size()] == '.')) {
    return;
  }
  std::optional<std::string_view> dotted_name = get_loaded_dotted_name(expr, dotted_name_buffer_);
  if (!dotted_name || !provider_.is_bound_by_import(*dotted_name)) return;
  if (is_given_to_a_builtin(parent_expr_) || is_given_to_an_attribute_getter(expr)) return;
  // What the whole name stands for (an attribute chain's full names hold its parts too).
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_resolved_fully_qualified_names(*dotted_name, *names);
  RuleInUse rule(*this, KeptRule::kModuleUsedAsValue);
  count_every_top_level_name(*names, true);
}

// Source text that the module builds and runs may read any name written in the
// module's strings ("_compat.ctx." + name + " = x"): each dotted name in a string or an
// f-string's text counts, with its leading parts, resolved against the module's names.
void ReferencesCounter::count_names_in_source_text(const ast::Expr& expr) {
  if (!expr.is<ast::ExprStringLiteral>() && !expr.is<ast::ExprFString>()) return;
  NameListPool::Borrowed names = name_lists_.borrow();
  for_each_literal_text(expr, [&](std::string_view text) {
    for_each_dotted_name_in(text, [&](std::string_view name) {
      if (is_valid_utf8(name)) provider_.append_resolved_fully_qualified_names(name, *names);
    });
  });
  // Only names that are known count: prose in a string makes no keys. A name known only
  // later (in a module visited after this one) is looked up again then, as the lookup is
  // recorded.
  std::vector<std::string_view> known;
  for (std::string_view name : *names) {
    if (std::optional<std::string_view> key = counts_.find_key(name)) known.push_back(*key);
  }
  // The keys are views of the map's own keys, which inserting does not move.
  RuleInUse rule(*this, KeptRule::kSourceText);
  for (std::string_view key : known) increase(key);
}

// operator.attrgetter("name") reads that attribute of an object known only when the
// getter is called: every name of that name below the package (a definition of any of
// its modules, a method of any of its classes) counts. The keys are listed once; later
// visits look only at the keys added since.
void ReferencesCounter::count_attributes_read_by_a_getter(const ast::Expr& expr) {
  std::vector<std::string> attributes = find_attributes_read_by_a_getter(expr, provider_);
  if (attributes.empty()) return;
  const std::string prefix = package_ + ".";
  std::vector<std::string_view> names;
  std::string seen_key;
  for (const std::string& attribute : attributes) {
    IndexedCountMap::LogPosition& seen =
        attributes_read_by_getters_seen_[seen_key.assign(package_).append(1, '\0').append(attribute)];
    counts_.for_each_key_added_since(seen, prefix, [&](std::string_view key) {
      if (key.size() > attribute.size() && key.ends_with(attribute) && key[key.size() - attribute.size() - 1] == '.') {
        names.push_back(key);
      }
    });
    seen = counts_.log_position(prefix);
  }
  // The keys collected are views of the map's own keys, which inserting does not move.
  RuleInUse rule(*this, KeptRule::kAttributeGetter);
  for (std::string_view name : names) increase(name);
}

// attrgetter("name")(x) reads x.name only, which the getter's own rule counts.
bool ReferencesCounter::is_given_to_an_attribute_getter(const ast::Expr& expr) const {
  const auto* call = parent_expr_ != nullptr ? parent_expr_->as<ast::ExprCall>() : nullptr;
  return call != nullptr && call->func.get() != &expr && !find_attributes_read_by_a_getter(*call->func, provider_).empty();
}

// sys.modules[__name__] is the module itself, sys.modules["pkg.mod"] that module:
// what is read through it is not seen, so its namespace is read whole, as globals() is.
void ReferencesCounter::count_module_looked_up_by_name(const ast::Expr& expr) {
  std::optional<ModuleLookup> lookup = find_module_lookup(expr);
  if (!lookup) return;
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_expr_fully_qualified_names(*lookup->modules, *names);
  if (std::none_of(names->begin(), names->end(), [](std::string_view name) { return name == "sys.modules"; })) return;
  names->clear();
  names->push_back(lookup->module_spec ? std::string_view(*lookup->module_spec) : std::string_view(module_spec_));
  RuleInUse rule(*this, KeptRule::kModuleLookup);
  count_every_top_level_name(*names);
}

// A module imported by its name in a string (importlib.import_module("pkg.plugins.x"))
// is in use: its module-level code runs.
void ReferencesCounter::count_literal_dynamic_import(const ast::Expr& call) {
  const ast::Expr* argument = dynamic_import_argument(call);
  if (argument == nullptr) return;
  const auto* literal = argument->as<ast::ExprStringLiteral>();
  RuleInUse rule(*this, KeptRule::kDynamicImport);
  if (literal == nullptr) {
    note_import_by_a_computed_name();
    return;
  }
  std::string module_spec = ast::string_literal_text(*literal);
  if (!module_spec.empty() && !module_spec.starts_with('.') && is_valid_utf8(module_spec)) increase(module_spec);
}

// importlib.import_module("pkg.m").value reads pkg.m.value, and __import__("pkg.m").m.value
// (which returns pkg, unless given a fromlist) the same: the attributes read straight off
// the call are the module's names. Only short chains are looked down, so that each
// link of a long one costs no more than a few steps.
void ReferencesCounter::count_attribute_of_a_literal_dynamic_import(const ast::Expr& expr) {
  constexpr size_t kMostLinks = 8;
  std::array<std::string_view, kMostLinks> attributes;
  size_t links = 0;
  const ast::Expr* base = &expr;
  while (const auto* attribute = base->as<ast::ExprAttribute>()) {
    if (links == kMostLinks) return;
    attributes[links++] = attribute->attr;
    base = attribute->value.get();
  }
  const auto* call = base->as<ast::ExprCall>();
  if (call == nullptr) return;
  const ast::Expr* argument = dynamic_import_argument(*call);
  const auto* literal = argument != nullptr ? argument->as<ast::ExprStringLiteral>() : nullptr;
  if (literal == nullptr) return;
  std::string name = ast::string_literal_text(*literal);
  if (name.empty() || name.starts_with('.') || !is_valid_utf8(name)) return;
  const auto* callee = call->func->as<ast::ExprName>();
  const bool has_fromlist = call->arguments.args.size() > 3 ||
                            std::any_of(call->arguments.keywords.begin(), call->arguments.keywords.end(),
                                        [](const ast::Keyword& keyword) { return keyword.arg == "fromlist"; });
  if (callee != nullptr && callee->id == "__import__" && !has_fromlist) name.resize(std::min(name.find('.'), name.size()));
  while (links > 0) name.append(1, '.').append(attributes[--links]);
  RuleInUse rule(*this, KeptRule::kDynamicImportAttribute);
  increase(name);
}

const ast::Expr* ReferencesCounter::dynamic_import_argument(const ast::Expr& expr) const {
  std::optional<std::string_view> importlib_alias;
  if (provider_.imports.importlib_alias) importlib_alias = *provider_.imports.importlib_alias;
  return ast::is_dynamic_import(expr, importlib_alias);
}

// getattr(x, "name") and the like read x.name: counted as that attribute.
void ReferencesCounter::count_literal_attribute_read(const ast::Expr& expr) {
  if (!expr.is<ast::ExprCall>() && !expr.is<ast::ExprSubscript>()) return;
  std::optional<LiteralAttributeRead> read = find_literal_attribute_read(expr);
  if (!read) return;
  // vars(x)["name"] and x.__dict__["name"] read one name: the namespace below them,
  // visited next, is not read whole.
  if (const auto* subscript = expr.as<ast::ExprSubscript>()) namespace_read_by_name_ = subscript->value.get();
  NameListPool::Borrowed names = name_lists_.borrow();
  provider_.append_expr_fully_qualified_names(*read->object, *names);
  std::string name;
  RuleInUse rule(*this, KeptRule::kGetattrLiteral);
  for (std::string_view base : *names) increase(name.assign(base).append(1, '.').append(read->attribute));
  if (is_unresolved_object(*names)) count_attribute_of_every_module(read->attribute);
}

// A name that this module imports and that something references under this module's
// own name (pkg.api.run for `from .impl import run` in pkg.api) passes the reference
// on to the import's own names.
void ReferencesCounter::pass_on_reexported_imports(const ast::Stmt& stmt, const ast::NameList& names) {
  const auto* import = stmt.as<ast::StmtImport>();
  const auto* import_from = stmt.as<ast::StmtImportFrom>();
  const ast::NodeList<ast::Alias>& aliases = import ? import->names : import_from->names;
  std::string local_name;
  NameListPool::Borrowed resolved_names = name_lists_.borrow();
  for (const ast::Alias& alias : aliases) {
    const std::string& bound_name = alias.asname ? *alias.asname : alias.name;
    if (is_at_module_level()) {
      local_name = bound_name;
    } else {
      local_name.assign(provider_.scope_name).append(1, '.').append(bound_name);
    }
    resolved_names->clear();
    provider_.append_resolved_fully_qualified_names(local_name, *resolved_names);
    for (std::string_view resolved : *resolved_names) {
      if (import_from && resolved.starts_with(kBuiltinPrefix)) continue;
      if (counts_.count_of(resolved) == 0) continue;
      RuleInUse rule(*this, KeptRule::kReexport);
      for (std::string_view name : names) {
        if (is_import_name_of_alias(name, alias, import != nullptr)) increase(name);
      }
    }
    if (is_at_module_level()) pass_on_attributes_of_reexported_name(*resolved_names, alias, import != nullptr, names);
  }
}

// Other modules may read attributes through the name an import binds here
// (pkg.functoolz._sigs.create_registry, where pkg.functoolz binds _sigs to
// pkg._signatures): each referenced attribute of the bound name is passed on to the
// same attribute of the import's own names, when that is a known name.
void ReferencesCounter::pass_on_attributes_of_reexported_name(const ast::NameList& resolved_names,
                                                              const ast::Alias& alias, bool is_import,
                                                              const ast::NameList& names) {
  std::vector<std::string> to_increase;
  std::vector<std::string_view> receivers;
  std::string prefix;
  for (std::string_view resolved : resolved_names) {
    if (!is_import && resolved.starts_with(kBuiltinPrefix)) continue;
    prefix.assign(resolved).append(1, '.');
    receivers.clear();
    for (std::string_view name : names) {
      // The bound name itself (import pkg.a, or from . import a in pkg) would receive
      // its own attributes, which have their counts already. A name imported from below
      // the bound name (from .a import a in pkg) would pass pkg.a.x on to pkg.a.a.x, and
      // that on to pkg.a.a.a.x, pass after pass: its attributes are the imported
      // object's, kept with it.
      if (is_import_name_of_alias(name, alias, is_import) && name != resolved && !name.starts_with(prefix)) {
        receivers.push_back(name);
      }
    }
    // With no name to pass them on to, the attributes are not read at all: a package
    // importing its own submodules would otherwise list all their keys for nothing.
    if (receivers.empty()) continue;
    counts_.for_each_nonzero_key_with_prefix(prefix, [&](std::string_view key) {
      std::string_view attribute = key.substr(resolved.size());
      for (std::string_view name : receivers) to_increase.push_back(std::string(name).append(attribute));
    });
  }
  // Only names already known (a definition or an import binding of that module) are
  // passed on: through modules that import each other, a name made up here could be
  // passed on again, longer, in every pass.
  RuleInUse rule(*this, KeptRule::kReexportedAttribute);
  for (const std::string& name : to_increase) {
    if (counts_.find_key(name)) increase(name);
  }
}

// Every name defined in a star-imported module is also reachable as a name of this
// module: a reference to the latter is passed on to the former, and the latter is made
// known for later passes.
//
// For every key S.T of a top-level name T, this module's M.T is made known unless it is a key, and S.T is
// increased when M.T has a non-zero count. Keys are never taken away (only replaced all
// at once), so a key S.T seen by an earlier run of this import has its M.T already:
// only the keys added since need to be looked at for making known. The increases are
// found from whichever side is shorter: the keys S.T, or the keys M.T with a non-zero
// count (a package's __init__ star-importing its submodules has many names of its own
// but each submodule few; a submodule star-importing its package, the reverse). Both
// ways list the same S.T; the order of the increases changes nothing but the order in
// which alias targets may be inserted.
void ReferencesCounter::propagate_star_import(const ast::StmtImportFrom& import_from) {
  auto specs = ast::get_import_from_absolute_module_spec(import_from, provider_.get_parent_package(), true);
  if (!specs) return;
  RuleInUse rule(*this, KeptRule::kStarImport);
  const std::string own_prefix = module_spec_ + ".";
  // What a star import binds is decided by the imported module's __all__, which must
  // then stay while the importing module is in use. A module in use is read through its
  // names, whose references pass on below: the __all__ stays, listing those that stay.
  // A module that stays whole may read the names bound in any way: the __all__ counts,
  // with every name it lists. Reading this module's namespace whole (vars(), dir(), the
  // module as a value) reads what the star import binds too: this module's own __all__,
  // known, then counts, and is passed on below to the imported module's.
  // The module itself counts too: the star import then stays also where the run knows
  // nothing of the module's names (the standard library, an extension, a module not
  // collected), whose names the code below may read.
  make_known(own_prefix + std::string(kExportsName));
  if (counts_everything_ || is_module_referenced()) {
    for (const std::string& spec : specs.value()) {
      increase(counts_everything_ ? spec + "." + std::string(kExportsName) : exports_bound_by_star_import(spec));
      increase(spec);
    }
  }
  std::string prefix;
  std::string name;
  NameListPool::Borrowed names_to_make_known = name_lists_.borrow();
  std::vector<uint64_t> hashes_to_make_known;
  std::vector<std::string_view> names_to_increase;
  for (const std::string& spec : specs.value()) {
    prefix.assign(spec).append(1, '.');
    names_to_make_known->clear();
    hashes_to_make_known.clear();
    names_to_increase.clear();
    // Collected first, applied after: the map is only read while its keys are listed.
    IndexedCountMap::LogPosition& seen = star_imports_seen_[name.assign(module_spec_).append(1, '\0').append(spec)];
    counts_.for_each_key_added_since(seen, prefix, [&](std::string_view key) {
      // Only the top-level names of the imported module are bound here. Deeper keys
      // would also take in the keys of the importing module itself when it lies below
      // the imported one (pkg.tests.test_a doing from pkg import *), and every module
      // there that does the same would copy all the others' keys again, without end.
      std::string_view rest = key.substr(prefix.size());
      if (rest.find('.') != std::string_view::npos) return;
      name.assign(own_prefix).append(rest);
      const uint64_t hash = seeded_hash_bytes(name);
      if (!counts_.find_count(name, hash)) {
        names_to_make_known->push_back(name);
        hashes_to_make_known.push_back(hash);
      }
    });
    seen = counts_.log_position(prefix);
    // Both ways read the keys under the two prefixes, which is recorded once for each
    // (by the count that chooses the way): the lookups of single names need not be.
    if (reexported_names_with_count_are_fewer(own_prefix, prefix)) {
      counts_.for_each_nonzero_key_with_prefix(own_prefix, [&](std::string_view reexported_name) {
        name.assign(prefix).append(reexported_name.substr(own_prefix.size()));
        if (std::optional<std::string_view> key = counts_.stored_key(name)) names_to_increase.push_back(*key);
      });
    } else {
      counts_.for_each_key_added_since(IndexedCountMap::LogPosition{}, prefix, [&](std::string_view key) {
        name.assign(own_prefix).append(key.substr(prefix.size()));
        if (counts_.stored_count(name) != 0) names_to_increase.push_back(key);
      });
    }
    for (size_t index = 0; index < names_to_make_known->size(); ++index) {
      if (counts_.insert_known((*names_to_make_known)[index], hashes_to_make_known[index])) ++new_references_count;
    }
    // A module that stays whole may hand any name the star import binds on to code that
    // the run cannot see: every public top-level name of the imported module counts.
    if (counts_everything_) {
      counts_.for_each_top_level_key_to_count(prefix, [&](std::string_view key) {
        if (key.size() > prefix.size() && key[prefix.size()] != '_') names_to_increase.push_back(key);
      });
    }
    // The keys collected are views of the map's own keys, which inserting does not move.
    for (std::string_view key : names_to_increase) increase(key);
  }
}

}  // namespace vorn::treeshake
