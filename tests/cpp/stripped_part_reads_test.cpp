// Which reads of docstrings, annotations and line numbers the counter notes: each name of
// the table as it would be read, and the forms that read nothing.

#include "treeshake/references_counter/stripped_part_reads.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ast/children/walk_children.h"
#include "parse_snippet.h"

namespace vorn::treeshake {
namespace {

// One value for each flag that read_by inspects, and Nothing for when none of them is set.
enum class Read { Nothing, Docstrings, Annotations, LineNumbers };

// What noting every expression of the snippet's statement (and the statement) finds.
Read read_by(std::string_view source) {
  ast::Stmt statement = test::parse_statement(source);
  StrippedPartReads reads;
  // Notes each node before descending: the walk functions hand the children back to these same
  // hooks, so nested expressions are reached by recursion. The findings gather in the referenced
  // object, which is still there once the walk ends.
  struct Walker final : ast::ChildrenVisitor {
    StrippedPartReads& reads;
    explicit Walker(StrippedPartReads& r) : reads(r) {}
    void visit_stmt(const ast::Stmt& stmt) override {
      reads.note_statement(stmt, "m.py", true);
      ast::walk_stmt_children(stmt, *this);
    }
    void visit_expr(const ast::Expr& expr) override {
      reads.note(expr, "m.py");
      ast::walk_expr_children(expr, *this);
    }
  } walker(reads);
  // Starts at the statement itself, not at its children, because "import pydoc" holds no
  // expression and can only be noticed through note_statement.
  walker.visit_stmt(statement);
  // The first flag set wins, so a snippet that sets several reports only the earliest here. A
  // LineNumbers result therefore also shows that the other two flags stayed unset, while a
  // Docstrings result says nothing about the rest.
  if (reads.docstrings) return Read::Docstrings;
  if (reads.annotations) return Read::Annotations;
  if (reads.line_numbers) return Read::LineNumbers;
  return Read::Nothing;
}

struct Case {
  const char* source;
  Read read;
};

class StrippedPartReadsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StrippedPartReadsTest, NotesWhatTheCodeReads) { EXPECT_EQ(read_by(GetParam().source), GetParam().read); }

// Several cases differ only in form. "f.__doc__ += 'more'" reads the old value before storing,
// while "f.__doc__ = 'text'" only stores. "dataclass(C)" is handed a class, while
// "dataclass(frozen=True)" has only a keyword argument. "inspect.signature(f)" counts, but
// "self.signature(node)" does not, though "self.__doc__" is still a read.
INSTANTIATE_TEST_SUITE_P(
    Table, StrippedPartReadsTest,
    ::testing::Values(
        Case{"print(f.__doc__)", Read::Docstrings}, Case{"text = getattr(f, '__doc__')", Read::Docstrings},
        Case{"f.__doc__ += 'more'", Read::Docstrings}, Case{"help(f)", Read::Docstrings},
        Case{"inspect.getdoc(f)", Read::Docstrings}, Case{"import pydoc", Read::Docstrings},
        Case{"doctest.testmod()", Read::Docstrings}, Case{"self.__doc__", Read::Docstrings},
        Case{"f.__annotations__", Read::Annotations}, Case{"from typing import get_type_hints as h", Read::Annotations},
        Case{"inspect.signature(f)", Read::Annotations}, Case{"Signature.from_callable(f)", Read::Annotations},
        Case{"inspect.get_annotations(f)", Read::Annotations}, Case{"getfullargspec(f)", Read::Annotations},
        Case{"singledispatch(f)", Read::Annotations}, Case{"singledispatchmethod(f)", Read::Annotations},
        Case{"import annotationlib", Read::Annotations}, Case{"f.__annotate__", Read::Annotations},
        Case{"C = dataclass(C)", Read::Annotations}, Case{"frame.f_lineno", Read::LineNumbers},
        Case{"tb.tb_lineno", Read::LineNumbers}, Case{"code.co_firstlineno", Read::LineNumbers},
        Case{"code.co_lines()", Read::LineNumbers}, Case{"traceback.extract_stack()", Read::LineNumbers},
        Case{"traceback.extract_tb(tb)", Read::LineNumbers}, Case{"inspect.getframeinfo(frame)", Read::LineNumbers},
        Case{"inspect.getlineno(frame)", Read::LineNumbers},
        // Stores, variables and methods of the object itself read nothing.
        Case{"f.__doc__ = 'text'", Read::Nothing}, Case{"__doc__ = 'text'", Read::Nothing},
        Case{"self.help = help", Read::Nothing}, Case{"self.signature(node)", Read::Nothing},
        Case{"signature = sign(key)", Read::Nothing}, Case{"x = dataclass(frozen=True)", Read::Nothing},
        Case{"obj.doc", Read::Nothing}));

}  // namespace
}  // namespace vorn::treeshake
