#pragma once

// Prints syntax trees as Python source in a given style, into one growing buffer.
//
// Separators are written lazily: a statement asks for a number of line endings before
// it, and they are written just before its first text, so that the first statement gets
// none and the separator a definition leaves after itself is only written if something
// follows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/codegen/enclosing_delimiters.h"
#include "common/ast/codegen/precedence.h"
#include "common/ast/codegen/string_escaping.h"
#include "common/ast/codegen/style.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

class Generator {
 public:
  // `source` is the text the tree was parsed from, when there is one: the expression of
  // an f-string `{x=}` field, and of every t-string interpolation, is printed from it as
  // written, since its text is part of the value. Without it they are printed from the tree.
  explicit Generator(Style style, std::string_view source = {});

  void print_statement(const Stmt& stmt);
  void print_expression(const Expr& expr);

  // Room for `bytes` of text, so that the buffer does not grow step by step.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take_text() { return std::move(out_); }

 private:
  // ----- Lines and separators -----
  void request_line_endings(uint8_t count);
  void start_line();
  void indent();
  void dedent();
  void print_body(const NodeList<Stmt>& body);
  void print_block_header_end();

  // ----- Statements -----
  void print_decorators(const NodeList<Decorator>& decorators);
  void print_function_def(const StmtFunctionDef& def);
  void print_class_def(const StmtClassDef& def);
  void print_if(const StmtIf& stmt);
  void print_try(const StmtTry& stmt);
  void print_with(const StmtWith& stmt);
  void print_match(const StmtMatch& stmt);
  void print_import_from(const StmtImportFrom& stmt);
  void print_names(const std::vector<std::string>& names);
  void print_aliases(const NodeList<Alias>& aliases);
  void print_type_params(const TypeParams& params);

  // ----- Expressions -----
  void expr(const Expr& expr, Precedence level);
  void print_parameters(const Parameters& params);
  void print_parameter(const Parameter& param);
  void print_parameter_with_default(const ParameterWithDefault& param);
  void print_arguments(const Arguments& arguments, bool allow_bare_generator);
  void print_comprehensions(const NodeList<Comprehension>& generators);
  void print_subscript_slice(const Expr& slice);
  void print_sequence(const NodeList<Expr>& elts, Precedence level);
  void print_bool_op(const ExprBoolOp& op, Precedence level);
  void print_compare(const ExprCompare& compare, Precedence level);
  void print_lambda(const ExprLambda& lambda, Precedence level);
  void print_starred(const ExprStarred& starred);
  void print_bin_op(const ExprBinOp& op, Precedence level);
  void print_primary(const Expr& expr);

  // ----- Strings -----
  void print_string_literal(const StringLiteral& literal);
  void print_bytes_literal(const BytesLiteral& literal);
  void print_plain_literal(std::string_view value, StringFlags flags, bool is_bytes);
  void print_interpolated_string(const NodeList<InterpolatedStringElement>& elements, StringFlags flags,
                                 char prefix);
  void write_interpolated_string(const NodeList<InterpolatedStringElement>& elements, StringFlags flags,
                                 char prefix, const LiteralDelimiters& delimiters, bool unescaped);
  void print_interpolated_elements(const NodeList<InterpolatedStringElement>& elements,
                                   const LiteralDelimiters& delimiters, bool as_is, bool in_format_spec,
                                   bool ends_literal, bool verbatim_expressions);
  void print_interpolation(const InterpolationElement& element, const LiteralDelimiters& delimiters, bool as_is,
                           bool verbatim_expression);

  // ----- Patterns -----
  // Where a pattern stands: anywhere, as the pattern of `... as name` (an or-pattern at
  // most), or as an alternative of an or-pattern (a closed pattern).
  enum class PatternLevel : uint8_t { Any, OrPattern, Closed };
  void pattern(const Pattern& pattern, PatternLevel level);

  bool has_source_text(Range range) const;

  Style style_;
  char quote_;
  std::string_view source_;
  std::string out_;
  uint32_t indent_depth_ = 0;
  // The indentation of the current depth, written at the start of each line.
  std::string indent_text_;
  uint8_t pending_line_endings_ = 0;
  // Nothing printed yet: the first statement gets no separator.
  bool initial_ = true;
  // Inside the replacement fields of f-strings and t-strings, where a `:` outside
  // brackets would start a format spec.
  uint32_t interpolation_depth_ = 0;
  // The f-strings and t-strings whose fields are being printed.
  EnclosingDelimiters enclosing_;
  // Something in the fields of the outermost f-string or t-string being printed is
  // written as only Python 3.12 and later read it.
  bool field_conflict_ = false;
  // The left spines of operator and primary chains being printed. Chains like
  // `a + b + c ...` and `a.b(c).d ...` are built in a loop, not by recursion, so their
  // depth has no limit; printing them in a loop keeps the stack flat.
  std::vector<const Expr*> spine_;
};

}  // namespace vorn::ast
