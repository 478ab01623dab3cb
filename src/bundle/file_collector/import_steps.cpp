#include "bundle/file_collector/import_steps.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "bundle/file_collector/computed_module_name.h"
#include "bundle/file_collector/shaken_packages.h"
#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/syntax/string_literal_text.h"
#include "common/ast/visitor/syntax_visitor.h"
#include "common/errors/python_exception_value.h"
#include "common/module_spec/is_in_std_lib.h"
#include "treeshake/references_counter/branches_that_run.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::bundle {

namespace {

// The calls that a module-level `__getattr__` returns as they are (`return
// importlib.import_module("." + name, __name__)`): the lazy form of `from . import
// name`, whose module the program reaches by plain attribute chains. Nested definitions
// are not looked into.
class ReturnedCalls final : public ast::SyntaxVisitor {
 public:
  std::unordered_set<const ast::Expr*> calls;
  void visit_stmt(const ast::Stmt& stmt) override {
    if (stmt.is<ast::StmtFunctionDef>() || stmt.is<ast::StmtClassDef>()) return;
    if (const auto* return_stmt = stmt.as<ast::StmtReturn>()) {
      if (return_stmt->value && return_stmt->value->is<ast::ExprCall>()) calls.insert(return_stmt->value.get());
      return;
    }
    walk_children(stmt);
  }
  void visit_expr(const ast::Expr&) override {}
};

// Walks a module's statements: the importlib alias is updated at every statement,
// imports are recorded and not walked into, and every other statement is walked down
// to its last expression, each expression tested for a dynamic import before its
// children.
class ImportStepsFinder final : public ast::SyntaxVisitor {
 public:
  ImportStepsFinder(const WalkedModule& module, const CollectionRules& rules, const TextMap& import_aliases,
                    const StringMap<TextSet>& alias_packages, const treeshake::BranchesThatRun& branches)
      : module_(module),
        package_(module.package),
        rules_(rules),
        import_aliases_(import_aliases),
        alias_packages_(alias_packages),
        shaken_packages_(rules.package),
        branches_(branches) {}

  ImportSteps take_steps() {
    add_relative_string_modules();
    return ImportSteps{std::move(steps_), std::move(unresolved_), std::move(deferred_)};
  }

  void visit_stmt(const ast::Stmt& stmt) override {
    if (&stmt == deferred_body_start_) {
      // The first statement of the body being set apart: the steps from here on are its.
      deferred_from_ = steps_.size();
      deferred_body_start_ = nullptr;
    }
    if (const auto* function = stmt.as<ast::StmtFunctionDef>();
        function && rules_.defer_function_bodies && !deferred_from_ && !function->body.empty()) {
      defer_body(stmt, *function);
      return;
    }
    if (std::optional<std::string> alias = ast::is_importlib_import(stmt)) importlib_alias_ = std::move(alias);
    if (const auto* import = stmt.as<ast::StmtImport>()) {
      add_import(*import);
    } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      note_import_module_names(*import_from);
      add_import_from(*import_from);
    } else if (const auto* if_stmt = stmt.as<ast::StmtIf>(); if_stmt && branches_.has_branch_that_never_runs(*if_stmt)) {
      walk_branches_that_may_run(*if_stmt);
    } else {
      walk_children(stmt);
    }
  }

  void visit_expr(const ast::Expr& expr) override {
    if (const auto* call = expr.as<ast::ExprCall>()) add_dynamic_import(expr, *call);
    if (const auto* literal = expr.as<ast::ExprStringLiteral>()) add_string_module(*literal);
    if (const auto* name = expr.as<ast::ExprName>(); name && name->id == "__path__") add_package_path_read();
    walk_children(expr);
  }

  // Before and after the walk of each top-level statement: the calls a module-level
  // `__getattr__` returns load modules that are not read by computed names there.
  void note_lazy_loader(const ast::Stmt& stmt) {
    const auto* function = stmt.as<ast::StmtFunctionDef>();
    if (function == nullptr || function->name != "__getattr__") return;
    ReturnedCalls returned;
    returned.walk_body(function->body);
    lazily_loaded_ = std::move(returned.calls);
  }
  void forget_lazy_loader() { lazily_loaded_.clear(); }

  void add_exported_submodule(const std::string& name) {
    if (treeshake::is_identifier_text(name)) add(package_ + "." + name);
  }

 private:
  void add(std::string module_spec, WholeReason whole_reason = WholeReason::None, bool every_submodule = false) {
    if (!module_spec::is_in_std_lib(module_spec)) {
      steps_.push_back(ImportStep{std::move(module_spec), std::nullopt, {}, whole_reason, every_submodule});
      steps_.back().candidate = whole_reason != WholeReason::None;
    }
  }

  // A module that a string names, though not one to keep whole (its name counting finds).
  void add_string_candidate(std::string module_spec) {
    const size_t count = steps_.size();
    add(std::move(module_spec));
    if (steps_.size() != count) steps_.back().candidate = true;
  }

  // The function's decorators, parameters and annotations are walked as the module's;
  // the steps its body gives are set apart.
  void defer_body(const ast::Stmt& stmt, const ast::StmtFunctionDef& function) {
    deferred_body_start_ = &function.body.front();
    walk_children(stmt);
    DeferredBody body{stmt.range().start, {}};
    if (deferred_from_) {
      body.steps.assign(std::make_move_iterator(steps_.begin() + static_cast<std::ptrdiff_t>(*deferred_from_)),
                        std::make_move_iterator(steps_.end()));
      steps_.resize(*deferred_from_);
    }
    deferred_from_.reset();
    deferred_body_start_ = nullptr;
    if (!body.steps.empty()) deferred_.push_back(std::move(body));
  }

  // Every test is walked, and the body of each branch that may run.
  void walk_branches_that_may_run(const ast::StmtIf& if_stmt) {
    std::vector<bool> may_run = branches_.branches_that_may_run(if_stmt);
    visit_expr(*if_stmt.test);
    if (may_run[0]) walk_body(if_stmt.body);
    for (size_t index = 0; index < if_stmt.elif_else_clauses.size(); ++index) {
      const ast::ElifElseClause& clause = if_stmt.elif_else_clauses[index];
      if (clause.test) visit_expr(*clause.test);
      if (may_run[index + 1]) walk_body(clause.body);
    }
  }

  // The module an import statement imports.
  void add_imported_module(std::string module_spec) {
    if (module_spec::is_in_std_lib(module_spec)) return;
    add(std::move(module_spec));
    steps_.back().names_a_module = true;
  }

  // Adds the packages that the alias package map gives for `module_spec`, if any.
  void add_alias_packages(const std::string& module_spec, TextSet& specs) const {
    auto packages = alias_packages_.find(module_spec);
    if (packages != alias_packages_.end()) specs.insert(packages->second.begin(), packages->second.end());
  }

  // Each imported name is processed at once; the names with the packages that stand
  // for them follow, in no particular order (the names themselves are collected by
  // then).
  void add_import(const ast::StmtImport& import) {
    TextSet specs;
    for (const ast::Alias& alias : import.names) {
      specs.insert(alias.name);
      add_imported_module(alias.name);
      add_alias_packages(alias.name, specs);
    }
    for (const std::string& spec : specs) add(spec);
  }

  // Each resolved module, and each imported name as a module below it (it may be a
  // submodule: the host's answer decides), together with what stands for them.
  void add_import_from(const ast::StmtImportFrom& import_from) {
    auto resolved = ast::get_import_from_absolute_module_spec(import_from, package_, true);
    if (!resolved) {
      steps_.push_back(ImportStep{{}, resolved.error(), std::source_location::current()});
      return;
    }
    auto add_with_aliases = [this](std::string spec, TextSet& specs) {
      auto alias = import_aliases_.find(spec);
      if (alias != import_aliases_.end()) specs.insert(alias->second);
      add_alias_packages(spec, specs);
      specs.insert(std::move(spec));
    };
    // Without the names that may be modules: what the statement certainly imports.
    auto imported_modules = ast::get_import_from_absolute_module_spec(import_from, package_, false);
    auto is_imported_module = [&imported_modules](const std::string& module) {
      return imported_modules && std::find(imported_modules.value().begin(), imported_modules.value().end(),
                                           module) != imported_modules.value().end();
    };
    for (const std::string& module : resolved.value()) {
      TextSet specs;
      add_with_aliases(module, specs);
      for (const ast::Alias& alias : import_from.names) {
        if (alias.name != "*") add_with_aliases(module + "." + alias.name, specs);
      }
      for (const std::string& spec : specs) {
        if (spec == module && is_imported_module(module)) {
          add_imported_module(spec);
        } else {
          add(spec);
        }
      }
    }
  }

  // A package that reads its own `__path__` lists its folder (`pkgutil.iter_modules(__path__)`,
  // a loader handed `__path__[0]`): any module below it may be loaded by a name taken from
  // a file's name, as computed imports below a literal package are. Also when the read
  // lies in a function whose body waits to be found in use: what the listing loads, a
  // program may load by the same names in other ways (a plugin named on its command line).
  void add_package_path_read() {
    if (package_path_read_ || !module_.is_package) return;
    package_path_read_ = true;
    if (shaken_packages_.prefix_length(std::string(module_.name) + ".") == 0) return;
    add(std::string(module_.name), WholeReason::ComputedImport, true);
    if (deferred_from_) {
      // Out of the body set aside, into the steps taken now.
      ImportStep step = std::move(steps_.back());
      steps_.pop_back();
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(*deferred_from_), std::move(step));
      ++*deferred_from_;
    }
  }

  // `from importlib import import_module [as name]` binds a name that imports by a
  // computed name too.
  void note_import_module_names(const ast::StmtImportFrom& import_from) {
    if (import_from.level != 0 || import_from.module != "importlib") return;
    for (const ast::Alias& alias : import_from.names) {
      if (alias.name == "import_module") import_module_names_.insert(alias.asname.value_or(alias.name));
    }
  }

  void add_dynamic_import(const ast::Expr& expr, const ast::ExprCall& call) {
    std::optional<std::string_view> alias;
    if (importlib_alias_) alias = *importlib_alias_;
    const ast::Expr* argument = ast::is_dynamic_import(expr, alias);
    const auto* callee = call.func->as<ast::ExprName>();
    if (!argument) {
      // Only computed names are followed through a name bound by a from-import: a
      // literal one stays as the collector has always treated it.
      if (!callee || !import_module_names_.contains(callee->id) || call.arguments.args.empty()) return;
      if (call.arguments.args.front().is<ast::ExprStringLiteral>()) return;
      argument = &call.arguments.args.front();
    }
    const bool is_dunder_import = callee && callee->id == "__import__";
    if (const auto* literal = argument->as<ast::ExprStringLiteral>()) {
      // The module is imported by its exact name, which counting follows: not a name
      // that may be loaded by a computed one.
      exact_import_literals_.insert(literal);
      std::string name = ast::string_literal_text(*literal);
      add(name);
      if (is_import_function(*call.func)) add_resolved_literal(call, name, is_dunder_import);
      return;
    }
    // Every full name of a callee counts above, so `import_module(a).read(b)` passes
    // too; the other arguments and a computed name are only read from the import
    // function itself.
    if (is_import_function(*call.func)) {
      add_computed_import(call, *argument, is_dunder_import, lazily_loaded_.contains(&expr));
    }
  }

  bool is_import_function(const ast::Expr& callee) const {
    if (const auto* name = callee.as<ast::ExprName>()) {
      return name->id == "__import__" || import_module_names_.contains(name->id);
    }
    const auto* attribute = callee.as<ast::ExprAttribute>();
    if (!attribute || attribute->attr != "import_module" || !importlib_alias_) return false;
    const auto* value = attribute->value->as<ast::ExprName>();
    return value && value->id == *importlib_alias_;
  }

  // Beyond the literal name itself: a relative name resolved against its package
  // argument, and the modules that `__import__`'s `fromlist` names below it.
  void add_resolved_literal(const ast::ExprCall& call, const std::string& name, bool is_dunder_import) {
    std::optional<std::string> absolute = absolute_name(call, name, is_dunder_import);
    if (!absolute) return;
    if (*absolute != name) add(*absolute);
    if (is_dunder_import) add_fromlist(call, *absolute);
  }

  // `__import__(name, globals, locals, fromlist)`: each literal of the list is tried
  // as a module below `name`; a list that is computed may name any of them.
  void add_fromlist(const ast::ExprCall& call, const std::string& name) {
    const ast::Expr* fromlist = argument_at(call, 3, "fromlist");
    if (!fromlist) return;
    const ast::NodeList<ast::Expr>* elements = nullptr;
    if (const auto* list = fromlist->as<ast::ExprList>()) elements = &list->elts;
    if (const auto* tuple = fromlist->as<ast::ExprTuple>()) elements = &tuple->elts;
    if (elements && std::all_of(elements->begin(), elements->end(),
                                [](const ast::Expr& e) { return e.is<ast::ExprStringLiteral>(); })) {
      for (const ast::Expr& element : *elements) {
        std::string imported = ast::string_literal_text(*element.as<ast::ExprStringLiteral>());
        if (is_dotted_name(imported)) add(name + "." + imported);
      }
      return;
    }
    if (fromlist->is<ast::ExprNoneLiteral>() || (elements && elements->empty())) return;
    add(name, WholeReason::ComputedImport, true);
  }

  // A name whose literal text gives the package it lies in: every module below that
  // package may be the one imported.
  // `lazily_loaded`: the call is what a module-level `__getattr__` returns; its modules
  // are then collected as modules reached by their names are, not kept whole.
  void add_computed_import(const ast::ExprCall& call, const ast::Expr& argument, bool is_dunder_import,
                           bool lazily_loaded) {
    LeadingText leading = get_leading_text(argument);
    std::optional<std::string> absolute = absolute_name(call, leading.text, is_dunder_import);
    if (leading.complete) {
      // Written whole but not as one literal (`"pkg." + "mod"`, an f-string without
      // fields): such names were never followed, and only a module of the package being
      // shaken needs to be, so that dropping the unreached ones keeps it.
      if (absolute && shaken_packages_.prefix_length(*absolute) != 0) {
        add(*absolute);
        if (is_dunder_import) add_fromlist(call, *absolute);
      }
      return;
    }
    std::optional<std::string> package;
    if (absolute) {
      // A relative name with nothing after its dots lies right in the package it resolved to.
      const bool only_dots = leading.text.find_first_not_of('.') == std::string::npos && !leading.text.empty();
      size_t dot = absolute->rfind('.');
      if (only_dots) {
        package = *absolute;
      } else if (dot != std::string::npos) {
        package = absolute->substr(0, dot);
      }
    }
    if (!package && !is_dunder_import && leading.text.empty()) {
      // `import_module(name, "pkg.data")`: a relative name lies below the package given.
      package = literal_package_argument(call);
    }
    if (!package || !is_dotted_name(*package)) {
      add_unresolved(call);
      return;
    }
    add(*package, lazily_loaded ? WholeReason::None : WholeReason::ComputedImport, true);
  }

  // The absolute form of a (leading) module name: relative names resolve against the
  // package argument of `import_module` or the `level` of `__import__`. Nothing when a
  // relative name has no package to resolve against.
  std::optional<std::string> absolute_name(const ast::ExprCall& call, std::string_view name, bool is_dunder_import) {
    if (!is_dunder_import) note_relative_base(call);
    size_t dots = name.find_first_not_of('.');
    if (dots == std::string_view::npos) dots = name.size();
    if (is_dunder_import) {
      if (dots != 0) return std::nullopt;  // __import__ takes no dots in the name
      const ast::Expr* level = argument_at(call, 4, "level");
      const auto* number = level ? level->as<ast::ExprNumberLiteral>() : nullptr;
      if (!level || (number && number->text == "0")) return std::string(name);
      if (!number || number->text.size() != 1 || number->text[0] < '1' || number->text[0] > '9') return std::nullopt;
      return resolve_relative_name(name, static_cast<size_t>(number->text[0] - '0'), package_);
    }
    if (dots == 0) return std::string(name);
    std::optional<std::string> package = package_argument(call);
    if (!package) return std::nullopt;
    return resolve_relative_name(name.substr(dots), dots, *package);
  }

  // A computed name given with a package argument may be a relative name taken from a
  // string of the module (`TABLE = {"html": ".html"}`).
  void note_relative_base(const ast::ExprCall& call) {
    if (!rules_.string_modules || get_leading_text(call.arguments.args.front()).complete) return;
    std::optional<std::string> package = package_argument(call);
    if (package && std::find(relative_bases_.begin(), relative_bases_.end(), *package) == relative_bases_.end()) {
      relative_bases_.push_back(std::move(*package));
    }
  }

  // Each relative string of the module, resolved against each package that a computed
  // import of the module passes: a module of the package it names may be loaded.
  void add_relative_string_modules() {
    for (const std::string& base : relative_bases_) {
      for (const std::string& text : relative_strings_) {
        const size_t dots = text.find_first_not_of('.');
        std::optional<std::string> name = resolve_relative_name(std::string_view(text).substr(dots), dots, base);
        if (name && shaken_packages_.prefix_length(*name) != 0) add(std::move(*name), WholeReason::StringName);
      }
    }
  }

  // The value of `import_module`'s package argument, when the module knows it.
  std::optional<std::string> package_argument(const ast::ExprCall& call) const {
    const ast::Expr* argument = argument_at(call, 1, "package");
    if (!argument) return std::nullopt;
    if (const auto* literal = argument->as<ast::ExprStringLiteral>()) return ast::string_literal_text(*literal);
    if (const auto* name = argument->as<ast::ExprName>()) {
      if (name->id == "__package__") return std::string(package_);
      if (name->id == "__name__") return std::string(module_.name);
    }
    if (const auto* attribute = argument->as<ast::ExprAttribute>()) {
      const auto* value = attribute->value->as<ast::ExprName>();
      if (attribute->attr == "parent" && value && value->id == "__spec__") return std::string(package_);
    }
    return std::nullopt;
  }

  static std::optional<std::string> literal_package_argument(const ast::ExprCall& call) {
    const ast::Expr* argument = argument_at(call, 1, "package");
    const auto* literal = argument ? argument->as<ast::ExprStringLiteral>() : nullptr;
    if (!literal) return std::nullopt;
    return ast::string_literal_text(*literal);
  }

  static const ast::Expr* argument_at(const ast::ExprCall& call, size_t position, std::string_view keyword) {
    if (call.arguments.args.size() > position) return &call.arguments.args[position];
    for (const ast::Keyword& argument : call.arguments.keywords) {
      if (argument.arg == keyword) return &*argument.value;
    }
    return nullptr;
  }

  void add_unresolved(const ast::ExprCall& call) {
    const ast::Range range = call.range;
    std::string_view before = module_.source.substr(0, range.start);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    unresolved_.push_back(UnresolvedImport{line, std::string(module_.source.substr(range.start, range.end - range.start))});
  }

  // "pkg.lexers.python" names a module that may be loaded; "pkg.readers." the package
  // below which names are completed at run time.
  void add_string_module(const ast::ExprStringLiteral& literal) {
    if (!rules_.string_modules || shaken_packages_.empty() || exact_import_literals_.contains(&literal)) return;
    const std::string& first = literal.value.parts().front().value;
    if (first.starts_with('.')) {
      std::string text = ast::string_literal_text(literal);
      const size_t dots = text.find_first_not_of('.');
      if (dots != std::string::npos && is_dotted_name(std::string_view(text).substr(dots))) {
        relative_strings_.push_back(std::move(text));
      }
      return;
    }
    if (!literal.value.is_concatenated() && shaken_packages_.prefix_length(first) == 0) return;
    std::string text = ast::string_literal_text(literal);
    const size_t prefix_length = shaken_packages_.prefix_length(text);
    if (prefix_length == 0) return;
    // "pkg.plugins.x:Plugin", as entry points name an object: that module, whose name
    // counting finds.
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
      text.resize(colon);
      if (is_dotted_name(text)) add_string_candidate(std::move(text));
      return;
    }
    const bool is_prefix = text.ends_with('.');
    if (is_prefix) text.pop_back();
    // "pkg." alone would keep the whole package whole.
    if (!is_dotted_name(text) || (is_prefix && text.size() < prefix_length)) return;
    add(text, WholeReason::StringName, is_prefix);
    if (!is_prefix) add_module_holding_attribute(std::move(text), prefix_length);
  }

  // "pkg.plugins.formatting.strike", read as a module and an attribute of it
  // (`rsplit(".", 1)`, then getattr): the longest dotted prefix that names a module below
  // the package (whose "pkg." is `prefix_length` long), which counting then finds the
  // attribute of.
  void add_module_holding_attribute(std::string text, size_t prefix_length) {
    for (size_t dot = text.rfind('.'); dot != std::string::npos && dot >= prefix_length; dot = text.rfind('.')) {
      text.resize(dot);
      add_string_candidate(text);
      if (!steps_.empty() && steps_.back().module_spec == text) steps_.back().only_when_unfound = true;
    }
  }

  const WalkedModule& module_;
  const std::string package_;
  const CollectionRules& rules_;
  const TextMap& import_aliases_;
  const StringMap<TextSet>& alias_packages_;
  const ShakenPackages shaken_packages_;
  bool package_path_read_ = false;
  const treeshake::BranchesThatRun& branches_;
  std::optional<std::string> importlib_alias_;
  TextSet import_module_names_;
  std::unordered_set<const ast::ExprStringLiteral*> exact_import_literals_;
  std::vector<ImportStep> steps_;
  std::vector<UnresolvedImport> unresolved_;
  std::vector<DeferredBody> deferred_;
  // While a function's body is set apart: its first statement until the walk reaches
  // it, then the index of the first of its steps.
  const ast::Stmt* deferred_body_start_ = nullptr;
  std::optional<size_t> deferred_from_;
  // Strings of the form ".name", and the packages that computed imports resolve
  // relative names against, in the order met.
  std::vector<std::string> relative_strings_;
  std::vector<std::string> relative_bases_;
  // The calls the module-level `__getattr__` being walked returns.
  std::unordered_set<const ast::Expr*> lazily_loaded_;
};

}  // namespace

ImportSteps find_import_steps(ast::NodeList<ast::Stmt> statements, const WalkedModule& module,
                              const CollectionRules& rules, const TextMap& import_aliases,
                              const StringMap<TextSet>& alias_packages) {
  const treeshake::BranchesThatRun branches =
      rules.skip_unrun_branches ? treeshake::BranchesThatRun(statements, rules.target) : treeshake::BranchesThatRun();
  ImportStepsFinder finder(module, rules, import_aliases, alias_packages, branches);
  for (ast::Stmt& stmt : statements) {
    finder.note_lazy_loader(stmt);
    finder.visit_stmt(stmt);
    finder.forget_lazy_loader();
    if (module.is_package && treeshake::assigns_module_exports(stmt)) {
      for (const std::string& name : treeshake::names_listed_in_exports(stmt)) finder.add_exported_submodule(name);
    }
    // Freed now, while the walk has left its nodes in the processor's cache, rather
    // than with the whole module.
    ast::Stmt walked = std::move(stmt);
  }
  return finder.take_steps();
}

size_t steps_located_ahead(const std::vector<ImportStep>& steps) {
  auto stop = std::find_if(steps.begin(), steps.end(),
                           [](const ImportStep& step) {
                             return step.failure || step.every_submodule || step.only_when_unfound;
                           });
  return static_cast<size_t>(stop - steps.begin());
}

}  // namespace vorn::bundle
