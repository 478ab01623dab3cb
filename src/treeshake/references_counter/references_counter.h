#pragma once

// Counts, per fully qualified name, the references made from code that is in use,
// one module at a time and over repeated passes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/ast/parse_ahead.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"
#include "common/module_spec/module_location.h"
#include "treeshake/references_counter/import_effects.h"
#include "treeshake/references_counter/indexed_count_map.h"
#include "treeshake/references_counter/kept_reasons.h"
#include "treeshake/references_counter/name_list_pool.h"
#include "treeshake/references_counter/branches_that_run.h"
#include "treeshake/references_counter/module_level_names.h"
#include "treeshake/references_counter/stripped_part_reads.h"
#include "treeshake/references_counter/registering_classes.h"
#include "treeshake/references_counter/safe_decorator.h"
#include "treeshake/references_counter/visit_dependencies.h"
#include "treeshake/references_holder/references_holder.h"

namespace vorn::treeshake {

class ReferencesCounter final : public ReferencesHolder {
 public:
  ReferencesCounter(CountMap references_counts, TextMap import_aliases, TextSet safe_decorators);
  ReferencesCounter(ReferencesCounter&&) = default;
  ReferencesCounter& operator=(ReferencesCounter&&) = default;
  ~ReferencesCounter() = default;

  // Reads, parses and walks one module file, counting the references made from code in
  // use. A file that cannot be read is an error (nothing counted); a file that does not
  // parse stops the operation.
  IoStatus visit_module(const std::string& module_spec, const std::filesystem::path& source_path);
  // The same for a module that stays as it is (one the run does not rewrite): all of it
  // is in use, so everything it reads and imports counts, as in a "__main__.py".
  IoStatus visit_whole_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Reads and parses these files on worker threads while the visits walk: visits of
  // the same files in the same order then find them parsed. A visit of any other file
  // stops the reading ahead; the counts are the same either way.
  void read_ahead(std::vector<std::filesystem::path> source_paths);
  // The same for these modules, whose statements' and expressions' fully qualified
  // names the workers find too: the visits of the same modules, in the same order,
  // then take them rather than resolve them as they walk.
  void read_ahead_modules(const std::vector<module_spec::ModuleLocation>& modules,
                          ast::ParseAhead::On on = ast::ParseAhead::On::kWorkerThread);

  // Starts a pass: no names added yet.
  void reset_counter();

  // The modules visited so far whose visit could go differently now: something that
  // their last visit read has changed since it began. In byte order; each is listed
  // until it is visited again. Visiting these until there are none gives the same
  // referenced and known names as visiting every module until the passes settle.
  std::vector<std::string> take_modules_to_revisit() { return dependencies_.take_modules_to_revisit(); }

  // Fully qualified name to the number of references counted; 0 means known only.
  const IndexedCountMap& counts() const { return counts_; }
  // The same as a plain map (a copy).
  CountMap references_counts() const { return counts_.counts(); }
  uint64_t count_of(std::string_view name) const override { return counts_.count_of(name); }
  // How many names have a count above 0: a pass that leaves it as it was left the set
  // of referenced names unchanged, as counts never go down.
  uint64_t referenced_names_count() const { return counts_.nonzero_key_count(); }
  // Replaces every count (new_references_count stays as it is).
  void set_references_counts(CountMap references_counts);

  // Names added to references_counts since construction or the last reset.
  uint64_t new_references_count = 0;
  // How many times one visit may walk its module: a walk that changed what it had read
  // itself (a definition referenced below its own statement) goes differently when
  // walked again, which a later visit would otherwise do. Each walk after the first
  // takes only the top-level statements whose reads changed since their last walk.
  // 1 walks once.
  uint64_t most_walks_per_visit = 1;
  // Whether a visit of a module visited before, from the same source, walks only the
  // top-level statements whose reads a change has touched since their last walk, the
  // others walking as they did: the referenced and known names end the same as with
  // walks of the whole, the counts lower. Off, every visit walks the whole module.
  bool partial_revisits = false;

  // A function whose body counted: its module, file, and the offset of its `def` in the
  // file's text. With notes_functions_in_use (off by default), each is noted once, in
  // the order first found, as counts only grow; take_functions_in_use hands over those
  // noted since it was last called.
  struct FunctionInUse {
    std::string module;
    std::filesystem::path path;
    size_t offset = 0;
  };
  bool notes_functions_in_use = false;
  // With notes_kept_reasons (off by default), each name whose count goes from 0 to more
  // has the reference that did it noted: where it was and which rule counted it.
  // Names given a count from outside (the constructor's map, an assigned one) have none.
  bool notes_kept_reasons = false;
  const KeptReasons& kept_reasons() const { return kept_reasons_; }
  // Where the program is to run: a version ("3.11") and a value of `sys.platform`
  // ("linux"), each empty (the default) for every one. Branches that cannot run there
  // count nothing, as those under `if TYPE_CHECKING:` never do.
  std::string target_python;
  std::string target_platform;
  std::vector<FunctionInUse> take_functions_in_use() { return std::exchange(functions_in_use_, {}); }
  // Code in use that reads docstrings or annotations, found so far.
  StrippedPartReads stripped_part_reads;

  // Modules whose import fails where the run looked for them (neither in its input nor
  // in the standard library). Importing one is an effect, the ImportError that a probe
  // such as `try: from . import fast` tests: imports of them, and of the modules that
  // import them, stay wherever they run.
  const TextSet& unfound_modules() const { return unfound_modules_; }
  void set_unfound_modules(TextSet modules);

  // Attributes that code reads by a literal name on an object the counter cannot resolve
  // (getattr(module, "register")), or that an extension module's binary holds: each
  // counts as the top-level name of that name in every module. Assigning adds to them.
  const TextSet& attributes_of_every_module() const { return attributes_of_every_module_; }
  void add_attributes_of_every_module(TextSet attributes);

  const TextMap& import_aliases() const { return import_aliases_; }
  const TextSet& safe_decorators() const { return safe_decorators_; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }
  const ast::FullyQualifiedNameProvider& provider() const override { return provider_; }

  // The steps of the walk, open to tests.

  // Inserts the name with count 0 unless it is a key.
  void make_known(std::string_view name);
  // Counts one reference to the name and, following import_aliases, to the name it is
  // an alias of, and so on; a name met again in that chain ends it.
  void increase(std::string_view name);
  void maybe_increase_expr(const ast::Expr& expr);
  void maybe_increase_stmt(const ast::Stmt& stmt);
  // True when a decorator has none of its names in safe_decorators (any decorator at all
  // when there are no safe decorators).
  bool has_unsafe_decorator(const ast::NodeList<ast::Decorator>& decorators) const;
  void visit_stmt(const ast::Stmt& stmt);
  void visit_expr(const ast::Expr& expr);

 private:
  // Hands the children of a node back to the counter's visit_stmt and visit_expr.
  class ChildrenWalker;
  // Records the reads and changes of one visit in dependencies_ while it lasts.
  class RecordingVisit;
  // Sets the rule that the references counted while it lasts are noted with.
  class RuleInUse;
  // Where the walk is, for the reasons noted: the node being visited (an expression's,
  // else the statement's) and the rule that counts its names. Both null between visits.
  struct ReferenceSite {
    const ast::Stmt* stmt = nullptr;
    const ast::Expr* expr = nullptr;
    KeptRule rule = KeptRule::kStatement;
  };
  void note_kept_reason(std::string_view name, KeptRule rule);

  IoStatus visit_module_file(const std::string& module_spec, const std::filesystem::path& source_path,
                             bool counts_everything);
  // The parts of a module whose reads are kept, and matched against the changes, each
  // on its own: its top-level statements in order, but of a function or class defined
  // at the top level, its header (all of it up to its body), each statement of its body,
  // and its tail (what follows the body), in this order. A body statement's walk
  // depends only on what it reads, on the bindings before it, and on the header's walk,
  // which decides whether the body counts: with the header's reads unchanged, that comes
  // out as it did.
  static size_t part_count_of(const ast::NodeList<ast::Stmt>& statements);
  // The body of a definition whose statements are parts of their own; null for any
  // other statement.
  static const ast::NodeList<ast::Stmt>* body_in_parts(const ast::Stmt& stmt);
  // One walk of a module's statements, with the module's spec, path and package set:
  // of the parts for whose index should_walk(index) holds when the walk reaches them
  // (with the header of their definition), and of only the imports of the others.
  template <class ShouldWalk>
  void walk_module(const ast::NodeList<ast::Stmt>& statements, ShouldWalk should_walk);
  // The top-level definition being walked in parts, while its walk lasts.
  struct WalkedDefinition {
    const ast::NodeList<ast::Stmt>* body = nullptr;
    size_t first_part = 0;
    // The header or the tail is walked again: so is every statement of the body.
    bool walks_whole_body = false;
    const std::function<bool(size_t)>* should_walk = nullptr;
    // Whether its body counted in its last walk (see counted_bodies_).
    int8_t* counted_body = nullptr;
    size_t body_parts_reached = 0;
    VisitDependencies::ReadMark header_end;
    VisitDependencies::ReadMark body_end;
  };
  // A statement of the body of walked_definition_, the index-th, as a part of its own.
  void visit_body_part(const ast::Stmt& stmt, size_t index);
  void bind_imports(const ast::Stmt& stmt);
  void note_function_in_use(const ast::Stmt& function);
  // The children of an `if` of which some branch never runs: the tests, the bodies of
  // the branches that may run, and of the others only what they import.
  void walk_branches_that_may_run(const ast::StmtIf& if_stmt);
  // The statement's fully qualified names, as the provider gives them here, appended to
  // `out`: taken from names_ahead_ when the walk is at the node's own place, else from
  // the provider.
  void append_stmt_names(const ast::Stmt& stmt, ast::NameList& out) const;
  // The expression's names from names_ahead_, read in place, when the walk is at the
  // node's own place and they were found; else nothing, and the provider is asked.
  std::optional<ast::NameListSlice> expr_names_ahead(const ast::Expr& expr) const;
  // Visits an expression away from its place in the walk of its statement (a
  // decorator or base before the definition's scope is entered): its names, and those
  // of what it holds, come from the provider as it stands.
  void visit_expr_out_of_place(const ast::Expr& expr);
  // `times` references at once, as that many calls of increase(name) would count them.
  void increase(std::string_view name, uint64_t hash, uint64_t times = 1);
  // The expression's names, read where they are kept (see deferred_increases_).
  void increase_shared(const ast::Expr& expr, const ast::NameListSlice& names, uint64_t chain);
  // Makes the increases deferred for the links below `owner` once its walk is done.
  void settle_deferred_increases(const ast::Expr& owner);
  // Names: a NameList, or a NameListSlice of names found ahead.
  template <class Names>
  void increase_all(const Names& names, uint64_t times = 1);
  void make_all_known(const ast::NameList& names);
  // Calls visit(name, hash) for each name in order, the hashes of a few names taken
  // (and their lookups started) ahead.
  template <class Names, class Visit>
  void for_each_hashed_ahead(const Names& names, Visit visit);
  // count_stmt of the rules: the statement's own names get a reference and the walk
  // below it counts.
  void count_stmt(const ast::NameList& names);
  bool is_at_module_level() const { return provider_.scope_name.empty(); }
  // One of the names is a key with a non-zero count.
  bool has_nonzero_count(const ast::NameList& names) const;
  // Some key with a non-zero count begins with the module spec.
  bool is_module_referenced() const;

  void apply_rule(const ast::Stmt& stmt, const ast::NameList& names);
  bool apply_module_interface_rule(const ast::Stmt& stmt, const ast::NameList& names);
  // Whether the module's own code binds the name as its attribute (see module_level_names.h).
  bool is_bound_by_module_code(std::string_view name) const;
  bool is_read_through_a_star_importer(std::string_view name) const;
  void apply_function_def_rule(const ast::StmtFunctionDef& function, const ast::NameList& names);
  void apply_class_def_rule(const ast::StmtClassDef& class_def, const ast::NameList& names);
  void apply_module_level_assign_rule(const ast::Stmt& stmt, const ast::NameList& names);
  void apply_module_level_if_rule(const ast::StmtIf& if_stmt, const ast::NameList& names);
  void apply_module_level_kept_statement_rule();
  void make_import_bindings_known(const ast::Stmt& stmt);
  void count_imports_with_effects(const ast::Stmt& stmt);
  void count_when_module_has_effects(std::string_view module, std::string_view name);
  void count_import_when_module_has_effects(ImportForEffects import);
  void count_import_for_effects(const ImportForEffects& import);
  void note_module_named_in_string(std::string_view text);
  void note_string_that_may_name_a_module(std::string_view text);
  void note_import_by_a_computed_name();
  void count_imports_of_modules_with_new_effects(const std::vector<std::string>& modules);
  bool assigns_what_a_package_call_returns(const ast::Stmt& stmt) const;
  void count_string_naming_a_definition(const ast::ExprStringLiteral& literal);
  void count_literal_attribute_read(const ast::Expr& expr);
  void count_literal_dynamic_import(const ast::Expr& call);
  void count_attribute_of_a_literal_dynamic_import(const ast::Expr& expr);
  // The name argument of a call of __import__ or import_module (through this module's
  // importlib name); null for any other expression.
  const ast::Expr* dynamic_import_argument(const ast::Expr& expr) const;
  void count_namespace_read(const ast::Expr& expr);
  // Every top-level name known in each of the namespaces (module specs, or a class's
  // fully qualified name) counts.
  // Through getattr: also what lies below a module whose __getattr__ is in use.
  void count_every_top_level_name(const ast::NameList& namespaces, bool through_getattr = false);
  void count_exports_of(const ast::Expr& expr);
  void count_module_looked_up_by_name(const ast::Expr& expr);
  void count_import_used_as_a_value(const ast::Expr& expr);
  void count_names_in_source_text(const ast::Expr& expr);
  void count_attributes_read_by_a_getter(const ast::Expr& expr);
  bool is_given_to_an_attribute_getter(const ast::Expr& expr) const;
  void pass_on_reexported_imports(const ast::Stmt& stmt, const ast::NameList& names);
  void pass_on_attributes_of_reexported_name(const ast::NameList& resolved_names, const ast::Alias& alias,
                                             bool is_import, const ast::NameList& names);
  void propagate_star_import(const ast::StmtImportFrom& import_from);
  // Whether listing the keys with a non-zero count that begin with own_prefix costs no
  // more than listing those that begin with star_prefix, found at the cost of the
  // cheaper of the two.
  bool reexported_names_with_count_are_fewer(std::string_view own_prefix, std::string_view star_prefix) const;
  bool is_module_level_store_in_use(const ast::Stmt& stmt) const;
  // getattr(x, "name") and hasattr(x, "name") on an object whose names all lie in this
  // module (a local variable, a parameter: a module loaded from a folder listing, say)
  // may read that attribute of any module: it counts as the top-level name of that name
  // in every module, those visited later included.
  bool is_unresolved_object(const ast::NameList& object_names) const;
  void count_attribute_of_every_module(std::string_view attribute);
  // Records the top-level names of a module-level statement, on the first walk of a
  // module, for count_attribute_of_every_module.
  void note_top_level_names(const ast::Stmt& stmt, const ast::NameList& names);
  void append_own_names_of_targets(const ast::Stmt& stmt, ast::NameList& out) const;

  // What a module's source and the target alone decide, kept from its last visit for
  // the next visit of the same source (mostly a revisit that walks a part of it),
  // rather than found again from the whole tree.
  struct SourceFacts {
    uint64_t source_hash = 0;
    std::string target_python;
    std::string target_platform;
    bool runs_built_source = false;
    // Whether its text names a dynamic import (import_module, __import__) at all.
    bool names_dynamic_import = false;
    BranchesThatRun branches;
  };
  // The facts of the module's source, whose hash (with its path) is given, found
  // again only when they were not kept for this source and target.
  const SourceFacts& source_facts(const ast::NodeList<ast::Stmt>& statements, std::string_view text,
                                  uint64_t source_hash);

  std::vector<FunctionInUse> functions_in_use_;
  KeptReasons kept_reasons_;
  ReferenceSite site_;
  TextSet functions_in_use_noted_;
  StringMap<SourceFacts> source_facts_;
  // Which branches of the module's `if` statements can run: those of the module being
  // visited, in source_facts_ (whose entries stay put as it grows or moves); before any
  // visit, every branch may run.
  inline static const BranchesThatRun kEveryBranchMayRun{};
  const BranchesThatRun* branches_ = &kEveryBranchMayRun;
  // Whether the module's own names of builtins stand for them, for its decorators.
  BuiltinNamesOfModule builtin_names_;
  // The statements of the module being visited, while the visit lasts, and the names
  // they bind as the module's, found when first asked for.
  const ast::NodeList<ast::Stmt>* module_statements_ = nullptr;
  mutable std::optional<ModuleLevelNames> module_level_names_;
  ast::FullyQualifiedNameProvider provider_{std::string(), std::filesystem::path()};
  std::string module_spec_;
  // The top-level package of the module being visited.
  std::string package_;
  std::filesystem::path source_path_;
  // The file is a "__main__.py", or a module that stays whole: everything in it counts.
  bool counts_everything_ = false;
  // The module runs source text (it calls exec, eval or compile).
  bool runs_built_source_ = false;
  IndexedCountMap counts_;
  // Per module spec and star-imported module spec (joined by a NUL), where the keys
  // stood when that star import last made names known.
  StringMap<IndexedCountMap::LogPosition> star_imports_seen_;
  // Per package and attribute name read by operator.attrgetter or methodcaller (joined
  // by a NUL), where the package's keys stood when they were last looked at.
  StringMap<IndexedCountMap::LogPosition> attributes_read_by_getters_seen_;
  TextMap import_aliases_;
  TextSet safe_decorators_;
  // Which modules have effects when imported, learnt from every module visited so far.
  ImportEffectsGraph import_effects_;
  TextSet unfound_modules_;
  // The attributes read on unresolved objects, and every module's top-level names by
  // their last component.
  TextSet attributes_of_every_module_;
  StringMap<std::vector<std::string>> top_level_names_by_name_;
  TextSet modules_with_top_level_names_noted_;
  bool notes_top_level_names_ = false;
  // Per module not known to have effects, the names of its imports in modules in use,
  // to count once it is found to have them: each as often as a visit met it, and
  // counted once.
  StringMap<std::vector<std::string>> names_waiting_for_effects_;
  // The same for imports that may stay without their names (see ImportForEffects).
  StringMap<std::vector<ImportForEffects>> imports_waiting_for_effects_;
  // The texts of strings in code in use of modules that import by computed names (which
  // may name what they import), and per module not yet named so, the names its imports
  // kept for their effects alone bind. The strings of other modules wait for them to.
  TextSet modules_importing_by_computed_names_;
  bool names_dynamic_import_ = false;
  StringMap<TextSet> strings_of_modules_;
  TextSet modules_named_in_strings_;
  StringMap<TextSet> names_kept_when_named_in_a_string_;
  // Which classes run package code when a class derived from them is created.
  RegisteringClasses registering_classes_;
  // What each module's last visit read that could still change.
  VisitDependencies dependencies_;
  // While set, every statement and expression visited counts its names.
  bool counting_ = false;
  // The module has been found referenced during this visit.
  mutable bool module_found_referenced_ = false;
  // Per part of the module being visited (see part_count_of), where the reads of its
  // last walk begin and end.
  std::vector<VisitDependencies::ReadRange> statement_reads_;
  WalkedDefinition* walked_definition_ = nullptr;
  // Per module, per part that is the header of a definition, whether its body counted
  // when the header was last walked (1), did not (0), or was not walked in parts since
  // the module's source was last walked afresh.
  static constexpr int8_t kBodyNotWalked = -1;
  StringMap<std::vector<int8_t>> counted_bodies_;
  std::string string_name_buffer_;
  std::string dotted_name_buffer_;
  // The expression whose children are being walked; null while a statement's are.
  const ast::Expr* parent_expr_ = nullptr;
  // The value of the last expression statement met (a docstring, say).
  const ast::Expr* bare_string_ = nullptr;
  // The namespace expression of the last vars(x)["name"] or x.__dict__["name"] met.
  const ast::Expr* namespace_read_by_name_ = nullptr;
  // The lists that the steps of the walk fill with names; borrowed by const queries too.
  mutable NameListPool name_lists_;
  // The files of read_ahead, being read and parsed on worker threads.
  std::unique_ptr<ast::ParseAhead> parse_ahead_;
  // The names that a worker found for the module being visited, if it did; only
  // while the visit lasts.
  const ast::ResolvedNames* names_ahead_ = nullptr;
  // How many out-of-place visits are under way.
  int out_of_place_visits_ = 0;
  // The links of a long chain of attributes and calls have names that begin the names
  // of the link above them (chain_names.h), read in place: the names found ahead, or the
  // provider's for the chain. Increasing every link's names one by one would cost, for a
  // chain of n links, n increases of up to n names of up to n bytes. Once a link's names
  // are increased, every name of the links below it is a key with a non-zero count, so
  // their increases can change nothing but the counts themselves: they are added up here
  // and made once per name when the walk of the link that owes them is done.
  struct DeferredIncreases {
    ast::NameListSlice names;
    uint64_t chain = 0;  // the provider's chain id, 0 for names found ahead
    const ast::Expr* owner = nullptr;
    // owed_by_size[k]: how many more times the first k names are to be increased.
    std::vector<uint64_t> owed_by_size;
  };
  std::vector<DeferredIncreases> deferred_increases_;
};

class ReferencesCounter::RuleInUse final {
 public:
  RuleInUse(ReferencesCounter& counter, KeptRule rule) : counter_(counter), outer_(counter.site_.rule) {
    counter_.site_.rule = rule;
  }
  RuleInUse(const RuleInUse&) = delete;
  RuleInUse& operator=(const RuleInUse&) = delete;
  ~RuleInUse() { counter_.site_.rule = outer_; }

 private:
  ReferencesCounter& counter_;
  KeptRule outer_;
};

}  // namespace vorn::treeshake
