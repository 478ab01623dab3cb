#pragma once

// Classes whose subclasses run code of the package when they are created: a class that
// defines __init_subclass__, a metaclass (a class derived from type) that defines
// __prepare__, __new__ or __init__, a class created by such a metaclass, and every class
// derived from one of these; not when the hook only sets attributes on the class it is
// given (class_creation_hooks.h). Creating a subclass
// of one of them may register it (in a dict of plugins, say) where the program finds
// it by a name in a string, so such a subclass stays wherever its module is in use.

#include <string>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/visit_dependencies.h"

namespace vorn::treeshake {

class RegisteringClasses {
 public:
  // Whether creating the class runs such code: one of its bases or its metaclass is
  // a registering class.
  bool is_created_by_package_code(const ast::StmtClassDef& class_def,
                                  const ast::FullyQualifiedNameProvider& provider) const;

  // Learns from a class definition (`names`: its fully qualified names;
  // `is_created_by_package_code`: what the query above said of it) whether its
  // subclasses are created by package code.
  void learn(const ast::StmtClassDef& class_def, const ast::NameList& names, bool is_created_by_package_code,
             const ast::FullyQualifiedNameProvider& provider);

  // Learns from a module-level statement that binds a name of the module (`names`: its
  // fully qualified names) to another that may be such a class, that the name is one
  // when the other is: an import (`from .base import Events`, also as a star import) or
  // an alias (`Base = event.Events`). A base re-exported by a package, or given another
  // name, is then known by the names the subclasses write.
  void learn_aliases(const ast::Stmt& stmt, const ast::NameList& names, const ast::FullyQualifiedNameProvider& provider);

  // Where "no" answers and newly learnt classes are recorded; none by default. The
  // classes do not own it.
  void set_dependencies(VisitDependencies* dependencies) { dependencies_ = dependencies; }

 private:
  // Stands for "some class is registering", the answer of an empty set.
  static constexpr std::string_view kAnyClass = "";

  void record_read(std::string_view name) const {
    if (dependencies_ != nullptr) dependencies_->record_name_read(VisitDependencies::Space::kRegisteringClasses, name);
  }
  bool is_any_registering(const ast::Expr& expr, const ast::FullyQualifiedNameProvider& provider) const;
  void add(const ast::NameList& names);
  // `own_name` stands for `target`.
  void learn_alias(std::string_view own_name, std::string_view target);
  // Every top-level name of the module whose prefix (its spec and a dot) is
  // `star_prefix` is a name of the module whose prefix is `own_prefix` too.
  void learn_star_import(std::string_view own_prefix, std::string_view star_prefix);

  TextSet names_;
  // The last part of each of names_ (past its last dot), by what comes before it and the
  // dot: the top-level names of a module, found without a scan of every name.
  StringMap<std::vector<std::string>> top_level_names_by_prefix_;
  // Scratch space of the queries.
  mutable ast::NameList expr_names_;
  VisitDependencies* dependencies_ = nullptr;
};

}  // namespace vorn::treeshake
