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

// An ImportFrom with exactly one alias, named "*".
bool is_star_import(const ast::Stmt& stmt);

// The names has_references_for_stmt judges the statement by.
std::vector<std::string> get_names_for_references(const ast::Stmt& stmt,
                                                  const ast::FullyQualifiedNameProvider& provider);


}  // namespace vorn::treeshake
