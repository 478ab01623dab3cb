#pragma once

// Reads, in code in use, of the parts of a module that stripping could cut: docstrings
// (`__doc__`, `inspect.getdoc`, `help`, `pydoc`, `doctest`) and annotations
// (`__annotations__`, `typing.get_type_hints`, `inspect.signature`, `functools.
// singledispatch`, ...), and line numbers of the running code (`f_lineno`,
// `traceback.extract_stack`, ...), which any stripping that moves lines changes. Told by
// the names the code reads, whatever object they are
// read on: `obj.__doc__` on an object nothing bounds may read any docstring, so one
// read keeps that part everywhere. The first read of each part is kept, to say why.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

struct PartRead {
  std::string what;  // the name read, as `__doc__` or `signature`
  std::filesystem::path path;
  uint32_t offset = 0;  // in the module's text
};

struct StrippedPartReads {
  std::optional<PartRead> docstrings;
  std::optional<PartRead> annotations;
  std::optional<PartRead> line_numbers;

  bool all_found() const { return docstrings && annotations && line_numbers; }
  // Notes what `expr`, met in code in use of the module at `path`, reads.
  void note(const ast::Expr& expr, const std::filesystem::path& path);
  // The same for what a statement reads beyond its expressions; `in_use`: whether it
  // stands in code in use.
  void note_statement(const ast::Stmt& stmt, const std::filesystem::path& path, bool in_use);

  enum class Part : uint8_t { None, Docstrings, Annotations, LineNumbers };

 private:
  void record(Part part, std::string_view what, const std::filesystem::path& path, uint32_t offset);
};

}  // namespace vorn::treeshake
