#include "treeshake/references_counter/stripped_part_reads.h"

#include <string_view>

namespace vorn::treeshake {

namespace {

using Part = StrippedPartReads::Part;

// What reading the name (an attribute, a variable, a literal attribute name) reads.
Part part_read_by_name(std::string_view name) {
  if (name.size() < 4) return Part::None;
  if (name == "__doc__" || name == "getdoc" || name == "pydoc" || name == "doctest") return Part::Docstrings;
  if (name == "__annotations__" || name == "__annotate__" || name == "annotationlib" || name == "get_type_hints" ||
      name == "get_annotations" || name == "signature" || name == "from_callable" || name == "getfullargspec" ||
      name == "singledispatch" || name == "singledispatchmethod") {
    return Part::Annotations;
  }
  // Code that computes with its own line numbers (pyparsing's arity check does) needs
  // every line where it was.
  if (name == "f_lineno" || name == "tb_lineno" || name == "co_firstlineno" || name == "co_lines" ||
      name == "extract_stack" || name == "extract_tb" || name == "getframeinfo" || name == "getlineno") {
    return Part::LineNumbers;
  }
  return Part::None;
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
