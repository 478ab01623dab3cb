#pragma once

// The edits that strip annotations out of a module's text where nothing can read them.
//
// Annotations are evaluated when their definition runs (before Python 3.14, without
// `from __future__ import annotations`), and a library may read them then or later. The
// caller strips annotations only when no code in use reads them (`__annotations__`,
// `typing.get_type_hints`, `inspect.signature`, `functools.singledispatch`, ...); here
// stay, besides, those that the definition's own machinery may read at once:
// - the annotations of a class with a decorator, base or keyword (a dataclass, a
//   NamedTuple, a TypedDict, a model whose metaclass makes fields of them);
// - those of a function with a decorator other than the few builtin ones that read
//   nothing (`staticmethod`, `classmethod`, `property` and its setters, `wraps(...)`,
//   `overload`, `abstractmethod`);
// - an annotation whose evaluation could do something (anything but names, attributes,
//   subscripts, literals, `|`, tuples and lists of those);
// - a bare `x: int` in a function (it makes `x` local) and a bare annotation of anything
//   but a plain name (its target's parts are evaluated).

#include <string_view>
#include <vector>

#include "common/ast/parser/token.h"
#include "common/ast/syntax/nodes.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

// Where an annotated assignment stands.
enum class AnnotationScope { Module, Function, PlainClass, ReadableClass };

enum class AnnotationStrip {
  Keep,
  CutAnnotation,    // `x: int = 1` becomes `x = 1`
  RemoveStatement,  // a bare `x: int` goes
};

AnnotationStrip annotation_strip_of(const ast::StmtAnnAssign& statement, AnnotationScope scope);
bool class_annotations_readable(const ast::StmtClassDef& class_def);
bool function_annotations_readable(const ast::StmtFunctionDef& function);

class AnnotationCutter {
 public:
  AnnotationCutter(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                   std::vector<TextEdit>& edits)
      : text_(text), tokens_(tokens), layout_(layout), edits_(edits) {}

  // The annotations of the function's parameters and its return annotation.
  void cut_function(const ast::StmtFunctionDef& function);
  // `: int` of `x: int = 1`.
  void cut_assigned(const ast::StmtAnnAssign& statement);

 private:
  void cut_parameter(const ast::Parameter& parameter);
  // The index of the first token that starts at or after `offset`.
  size_t token_at(uint32_t offset) const;
  // The end of the annotation `annotation` that a cut from the token at `from` takes:
  // with the closing brackets of the brackets it opened.
  uint32_t annotation_end(size_t from, const ast::Expr& annotation) const;
  void cut(uint32_t start, uint32_t end, bool in_brackets);

  std::string_view text_;
  const std::vector<ast::Token>& tokens_;
  const RemovalLayout& layout_;
  std::vector<TextEdit>& edits_;
};

}  // namespace vorn::treeshake::source_edits
