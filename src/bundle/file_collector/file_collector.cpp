#include "bundle/file_collector/file_collector.h"

#include <string_view>
#include <utility>

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/current_package.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/parse_python_source.h"
#include "common/ast/visitor/syntax_visitor.h"
#include "common/errors/fatal_error.h"
#include "common/errors/python_exception_value.h"
#include "common/files/file_operations.h"
#include "common/files/last_path_component.h"
#include "common/module_spec/is_in_std_lib.h"

namespace vorn::bundle {

using vorn::module_spec::ModuleLocation;

namespace {

// The text before the last ".", or the empty text when there is none.
std::string_view package_of(std::string_view module_spec) {
  size_t dot = module_spec.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : module_spec.substr(0, dot);
}

// Whether the file name's extension (the text after its last ".") is exactly "py". A
// name whose only "." is its first character has no extension.
bool is_python_source(const std::filesystem::path& path) {
  std::string_view name = files::last_path_component(path.native());
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "py";
}

// The value of a string literal, its implicitly concatenated parts joined.
std::string literal_text(const ast::ExprStringLiteral& literal) {
  std::string text;
  for (const ast::StringLiteral& part : literal.value.parts()) text += part.value;
  return text;
}

}  // namespace

// Visits a module's statements for its collector: the importlib alias is updated at
// every statement, imports are followed and not walked into, and every other statement
// is walked down to its last expression, each expression tested for a dynamic import
// before its children.
class FileCollector::ModuleWalker final : public ast::SyntaxVisitor {
 public:
  ModuleWalker(FileCollector& collector, const ModuleLocator& locate) : collector_(collector), locate_(locate) {}

  void visit_stmt(const ast::Stmt& stmt) override {
    if (std::optional<std::string> alias = ast::is_importlib_import(stmt)) {
      collector_.importlib_alias_ = std::move(alias);
    }
    if (const auto* import = stmt.as<ast::StmtImport>()) {
      collector_.process_import(*import, locate_);
    } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      collector_.process_import_from(*import_from, locate_);
    } else {
      walk_children(stmt);
    }
  }

  void visit_expr(const ast::Expr& expr) override {
    collector_.process_dynamic_import(expr, locate_);
    walk_children(expr);
  }

 private:
  FileCollector& collector_;
  const ModuleLocator& locate_;
};

FileCollector::FileCollector(std::string package, TextMap import_aliases)
    : package(std::move(package)), import_aliases_(std::move(import_aliases)) {
  for (const auto& [alias, target] : import_aliases_) {
    alias_packages_[std::string(package_of(alias))].emplace(package_of(target));
  }
}

// A module collector works on its parent's maps rather than on copies of them: the
// parent waits, untouched, until the module's walk is over (the walk is one line of
// nested calls, and the access rule keeps Python code away from the running object),
// and what a copy would give is reproduced exactly by give_back. Copying instead would
// cost a copy of every source text collected so far for every module walked.
FileCollector::FileCollector(FileCollector& parent, std::string package)
    : package(std::move(package)),
      collected_files(std::move(parent.collected_files)),
      import_aliases_(std::move(parent.import_aliases_)),
      alias_packages_(std::move(parent.alias_packages_)),
      lent_maps_(true),
      added_files_(std::move(parent.added_files_)),
      added_files_start_(added_files_.size()) {}

void FileCollector::give_back(FileCollector& parent, bool walk_completed) {
  if (!walk_completed) {
    for (size_t i = added_files_start_; i < added_files_.size(); ++i) collected_files.erase(added_files_[i]);
    added_files_.erase(added_files_.begin() + static_cast<std::ptrdiff_t>(added_files_start_), added_files_.end());
  }
  // The collector that Python called keeps its entries, and needs no record of them.
  if (!parent.lent_maps_) added_files_.clear();
  parent.collected_files = std::move(collected_files);
  parent.import_aliases_ = std::move(import_aliases_);
  parent.alias_packages_ = std::move(alias_packages_);
  parent.added_files_ = std::move(added_files_);
}

void FileCollector::add_file(const ModuleLocation& location, std::optional<std::string> text) {
  collected_files.emplace(location, std::move(text));
  if (lent_maps_) added_files_.push_back(location);
}

void FileCollector::process_module(const std::string& module_spec, const ModuleLocator& locate) {
  if (module_spec::is_in_std_lib(module_spec)) return;
  std::optional<ModuleLocation> location = locate(module_spec);
  if (!location) return;
  if (collected_files.contains(*location)) return;
  if (!is_python_source(location->path)) {
    add_file(*location, std::nullopt);
    return;
  }
  IoResult<std::string> text = files::read_text_file(location->path);
  if (!text) return;  // missing, unreadable or not UTF-8: skipped without a trace
  add_file(*location, std::move(text).value());

  FileCollector module_collector(*this, ast::get_current_package(location->name, location->path));
  try {
    auto statements = ast::parse_python_source(*module_collector.collected_files.at(*location));
    if (!statements) fail_unexpected(statements.error().debug_rendering());
    module_collector.walk_module(statements.value(), locate);
  } catch (...) {
    // A fatal error abandons the call: this collector keeps what it held before the
    // module's walk, its entry for the module included.
    module_collector.give_back(*this, false);
    throw;
  }
  module_collector.give_back(*this, true);
}

void FileCollector::walk_module(const std::vector<ast::Stmt>& statements, const ModuleLocator& locate) {
  ModuleWalker(*this, locate).walk_body(statements);
}

void FileCollector::add_alias_packages(const std::string& module_spec, TextSet& specs) const {
  auto packages = alias_packages_.find(module_spec);
  if (packages != alias_packages_.end()) specs.insert(packages->second.begin(), packages->second.end());
}

// Each imported name is processed at once; the names with the packages that stand for
// them follow, in no particular order (the names themselves are collected by then).
void FileCollector::process_import(const ast::StmtImport& import, const ModuleLocator& locate) {
  TextSet specs;
  for (const ast::Alias& alias : import.names) {
    specs.insert(alias.name);
    process_module(alias.name, locate);
    add_alias_packages(alias.name, specs);
  }
  for (const std::string& spec : specs) process_module(spec, locate);
}

// Each resolved module, and each imported name as a module below it (it may be a
// submodule: the host's answer decides), together with what stands for them.
void FileCollector::process_import_from(const ast::StmtImportFrom& import_from, const ModuleLocator& locate) {
  auto resolved = ast::get_import_from_absolute_module_spec(import_from, package, true);
  if (!resolved) fail_unexpected(debug_rendering(resolved.error()));
  auto add_with_aliases = [this](std::string spec, TextSet& specs) {
    auto alias = import_aliases_.find(spec);
    if (alias != import_aliases_.end()) specs.insert(alias->second);
    add_alias_packages(spec, specs);
    specs.insert(std::move(spec));
  };
  for (const std::string& module : resolved.value()) {
    TextSet specs;
    add_with_aliases(module, specs);
    for (const ast::Alias& alias : import_from.names) {
      if (alias.name != "*") add_with_aliases(module + "." + alias.name, specs);
    }
    for (const std::string& spec : specs) process_module(spec, locate);
  }
}

void FileCollector::process_dynamic_import(const ast::Expr& expr, const ModuleLocator& locate) {
  if (!expr.is<ast::ExprCall>()) return;
  std::optional<std::string_view> alias;
  if (importlib_alias_) alias = *importlib_alias_;
  const ast::Expr* argument = ast::is_dynamic_import(expr, alias);
  if (!argument) return;
  if (const auto* literal = argument->as<ast::ExprStringLiteral>()) process_module(literal_text(*literal), locate);
}

}  // namespace vorn::bundle
