#include "treeshake/references_counter/stripped_part_reads.h"

#include <string_view>

namespace vorn::treeshake {

namespace {

using Part = StrippedPartReads::Part;

// What reading the name (an attribute, a variable, a literal attribute name) reads.
// Looked at for every name met in code in use until all three are found: by length
// first, so that most names are turned down by one comparison.
Part part_read_by_name(std::string_view name) {
  switch (name.size()) {
    case 5:
      return name == "pydoc" ? Part::Docstrings : Part::None;
    case 6:
      return name == "getdoc" ? Part::Docstrings : Part::None;
    case 7:
      return name == "__doc__" || name == "doctest" ? Part::Docstrings : Part::None;
    case 8:
      // Code that computes with its own line numbers (pyparsing's arity check does)
      // needs every line where it was.
      return name == "f_lineno" || name == "co_lines" ? Part::LineNumbers : Part::None;
    case 9:
      if (name == "signature") return Part::Annotations;
      return name == "tb_lineno" || name == "getlineno" ? Part::LineNumbers : Part::None;
    case 10:
      return name == "extract_tb" ? Part::LineNumbers : Part::None;
    case 12:
      if (name == "__annotate__") return Part::Annotations;
      return name == "getframeinfo" ? Part::LineNumbers : Part::None;
    case 13:
      if (name == "annotationlib" || name == "from_callable") return Part::Annotations;
      return name == "extract_stack" ? Part::LineNumbers : Part::None;
    case 14:
      if (name == "get_type_hints" || name == "getfullargspec" || name == "singledispatch") return Part::Annotations;
      return name == "co_firstlineno" ? Part::LineNumbers : Part::None;
    case 15:
      return name == "__annotations__" || name == "get_annotations" ? Part::Annotations : Part::None;
    case 20:
      return name == "singledispatchmethod" ? Part::Annotations : Part::None;
    default:
      return Part::None;
  }
}

bool is_own_object(const ast::Expr& expr) {
  const auto* name = expr.as<ast::ExprName>();
  return name != nullptr && (name->id == "self" || name->id == "cls");
}

std::string_view last_name_of(const ast::Expr& expr) {
  if (const auto* name = expr.as<ast::ExprName>()) return name->id;
  if (const auto* attribute = expr.as<ast::ExprAttribute>()) return attribute->attr;
  return {};
}

}  // namespace

void StrippedPartReads::note(const ast::Expr& expr, const std::filesystem::path& path) {
  Part part = Part::None;
  std::string_view what;
  switch (expr.kind()) {
    case ast::ExprKind::Attribute: {
      const auto& attribute = *expr.as<ast::ExprAttribute>();
      // A store (`f.__doc__ = text`) reads nothing; `+=` is noted with its statement.
      if (attribute.ctx != ast::ExprContext::Load) return;
      what = attribute.attr;
      // `self.signature(...)` is a method of the class: one of the functions above only
      // when something stored it there, and that store reads its name where it is.
      if (!what.starts_with("__") && is_own_object(*attribute.value)) return;
      part = part_read_by_name(what);
      break;
    }
    case ast::ExprKind::Name: {
      const auto& name = *expr.as<ast::ExprName>();
      if (name.ctx != ast::ExprContext::Load) return;
      what = name.id;
      part = part_read_by_name(what);
      break;
    }
    case ast::ExprKind::StringLiteral: {
      const auto& value = expr.as<ast::ExprStringLiteral>()->value;
      if (value.is_concatenated()) return;
      what = value.parts().front().value;
      // getattr(obj, "__doc__"), vars(cls)["__annotations__"].
      if (what == "__doc__") part = Part::Docstrings;
      if (what == "__annotations__") part = Part::Annotations;
      break;
    }
    case ast::ExprKind::Call: {
      // dataclass(cls) makes fields of a class that no decorator marks.
      const auto& call = *expr.as<ast::ExprCall>();
      what = last_name_of(*call.func);
      if (what == "dataclass" && !call.arguments.args.empty()) part = Part::Annotations;
      // The builtin help() prints docstrings (a variable named help is no call of it).
      if (what == "help" && call.func->is<ast::ExprName>()) part = Part::Docstrings;
      break;
    }
    default:
      return;
  }
  record(part, what, path, expr.range().start);
}

void StrippedPartReads::note_statement(const ast::Stmt& stmt, const std::filesystem::path& path, bool in_use) {
  // `__doc__ += text` reads what it extends.
  if (const auto* augmented = stmt.as<ast::StmtAugAssign>(); augmented && in_use) {
    std::string_view what = last_name_of(*augmented->target);
    record(part_read_by_name(what), what, path, stmt.range().start);
  }
  // `from typing import get_type_hints as hints` reads under another name: the import
  // tells, wherever it stands (in use or not, to be safe).
  const ast::NodeList<ast::Alias>* aliases = nullptr;
  if (const auto* import = stmt.as<ast::StmtImport>()) aliases = &import->names;
  if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) aliases = &import_from->names;
  if (aliases == nullptr) return;
  for (const ast::Alias& alias : *aliases) {
    std::string_view name = alias.name;
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    record(part_read_by_name(name), name, path, alias.range.start);
  }
}

void StrippedPartReads::record(Part part, std::string_view what, const std::filesystem::path& path,
                               uint32_t offset) {
  std::optional<PartRead>* read = part == Part::Docstrings    ? &docstrings
                                  : part == Part::Annotations ? &annotations
                                  : part == Part::LineNumbers ? &line_numbers
                                                              : nullptr;
  if (read == nullptr || *read) return;
  *read = PartRead{std::string(what), path, offset};
}

}  // namespace vorn::treeshake
