#pragma once

// Whether a statement is referenced: the one rule shared by the counter, which decides
// what to count, and the remover, which decides what to keep.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/stmt.h"
#include "common/collections/seeded_hash.h"

namespace vorn::treeshake {

// Implemented by a class that drives a provider over a module and holds counts.
class ReferencesHolder {
 public:
  // True when one of the statement's names has a non-zero count. The names of a star
  // import are the module specs it resolves to (none when it does not resolve); those
  // of every other statement are its fully qualified names.
  bool has_references_for_stmt(const ast::Stmt& stmt) const;

 protected:
  ~ReferencesHolder() = default;

  virtual const ast::FullyQualifiedNameProvider& provider() const = 0;
  // The count of the name in references_counts; 0 when it is not a key.
  virtual uint64_t count_of(std::string_view name) const = 0;
};

// Whether the remover judges the statement by its names: definitions, assignments and
// imports. Everything else stays as it is, with all it holds, and so does an assignment
// that binds names its own names leave out (an element of a list target, or a starred
// one: [a, b] = ..., first, *rest = ...).
bool is_judged_by_names(const ast::Stmt& stmt);

// An assignment (plain, augmented, or annotated with a value) with a target that stores
// into an existing object instead of binding a name: an attribute or an item
// (Config.debug = ..., os.environ[key] = ...), also as an element of a tuple or list
// target. Such a statement changes what code elsewhere reads through that object, and
// its names, resolved without the module's imports, do not say whether it is in use.
bool stores_into_an_object(const ast::Stmt& stmt);

// The value of an assignment, augmented assignment or annotated assignment; nullptr for
// an annotation without a value and for every other statement.
const ast::Expr* get_assigned_value(const ast::Stmt& stmt);

// An ImportFrom with exactly one alias, named "*".
bool is_star_import(const ast::Stmt& stmt);

// The names has_references_for_stmt judges the statement by.
std::vector<std::string> get_names_for_references(const ast::Stmt& stmt,
                                                  const ast::FullyQualifiedNameProvider& provider);


}  // namespace vorn::treeshake
