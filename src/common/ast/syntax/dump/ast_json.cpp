/*
 * Turns a parsed module into JSON shaped like the tree of Python's ast module, appending to one
 * string in a single recursive walk. A std::visit on each statement, expression or pattern picks
 * the overload for its kind, which opens an object, writes each key followed by its value, and
 * closes it, with source positions where ast has them. Nothing checks the nesting, so every key
 * must be followed by exactly one value. The pieces of f-strings and t-strings are first gathered
 * in a flat list, so that neighbouring text can merge before it is written. Ranges are offsets
 * into the text given along with the module, so the two must belong together.
 */
#include "common/ast/syntax/dump/ast_json.h"

#include "common/ast/syntax/dump/line_index.h"

namespace vorn::ast {

namespace {

// The names are those of the ast classes, as they end up in `_type`. The switch has no default, so
// a compiler that warns about unhandled enumerators can point here when one is added.
const char* operator_name(Operator op) {
  switch (op) {
    case Operator::Add: return "Add";
    case Operator::Sub: return "Sub";
    case Operator::Mult: return "Mult";
    case Operator::MatMult: return "MatMult";
    case Operator::Div: return "Div";
    case Operator::Mod: return "Mod";
    case Operator::Pow: return "Pow";
    case Operator::LShift: return "LShift";
    case Operator::RShift: return "RShift";
    case Operator::BitOr: return "BitOr";
    case Operator::BitXor: return "BitXor";
    case Operator::BitAnd: return "BitAnd";
    case Operator::FloorDiv: return "FloorDiv";
  }
  return "?";
}

const char* unary_operator_name(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Invert: return "Invert";
    case UnaryOperator::Not: return "Not";
    case UnaryOperator::UAdd: return "UAdd";
    case UnaryOperator::USub: return "USub";
  }
  return "?";
}

const char* comparison_operator_name(CmpOperator op) {
  switch (op) {
    case CmpOperator::Eq: return "Eq";
    case CmpOperator::NotEq: return "NotEq";
    case CmpOperator::Lt: return "Lt";
    case CmpOperator::LtE: return "LtE";
    case CmpOperator::Gt: return "Gt";
    case CmpOperator::GtE: return "GtE";
    case CmpOperator::Is: return "Is";
    case CmpOperator::IsNot: return "IsNot";
    case CmpOperator::In: return "In";
    case CmpOperator::NotIn: return "NotIn";
  }
  return "?";
}

const char* context_name(ExprContext ctx) {
  switch (ctx) {
    case ExprContext::Load: return "Load";
    case ExprContext::Store: return "Store";
    case ExprContext::Del: return "Del";
  }
  return "?";
}

// ast stores a conversion as a character code, or -1 for none: `!r` gives 114. interpolation()
// relies on the negative value to tell that no conversion was written.
int conversion_code(ConversionFlag flag) {
  switch (flag) {
    case ConversionFlag::None: return -1;
    case ConversionFlag::Str: return 's';
    case ConversionFlag::Repr: return 'r';
    case ConversionFlag::Ascii: return 'a';
  }
  return -1;
}

// Plain comparisons rather than std::isspace, which depends on the locale and is undefined for
// negative char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A piece of an f-string or t-string value on its way to ast's list of values: literal
// text (from a plain string part, a literal element, or the text of a debug field) or a
// replacement field. Adjacent literal pieces merge into one Constant.
struct ValuePiece {
  // Source span of the piece; values() takes the start of a run from its first piece and the end
  // from its last.
  Range range;
  // Points into the syntax tree, so the tree must outlive the piece. Null for a debug text or a
  // field.
  const std::string* literal = nullptr;
  std::string debug_text;  // the `{x=}` text, when this literal piece is one
  // Set for a replacement field alone; values() tests it to tell fields from text.
  const InterpolationElement* field = nullptr;
};

// Keeps a reference to the output string and a view of the source, so both must outlive the
// writer.
class AstJsonWriter {
 public:
  AstJsonWriter(std::string& out, std::string_view text) : out_(out), text_(text), lines_(text) {}

  // Opens the object by hand and writes no positions, since ast's Module has none. `type_ignores`
  // is written empty, and the final brace comes with it.
  void module(const ModModule& module) {
    out_ += "{\"_type\":\"Module\"";
    key("body");
    stmts(module.body);
    key("type_ignores");
    out_ += "[]}";
  }

 private:
  // ----- JSON primitives -----

  void open(const char* type) {
    // `_type` goes first in each node, without a comma; this is what lets key() put a comma before
    // every later member.
    out_ += "{\"_type\":\"";
    out_ += type;
    out_ += '"';
  }
  void close() { out_ += '}'; }
  // Positions come last, so a node's own members must all be written before this call.
  void close(Range range) {
    positions(range);
    out_ += '}';
  }
  void key(const char* name) {
    // The leading comma needs a member before it in the same object, which open() provides. The
    // name is not escaped, so it must be plain text without quotes or backslashes.
    out_ += ",\"";
    out_ += name;
    out_ += "\":";
  }
  void null() { out_ += "null"; }
  void integer(long long value) { out_ += std::to_string(value); }
  // For nodes without fields or positions, such as operators and contexts: Add becomes
  // {"_type":"Add"}.
  void simple_node(const char* type) {
    open(type);
    close();
  }

  // The range is half open, so the end position is that of the offset just after the node's last
  // character.
  void positions(Range range) {
    LineColumn start = lines_.locate(range.start);
    LineColumn end = lines_.locate(range.end);
    key("lineno");
    integer(start.line);
    key("col_offset");
    integer(start.column);
    key("end_lineno");
    integer(end.line);
    key("end_col_offset");
    integer(end.column);
  }

  void escaped_unit(unsigned unit) {
    static const char* kHex = "0123456789abcdef";
    out_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out_ += kHex[(unit >> shift) & 15];
  }

  // A JSON string of UTF-8 text (surrogates encoded as three bytes allowed), ASCII only.
  void string(std::string_view value) {
    out_ += '"';
    size_t i = 0;
    while (i < value.size()) {
      // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would
      // then compare as negative.
      auto c = static_cast<unsigned char>(value[i]);
      if (c < 0x80) {
        switch (c) {
          case '"': out_ += "\\\""; break;
          case '\\': out_ += "\\\\"; break;
          case '\n': out_ += "\\n"; break;
          case '\r': out_ += "\\r"; break;
          case '\t': out_ += "\\t"; break;
          case '\b': out_ += "\\b"; break;
          case '\f': out_ += "\\f"; break;
          default:
            if (c < 0x20) {
              escaped_unit(c);
            } else {
              out_ += static_cast<char>(c);
            }
        }
        ++i;
        continue;
      }
      // The lead byte gives the length of the sequence. Nothing is validated here: the text is
      // taken to be UTF-8.
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // A sequence cut short by the end of the text is clamped, so that the loop below does not
      // read past it.
      if (i + length > value.size()) length = value.size() - i;
      char32_t cp = length == 4   ? c & 0x07
                    : length == 3 ? c & 0x0F
                                  : c & 0x1F;
      for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(value[i + k]) & 0x3F);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        escaped_unit(0xD800 + (cp >> 10));
        escaped_unit(0xDC00 + (cp & 0x3FF));
      } else {
        escaped_unit(cp);
      }
      i += length;
    }
    out_ += '"';
  }

  void optional_string(const std::optional<std::string>& value) {
    if (value) {
      string(*value);
    } else {
      null();
    }
  }

  // Wraps a constant in an object naming its type, so a reader can tell the string "1" from the
  // integer 1: {"str":"1"} against {"int":"1"}. Numbers travel as strings too, which spares them
  // the precision limits of JSON readers. The tag itself is not escaped.
  void tagged(const char* tag, std::string_view value) {
    out_ += "{\"";
    out_ += tag;
    out_ += "\":";
    string(value);
    out_ += '}';
  }

  // Bytes need not be valid UTF-8, so they are written as two hex digits each: 41 FF becomes
  // {"bytes":"41ff"}.
  void bytes_value(std::string_view value) {
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(value.size() * 2);
    for (char c : value) {
      // Without the cast a negative char would shift to a negative index into kHex.
      hex += kHex[static_cast<unsigned char>(c) >> 4];
      hex += kHex[static_cast<unsigned char>(c) & 15];
    }
    tagged("bytes", hex);
  }

  // Commas are placed here, so `each` must write exactly one JSON value per item; writing nothing
  // would leave a stray comma.
  template <class List, class F>
  void list(const List& items, F&& each) {
    out_ += '[';
    bool first = true;
    for (const auto& item : items) {
      if (!first) out_ += ',';
      first = false;
      each(item);
    }
    out_ += ']';
  }

  // ----- Statements -----

  void stmts(const NodeList<Stmt>& body) {
    list(body, [&](const Stmt& s) { stmt(s); });
  }

  void exprs(const NodeList<Expr>& items) {
    list(items, [&](const Expr& e) { expr(e); });
  }

  // An absent child is written as null, where ast has None, so the key is present in either case.
  void optional_expr(const OptionalBox<Expr>& e) {
    if (e) {
      expr(*e);
    } else {
      null();
    }
  }

  void names(const std::vector<std::string>& items) {
    list(items, [&](const std::string& s) { string(s); });
  }

  // ast has no decorator node: the list holds the bare expressions, and the Decorator wrapper is
  // left out.
  void decorators(const NodeList<Decorator>& items) {
    list(items, [&](const Decorator& d) { expr(*d.expression); });
  }

  void type_params(const OptionalBox<TypeParams>& params) {
    // ast has an empty list, not None, for a definition without type parameters.
    if (!params) {
      out_ += "[]";
      return;
    }
    list(params->type_params, [&](const TypeParam& p) { type_param(p); });
  }

  void type_param(const TypeParam& param) {
    if (const auto* var = std::get_if<TypeParamTypeVar>(&param.node)) {
      open("TypeVar");
      key("name");
      string(var->name);
      key("bound");
      optional_expr(var->bound);
      key("default_value");
      optional_expr(var->default_value);
      close(var->range);
    } else if (const auto* spec = std::get_if<TypeParamParamSpec>(&param.node)) {
      open("ParamSpec");
      key("name");
      string(spec->name);
      key("default_value");
      optional_expr(spec->default_value);
      close(spec->range);
    } else {
      // The remaining alternative. Should the variant gain a fourth kind, std::get would throw
      // std::bad_variant_access here until a branch is added.
      const auto& tuple = std::get<TypeParamTypeVarTuple>(param.node);
      open("TypeVarTuple");
      key("name");
      string(tuple.name);
      key("default_value");
      optional_expr(tuple.default_value);
      close(tuple.range);
    }
  }

  void stmt(const Stmt& s) {
    // The overload is chosen at compile time for each alternative of the variant, so a new
    // statement kind needs its own stmt_node before this compiles.
    std::visit([&](const auto& node) { stmt_node(node); }, s.node);
  }

  void stmt_node(const StmtFunctionDef& s) {
    open(s.is_async ? "AsyncFunctionDef" : "FunctionDef");
    key("name");
    string(s.name);
    key("args");
    // May pass null, which parameters() writes as an empty `arguments` node.
    parameters(s.parameters.get());
    key("body");
    stmts(s.body);
    key("decorator_list");
    decorators(s.decorators);
    key("returns");
    optional_expr(s.returns);
    key("type_comment");
    // The key is written because ast's node has the field; here its value is null for every
    // function.
    null();
    key("type_params");
    type_params(s.type_params);
    close(s.range);
  }

  void stmt_node(const StmtClassDef& s) {
    open("ClassDef");
    key("name");
    string(s.name);
    key("bases");
    // `class A:` has no arguments at all, yet ast gives it empty lists for both bases and
    // keywords, the same as `class A():`.
    if (s.arguments) {
      exprs(s.arguments->args);
    } else {
      out_ += "[]";
    }
    key("keywords");
    if (s.arguments) {
      keywords(s.arguments->keywords);
    } else {
      out_ += "[]";
    }
    key("body");
    stmts(s.body);
    key("decorator_list");
    decorators(s.decorators);
    key("type_params");
    type_params(s.type_params);
    close(s.range);
  }

  void stmt_node(const StmtReturn& s) {
    open("Return");
    key("value");
    optional_expr(s.value);
    close(s.range);
  }

  void stmt_node(const StmtDelete& s) {
    open("Delete");
    key("targets");
    exprs(s.targets);
    close(s.range);
  }

  void stmt_node(const StmtTypeAlias& s) {
    open("TypeAlias");
    key("name");
    // An expression node here, unlike the plain string used for the name of a function or class.
    expr(*s.name);
    key("type_params");
    type_params(s.type_params);
    key("value");
    expr(*s.value);
    close(s.range);
  }

  void stmt_node(const StmtAssign& s) {
    open("Assign");
    key("targets");
    exprs(s.targets);
    key("value");
    expr(*s.value);
    key("type_comment");
    null();
    close(s.range);
  }

  void stmt_node(const StmtAugAssign& s) {
    open("AugAssign");
    key("target");
    expr(*s.target);
    key("op");
    simple_node(operator_name(s.op));
    key("value");
    expr(*s.value);
    close(s.range);
  }

  void stmt_node(const StmtAnnAssign& s) {
    open("AnnAssign");
    key("target");
    expr(*s.target);
    key("annotation");
    expr(*s.annotation);
    key("value");
    optional_expr(s.value);
    key("simple");
    // ast declares this field as an int, so it is written as 1 or 0 rather than as a JSON boolean.
    integer(s.simple ? 1 : 0);
    close(s.range);
  }

  void stmt_node(const StmtFor& s) {
    open(s.is_async ? "AsyncFor" : "For");
    key("target");
    expr(*s.target);
    key("iter");
    expr(*s.iter);
    key("body");
    stmts(s.body);
    key("orelse");
    stmts(s.orelse);
    key("type_comment");
    null();
    close(s.range);
  }

  void stmt_node(const StmtWhile& s) {
    open("While");
    key("test");
    expr(*s.test);
    key("body");
    stmts(s.body);
    key("orelse");
    stmts(s.orelse);
    close(s.range);
  }

  // ast nests each elif as an If in the orelse of the one before; the nested If spans
  // from its `elif` to the end of the whole statement.
  void stmt_node(const StmtIf& s) {
    open("If");
    key("test");
    expr(*s.test);
    key("body");
    stmts(s.body);
    key("orelse");
    elif_else(s.elif_else_clauses, 0, s.range.end);
    close(s.range);
  }

  // Writes the `orelse` list for the clauses from `index` on, calling itself once for each elif.
  // For `if a … elif b … else …` the first call writes one If testing b, and the second writes the
  // else body as that If's orelse. A long elif chain therefore uses stack in proportion to its
  // length.
  void elif_else(const NodeList<ElifElseClause>& clauses, size_t index, uint32_t end) {
    // The chain ended without an else, or there was no clause to begin with.
    if (index == clauses.size()) {
      out_ += "[]";
      return;
    }
    const ElifElseClause& clause = clauses[index];
    // A clause without a test is the else: its statements are the list itself, not wrapped in an
    // If. The recursion stops here, so an else has to be the last clause.
    if (!clause.test) {
      stmts(clause.body);
      return;
    }
    // `orelse` is a list even when it holds nothing but the nested If.
    out_ += '[';
    open("If");
    key("test");
    expr(*clause.test);
    key("body");
    stmts(clause.body);
    key("orelse");
    elif_else(clauses, index + 1, end);
    close(Range{clause.range.start, end});
    out_ += ']';
  }

  void stmt_node(const StmtWith& s) {
    open(s.is_async ? "AsyncWith" : "With");
    key("items");
    list(s.items, [&](const WithItem& item) {
      open("withitem");
      key("context_expr");
      expr(*item.context_expr);
      key("optional_vars");
      optional_expr(item.optional_vars);
      // ast gives a withitem no positions, hence the close without a range.
      close();
    });
    key("body");
    stmts(s.body);
    key("type_comment");
    null();
    close(s.range);
  }

  void stmt_node(const StmtMatch& s) {
    open("Match");
    key("subject");
    expr(*s.subject);
    key("cases");
    list(s.cases, [&](const MatchCase& c) {
      open("match_case");
      key("pattern");
      pattern(*c.pattern);
      key("guard");
      optional_expr(c.guard);
      key("body");
      stmts(c.body);
      // No positions here either: match_case has none in ast.
      close();
    });
    close(s.range);
  }

  void stmt_node(const StmtRaise& s) {
    open("Raise");
    key("exc");
    optional_expr(s.exc);
    key("cause");
    optional_expr(s.cause);
    close(s.range);
  }

  void stmt_node(const StmtTry& s) {
    open(s.is_star ? "TryStar" : "Try");
    key("body");
    stmts(s.body);
    key("handlers");
    // A bare `except:` has null for both type and name. Unlike withitem and match_case, a handler
    // does carry positions.
    list(s.handlers, [&](const ExceptHandler& h) {
      open("ExceptHandler");
      key("type");
      optional_expr(h.type);
      key("name");
      optional_string(h.name);
      key("body");
      stmts(h.body);
      close(h.range);
    });
    key("orelse");
    stmts(s.orelse);
    key("finalbody");
    stmts(s.finalbody);
    close(s.range);
  }

  void stmt_node(const StmtAssert& s) {
    open("Assert");
    key("test");
    expr(*s.test);
    key("msg");
    optional_expr(s.msg);
    close(s.range);
  }

  // Shared by both import statements; `asname` is null when there is no `as`.
  void aliases(const NodeList<Alias>& items) {
    list(items, [&](const Alias& a) {
      open("alias");
      key("name");
      string(a.name);
      key("asname");
      optional_string(a.asname);
      close(a.range);
    });
  }

  void stmt_node(const StmtImport& s) {
    open("Import");
    key("names");
    aliases(s.names);
    close(s.range);
  }

  void stmt_node(const StmtImportFrom& s) {
    open("ImportFrom");
    key("module");
    // Null when no module is named: in ast `from . import x` has a null module and level 1.
    optional_string(s.module);
    key("names");
    aliases(s.names);
    key("level");
    integer(s.level);
    close(s.range);
  }

  void stmt_node(const StmtGlobal& s) {
    open("Global");
    key("names");
    // Plain strings, not Name nodes, as in ast.
    names(s.names);
    close(s.range);
  }

  void stmt_node(const StmtNonlocal& s) {
    open("Nonlocal");
    key("names");
    names(s.names);
    close(s.range);
  }

  void stmt_node(const StmtExpr& s) {
    open("Expr");
    key("value");
    expr(*s.value);
    close(s.range);
  }

  void stmt_node(const StmtPass& s) {
    open("Pass");
    close(s.range);
  }

  void stmt_node(const StmtBreak& s) {
    open("Break");
    close(s.range);
  }

  void stmt_node(const StmtContinue& s) {
    open("Continue");
    close(s.range);
  }

  // ----- Parameters, arguments, comprehensions -----

  void arg(const Parameter& p) {
    // The default value is left out here, since ast keeps defaults in separate lists of the
    // enclosing `arguments`.
    open("arg");
    key("arg");
    string(p.name);
    key("annotation");
    optional_expr(p.annotation);
    key("type_comment");
    null();
    close(p.range);
  }

  void optional_arg(const OptionalBox<Parameter>& p) {
    if (p) {
      arg(*p);
    } else {
      null();
    }
  }

  // `parameters` may be null: a lambda without parameters.
  void parameters(const Parameters* p) {
    open("arguments");
    static const Parameters kNone{};
    if (!p) p = &kNone;
    auto args = [&](const NodeList<ParameterWithDefault>& items) {
      list(items, [&](const ParameterWithDefault& item) { arg(item.parameter); });
    };
    key("posonlyargs");
    args(p->posonlyargs);
    key("args");
    args(p->args);
    key("vararg");
    optional_arg(p->vararg);
    key("kwonlyargs");
    args(p->kwonlyargs);
    key("kw_defaults");
    // Runs parallel to `kwonlyargs`, with null where there is no default: `def f(*, a, b=1)` gives
    // null and then 1. Dropping the nulls would break the pairing by index.
    list(p->kwonlyargs, [&](const ParameterWithDefault& item) { optional_expr(item.default_value); });
    key("kwarg");
    optional_arg(p->kwarg);
    key("defaults");
    out_ += '[';
    bool first = true;
    // Unlike kw_defaults, this list skips parameters without a default, and ast matches it to the
    // last positional parameters. `def f(a, b=1, /, c=2)` gives 1 and 2, belonging to b and c, so
    // the positional-only group must come first.
    for (const auto* group : {&p->posonlyargs, &p->args}) {
      for (const ParameterWithDefault& item : *group) {
        if (!item.default_value) continue;
        if (!first) out_ += ',';
        first = false;
        expr(*item.default_value);
      }
    }
    out_ += ']';
    close();
  }

  void keywords(const NodeList<Keyword>& items) {
    list(items, [&](const Keyword& k) {
      open("keyword");
      key("arg");
      // Null for `**kwargs` in a call or class header, as ast has it.
      optional_string(k.arg);
      key("value");
      expr(*k.value);
      close(k.range);
    });
  }

  void generators(const NodeList<Comprehension>& items) {
    list(items, [&](const Comprehension& c) {
      open("comprehension");
      key("target");
      expr(*c.target);
      key("iter");
      expr(*c.iter);
      key("ifs");
      exprs(c.ifs);
      key("is_async");
      integer(c.is_async ? 1 : 0);
      // A comprehension clause has no positions in ast.
      close();
    });
  }

  // ----- Expressions -----

  void expr(const Expr& e) {
    // As for statements, each expression kind needs its own expr_node. The recursion goes as deep
    // as the expression nests.
    std::visit([&](const auto& node) { expr_node(node); }, e.node);
  }

  void expr_node(const ExprBoolOp& e) {
    open("BoolOp");
    key("op");
    simple_node(e.op == BoolOperator::And ? "And" : "Or");
    key("values");
    exprs(e.values);
    close(e.range);
  }

  void expr_node(const ExprNamedExpr& e) {
    open("NamedExpr");
    key("target");
    expr(*e.target);
    key("value");
    expr(*e.value);
    close(e.range);
  }

  void expr_node(const ExprBinOp& e) {
    open("BinOp");
    key("left");
    expr(*e.left);
    key("op");
    simple_node(operator_name(e.op));
    key("right");
    expr(*e.right);
    close(e.range);
  }

  void expr_node(const ExprUnaryOp& e) {
    open("UnaryOp");
    key("op");
    simple_node(unary_operator_name(e.op));
    key("operand");
    expr(*e.operand);
    close(e.range);
  }

  void expr_node(const ExprLambda& e) {
    open("Lambda");
    key("args");
    parameters(e.parameters.get());
    key("body");
    expr(*e.body);
    close(e.range);
  }

  void expr_node(const ExprIfExp& e) {
    open("IfExp");
    key("test");
    expr(*e.test);
    key("body");
    expr(*e.body);
    key("orelse");
    expr(*e.orelse);
    close(e.range);
  }

  void expr_node(const ExprDict& e) {
    open("Dict");
    key("keys");
    // Keys and values are two lists made from the same items in the same order, so they pair up by
    // index. An unpacked `**d` has a null key, with d in the values.
    list(e.items, [&](const DictItem& item) { optional_expr(item.key); });
    key("values");
    list(e.items, [&](const DictItem& item) { expr(*item.value); });
    close(e.range);
  }

  void expr_node(const ExprSet& e) {
    open("Set");
    key("elts");
    exprs(e.elts);
    close(e.range);
  }

  void expr_node(const ExprListComp& e) {
    open("ListComp");
    key("elt");
    expr(*e.elt);
    key("generators");
    generators(e.generators);
    close(e.range);
  }

  void expr_node(const ExprSetComp& e) {
    open("SetComp");
    key("elt");
    expr(*e.elt);
    key("generators");
    generators(e.generators);
    close(e.range);
  }

  void expr_node(const ExprDictComp& e) {
    open("DictComp");
    key("key");
    expr(*e.key);
    key("value");
    expr(*e.value);
    key("generators");
    generators(e.generators);
    close(e.range);
  }

  void expr_node(const ExprGeneratorExp& e) {
    open("GeneratorExp");
    key("elt");
    expr(*e.elt);
    key("generators");
    generators(e.generators);
    close(e.range);
  }

  void expr_node(const ExprAwait& e) {
    open("Await");
    key("value");
    expr(*e.value);
    close(e.range);
  }

  void expr_node(const ExprYield& e) {
    open("Yield");
    key("value");
    optional_expr(e.value);
    close(e.range);
  }

  void expr_node(const ExprYieldFrom& e) {
    open("YieldFrom");
    key("value");
    expr(*e.value);
    close(e.range);
  }

  void expr_node(const ExprCompare& e) {
    open("Compare");
    key("left");
    expr(*e.left);
    key("ops");
    // ast keeps a chained comparison flat: `a < b <= c` has left a, ops Lt and LtE, and
    // comparators b and c. Operator i stands before comparator i.
    list(e.ops, [&](CmpOperator op) { simple_node(comparison_operator_name(op)); });
    key("comparators");
    exprs(e.comparators);
    close(e.range);
  }

  void expr_node(const ExprCall& e) {
    open("Call");
    key("func");
    expr(*e.func);
    key("args");
    exprs(e.arguments.args);
    key("keywords");
    keywords(e.arguments.keywords);
    close(e.range);
  }

  void expr_node(const ExprFString& e) {
    // All the implicitly joined parts go into one list, so text can merge across them: "a" f"b{x}"
    // gives one Constant "ab" and then the field.
    std::vector<ValuePiece> pieces;
    for (const FStringValuePart& part : e.value.parts()) {
      if (const auto* literal = std::get_if<StringLiteral>(&part.node)) {
        pieces.push_back(ValuePiece{literal->range, &literal->value, {}, nullptr});
      } else {
        add_pieces(std::get<FStringPart>(part.node).elements, pieces);
      }
    }
    open("JoinedStr");
    key("values");
    values(pieces, false);
    close(e.range);
  }

  void expr_node(const ExprTString& e) {
    std::vector<ValuePiece> pieces;
    // Every part is a t-string part, so there is no plain string case as for f-strings.
    for (const TStringPart& part : e.value.parts()) add_pieces(part.elements, pieces);
    open("TemplateStr");
    key("values");
    values(pieces, true);
    close(e.range);
  }

  // Appends to `pieces` instead of replacing it, so a caller can gather several parts in source
  // order. Serves format specs as well.
  void add_pieces(const NodeList<InterpolatedStringElement>& elements, std::vector<ValuePiece>& pieces) {
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element.node)) {
        pieces.push_back(ValuePiece{literal->range, &literal->value, {}, nullptr});
        continue;
      }
      const auto& field = std::get<InterpolationElement>(element.node);
      if (field.debug_text) {
        // ast puts the text of `{x = }` before the field, comments left out, and spans
        // it from after the brace to where the conversion, format spec or brace begins.
        const DebugText& debug = *field.debug_text;
        Range expression = field.expression->range();
        // The start skips the opening brace. `literal` stays null, which makes values() fall back
        // to debug_text.
        ValuePiece piece{Range{field.range.start + 1, debug_text_end(expression.end)}, nullptr, debug.leading, nullptr};
        // Copied from the source rather than rebuilt from the tree, so spelling and spacing inside
        // the expression survive: `{x+1=}` gives "x+1=".
        piece.debug_text += text_.substr(expression.start, expression.end - expression.start);
        piece.debug_text += debug.trailing;
        pieces.push_back(std::move(piece));
      }
      // Comes after the debug text, so f"{x=}" yields the Constant "x=" followed by the field.
      pieces.push_back(ValuePiece{field.range, nullptr, {}, &field});
    }
  }

  // From the end of a debug field's expression: past its closing parentheses and the
  // `=`, then past white space and comments.
  uint32_t debug_text_end(uint32_t pos) {
    // After the first `=`, a closing parenthesis or another `=` ends the scan. In `{(x) = !r}`,
    // starting after x, it passes `)`, the space, `=` and the next space, then stops at `!`.
    bool seen_equal = false;
    while (pos < text_.size()) {
      char c = text_[pos];
      // Runs to the line break but not over it; the next pass takes the break as white space.
      // Characters such as `}` or `:` inside the comment thus cannot end the scan.
      if (c == '#') {
        while (pos < text_.size() && text_[pos] != '\n' && text_[pos] != '\r') ++pos;
      } else if (is_space(c) || (!seen_equal && c == ')')) {
        ++pos;
      } else if (!seen_equal && c == '=') {
        seen_equal = true;
        ++pos;
      } else {
        break;
      }
    }
    return pos;
  }

  // Writes the values list: runs of literal pieces become one Constant (none when the
  // run's text is empty), spanning from the run's first piece to its last.
  void values(const std::vector<ValuePiece>& pieces, bool templated) {
    out_ += '[';
    bool first = true;
    size_t i = 0;
    while (i < pieces.size()) {
      // Written before it is known whether the run has any text; the empty case below takes it
      // back.
      if (!first) out_ += ',';
      if (pieces[i].field) {
        first = false;
        interpolation(*pieces[i].field, templated);
        ++i;
        continue;
      }
      std::string text;
      Range range{pieces[i].range.start, pieces[i].range.end};
      // The first piece is known not to be a field, so this consumes at least one piece and the
      // outer loop moves on even when the text is empty.
      while (i < pieces.size() && !pieces[i].field) {
        text += pieces[i].literal ? *pieces[i].literal : pieces[i].debug_text;
        range.end = pieces[i].range.end;
        ++i;
      }
      if (text.empty()) {
        // Removes the comma written above. When nothing precedes the run there was no comma, and
        // popping would eat the opening bracket.
        if (!first) out_.pop_back();
        continue;
      }
      first = false;
      constant_string(text, nullptr, range);
    }
    out_ += ']';
  }

  void interpolation(const InterpolationElement& field, bool templated) {
    open(templated ? "Interpolation" : "FormattedValue");
    key("value");
    expr(*field.expression);
    // The `str` field exists in ast's Interpolation but not in FormattedValue.
    if (templated) {
      key("str");
      string(interpolation_text(field));
    }
    key("conversion");
    int conversion = conversion_code(field.conversion);
    // A debug field without conversion or format spec shows the repr, so `{x=}` gets 114. `{x=!s}`
    // keeps its own conversion, and `{x=:>5}` stays at -1 because the spec formats the value
    // itself.
    if (conversion < 0 && field.debug_text && !field.format_spec) conversion = 'r';
    integer(conversion);
    key("format_spec");
    if (field.format_spec) {
      // ast's format spec spans from the `:` to the closing brace of the field.
      const InterpolatedStringFormatSpec& spec = *field.format_spec;
      std::vector<ValuePiece> pieces;
      add_pieces(spec.elements, pieces);
      open("JoinedStr");
      key("values");
      // Passed down so that fields nested inside the spec get the same node type as the outer one.
      values(pieces, templated);
      close(Range{spec.range.start - 1, spec.range.end});
    } else {
      null();
    }
    close(field.range);
  }

  // The source text of a t-string field's expression: from after the `{`, leading white
  // space kept, to the end of the expression and of any parentheses around it.
  std::string_view interpolation_text(const InterpolationElement& field) {
    uint32_t start = field.range.start + 1;
    uint32_t end = field.expression->range().end;
    uint32_t i = end;
    // Looks over white space and parentheses, but `end` moves only past a `)`. For `{(x) }` it
    // advances over the `)` and the space, and the result is "(x)" without the trailing space. The
    // field's end bounds the search.
    while (i < field.range.end && (is_space(text_[i]) || text_[i] == ')')) {
      ++i;
      if (text_[i - 1] == ')') end = i;
    }
    return text_.substr(start, end - start);
  }

  void constant_string(std::string_view value, const char* kind, Range range) {
    open("Constant");
    key("value");
    tagged("str", value);
    key("kind");
    // `kind` marks the `u` prefix; other strings have null.
    if (kind) {
      string(kind);
    } else {
      null();
    }
    close(range);
  }

  void expr_node(const ExprStringLiteral& e) {
    std::string value;
    for (const StringLiteral& part : e.value.parts()) value += part.value;
    // The first part alone decides: u"a" "b" has kind "u", while "a" u"b" has null. The emptiness
    // test must come first, as front() on an empty list is undefined.
    bool unicode = !e.value.parts().empty() && e.value.parts().front().flags.unicode;
    constant_string(value, unicode ? "u" : nullptr, e.range);
  }

  void expr_node(const ExprBytesLiteral& e) {
    std::string value;
    // The parts are joined before encoding, so the whole concatenation becomes one hex string.
    for (const BytesLiteral& part : e.value.parts()) value += part.value;
    open("Constant");
    key("value");
    bytes_value(value);
    key("kind");
    null();
    close(e.range);
  }

  // `value_json` is copied as it is, so it must be valid JSON. Python's None is passed as
  // {"None":null}, which keeps it apart from the bare null that marks an absent child.
  void constant(const char* value_json, Range range) {
    open("Constant");
    key("value");
    out_ += value_json;
    key("kind");
    null();
    close(range);
  }

  void expr_node(const ExprNumberLiteral& e) {
    open("Constant");
    key("value");
    // The text goes out without being parsed or normalised here; only the tag depends on the kind.
    tagged(e.kind == NumberKind::Int ? "int" : e.kind == NumberKind::Float ? "float" : "complex", e.text);
    key("kind");
    null();
    close(e.range);
  }

  void expr_node(const ExprBooleanLiteral& e) { constant(e.value ? "{\"bool\":true}" : "{\"bool\":false}", e.range); }
  void expr_node(const ExprNoneLiteral& e) { constant("{\"None\":null}", e.range); }
  void expr_node(const ExprEllipsisLiteral& e) { constant("{\"Ellipsis\":null}", e.range); }

  void expr_node(const ExprAttribute& e) {
    open("Attribute");
    key("value");
    expr(*e.value);
    key("attr");
    string(e.attr);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprSubscript& e) {
    open("Subscript");
    key("value");
    expr(*e.value);
    key("slice");
    expr(*e.slice);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprStarred& e) {
    open("Starred");
    key("value");
    expr(*e.value);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprName& e) {
    open("Name");
    key("id");
    string(e.id);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprList& e) {
    open("List");
    key("elts");
    exprs(e.elts);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprTuple& e) {
    open("Tuple");
    key("elts");
    exprs(e.elts);
    key("ctx");
    simple_node(context_name(e.ctx));
    close(e.range);
  }

  void expr_node(const ExprSlice& e) {
    open("Slice");
    key("lower");
    // Any bound may be missing: in `a[:5]` lower and step are null.
    optional_expr(e.lower);
    key("upper");
    optional_expr(e.upper);
    key("step");
    optional_expr(e.step);
    close(e.range);
  }

  // ----- Patterns -----

  void patterns(const NodeList<Pattern>& items) {
    list(items, [&](const Pattern& p) { pattern(p); });
  }

  void pattern(const Pattern& p) {
    // Each pattern kind needs a pattern_node overload, as with statements and expressions.
    std::visit([&](const auto& node) { pattern_node(node); }, p.node);
  }

  void pattern_node(const PatternMatchValue& p) {
    open("MatchValue");
    key("value");
    expr(*p.value);
    close(p.range);
  }

  void pattern_node(const PatternMatchSingleton& p) {
    open("MatchSingleton");
    key("value");
    // The key is already written, so every case has to supply a value or the JSON breaks. The
    // forms match those of the constant expressions.
    switch (p.value) {
      case Singleton::None: out_ += "{\"None\":null}"; break;
      case Singleton::True: out_ += "{\"bool\":true}"; break;
      case Singleton::False: out_ += "{\"bool\":false}"; break;
    }
    close(p.range);
  }

  void pattern_node(const PatternMatchSequence& p) {
    open("MatchSequence");
    key("patterns");
    patterns(p.patterns);
    close(p.range);
  }

  void pattern_node(const PatternMatchMapping& p) {
    open("MatchMapping");
    key("keys");
    // Keys and patterns pair up by index; `rest` holds the name after `**`, or null.
    exprs(p.keys);
    key("patterns");
    patterns(p.patterns);
    key("rest");
    optional_string(p.rest);
    close(p.range);
  }

  void pattern_node(const PatternMatchClass& p) {
    open("MatchClass");
    key("cls");
    expr(*p.cls);
    key("patterns");
    patterns(p.arguments.patterns);
    key("kwd_attrs");
    // ast splits keyword patterns into two parallel lists. `Point(0, y=1)` has the pattern 0 in
    // `patterns`, "y" in kwd_attrs and the pattern 1 in kwd_patterns.
    list(p.arguments.keywords, [&](const PatternKeyword& k) { string(k.attr); });
    key("kwd_patterns");
    list(p.arguments.keywords, [&](const PatternKeyword& k) { pattern(*k.pattern); });
    close(p.range);
  }

  void pattern_node(const PatternMatchStar& p) {
    open("MatchStar");
    key("name");
    optional_string(p.name);
    close(p.range);
  }

  void pattern_node(const PatternMatchAs& p) {
    open("MatchAs");
    key("pattern");
    // Pattern and name are independent: ast has both null for the wildcard `_`, a name alone for a
    // capture, and both for `1 as x`.
    if (p.pattern) {
      pattern(*p.pattern);
    } else {
      null();
    }
    key("name");
    optional_string(p.name);
    close(p.range);
  }

  void pattern_node(const PatternMatchOr& p) {
    open("MatchOr");
    key("patterns");
    patterns(p.patterns);
    close(p.range);
  }

  // Owned by the caller and grown by appending, except where values() takes back a comma.
  std::string& out_;
  // The source itself, needed for debug texts and t-string expressions, which are cut out of it by
  // offset.
  std::string_view text_;
  LineIndex lines_;
};

}  // namespace

std::string dump_ast_json(const ModModule& module, std::string_view text) {
  std::string out;
  // A rough guess to save reallocations, not a limit: 100 bytes of source reserve 800, and the
  // string still grows when the tree needs more.
  out.reserve(text.size() * 8);
  AstJsonWriter(out, text).module(module);
  return out;
}

}  // namespace vorn::ast
