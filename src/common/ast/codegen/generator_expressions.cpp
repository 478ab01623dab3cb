// Expressions, with the parentheses that their precedence requires and no others.

#include <algorithm>

#include "common/ast/codegen/generator.h"
#include "common/ast/codegen/operator_text.h"

namespace vorn::ast {

namespace {

// A walrus reads only where a named expression is expected; elsewhere it is wrapped.
bool needs_parentheses(Precedence own, Precedence required) { return own < required; }

// Looks only at the items themselves: a starred item inside a nested tuple or list does not count,
// because that inner display makes its own decision about parentheses.
bool has_starred_item(const NodeList<Expr>& elts) {
  return std::any_of(elts.begin(), elts.end(), [](const Expr& elt) { return elt.is<ExprStarred>(); });
}

// These three kinds must match the branches of print_primary, whose last branch takes whatever is
// neither attribute nor call to be a subscript. Another kind added here needs its own branch
// there.
bool is_primary_suffix(const Expr& expr) {
  return expr.is<ExprAttribute>() || expr.is<ExprCall>() || expr.is<ExprSubscript>();
}

}  // namespace

// Starts at the loosest level, so a yield or a tuple without starred items is written bare. A
// walrus still gets parentheses, since its level is matched exactly and Yield is not NamedExpr.
void Generator::print_expression(const Expr& e) { expr(e, Precedence::Yield); }

// `level` is the loosest binding that may stand bare at this place. Each kind compares its own
// level with it, then prints its operands with the level their position demands, so the
// parentheses come out of the recursion and need no second pass. Text is appended to `out_` in
// source order.
void Generator::expr(const Expr& e, Precedence level) {
  switch (e.kind()) {
    case ExprKind::BoolOp: return print_bool_op(*e.as<ExprBoolOp>(), level);
    case ExprKind::NamedExpr: {
      const auto& n = *e.as<ExprNamedExpr>();
      // An ordering test would not do here: Yield and Tuple are looser than NamedExpr, yet a bare
      // walrus is not allowed there either. Only the exact level leaves the parentheses out.
      bool parenthesize = level != Precedence::NamedExpr;
      if (parenthesize) out_ += '(';
      expr(*n.target, Precedence::Atom);
      out_ += " := ";
      expr(*n.value, Precedence::Test);
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::BinOp: return print_bin_op(*e.as<ExprBinOp>(), level);
    case ExprKind::UnaryOp: {
      const auto& u = *e.as<ExprUnaryOp>();
      Precedence own = u.op == UnaryOperator::Not ? Precedence::Not : Precedence::Factor;
      bool parenthesize = needs_parentheses(own, level);
      if (parenthesize) out_ += '(';
      out_ += operator_text(u.op);
      // The operand gets the operator's own level, so unary operators stack without parentheses.
      // In `-x ** 2` the power is tighter than Factor and stays bare, while the sum in `-(a + b)`
      // is looser and is wrapped.
      expr(*u.operand, own);
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::Lambda: return print_lambda(*e.as<ExprLambda>(), level);
    case ExprKind::IfExp: {
      const auto& i = *e.as<ExprIfExp>();
      bool parenthesize = needs_parentheses(Precedence::Test, level);
      if (parenthesize) out_ += '(';
      // A conditional in the body or the test is wrapped, since Test is looser than Or. Only the
      // else branch takes Test, which lets `a if b else c if d else e` chain to the right without
      // parentheses.
      expr(*i.body, Precedence::Or);
      out_ += " if ";
      expr(*i.test, Precedence::Or);
      out_ += " else ";
      expr(*i.orelse, Precedence::Test);
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::Dict: {
      const auto& d = *e.as<ExprDict>();
      out_ += '{';
      bool first = true;
      for (const DictItem& item : d.items) {
        if (!first) out_ += ", ";
        first = false;
        // An item without a key is an unpacking, `**value`. Its operand must be at least as tight
        // as `|`, so `{**(a or b)}` keeps its parentheses.
        if (item.key) {
          expr(*item.key, Precedence::Test);
          out_ += ": ";
          expr(*item.value, Precedence::Test);
        } else {
          out_ += "**";
          expr(*item.value, Precedence::BitOr);
        }
      }
      out_ += '}';
      return;
    }
    case ExprKind::Set: {
      const auto& s = *e.as<ExprSet>();
      if (s.elts.empty()) {
        // No display writes an empty set; this unpacking of an empty tuple is one.
        out_ += "{*()}";
        return;
      }
      out_ += '{';
      // A walrus in a set reads bare only from Python 3.9 on.
      print_sequence(s.elts, Precedence::Test);
      out_ += '}';
      return;
    }
    case ExprKind::ListComp: {
      const auto& c = *e.as<ExprListComp>();
      out_ += '[';
      expr(*c.elt, Precedence::NamedExpr);
      print_comprehensions(c.generators);
      out_ += ']';
      return;
    }
    case ExprKind::SetComp: {
      const auto& c = *e.as<ExprSetComp>();
      out_ += '{';
      expr(*c.elt, Precedence::Test);
      print_comprehensions(c.generators);
      out_ += '}';
      return;
    }
    case ExprKind::DictComp: {
      const auto& c = *e.as<ExprDictComp>();
      out_ += '{';
      expr(*c.key, Precedence::Test);
      out_ += ": ";
      expr(*c.value, Precedence::Test);
      print_comprehensions(c.generators);
      out_ += '}';
      return;
    }
    case ExprKind::GeneratorExp: {
      const auto& g = *e.as<ExprGeneratorExp>();
      out_ += '(';
      expr(*g.elt, Precedence::NamedExpr);
      print_comprehensions(g.generators);
      out_ += ')';
      return;
    }
    case ExprKind::Await: {
      bool parenthesize = needs_parentheses(Precedence::Await, level);
      if (parenthesize) out_ += '(';
      out_ += "await ";
      // Await itself is looser than Atom, so a nested await is written `await (await x)`, as the
      // grammar requires.
      expr(*e.as<ExprAwait>()->value, Precedence::Atom);
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::Yield: {
      const auto& y = *e.as<ExprYield>();
      bool parenthesize = needs_parentheses(Precedence::Yield, level);
      if (parenthesize) out_ += '(';
      out_ += "yield";
      if (y.value) {
        out_ += ' ';
        // A yield value may be a bare tuple, as in `yield a, b`. The operand of `yield from` is a
        // single expression, so there the Test level wraps a tuple.
        expr(*y.value, Precedence::Tuple);
      }
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::YieldFrom: {
      bool parenthesize = needs_parentheses(Precedence::Yield, level);
      if (parenthesize) out_ += '(';
      out_ += "yield from ";
      expr(*e.as<ExprYieldFrom>()->value, Precedence::Test);
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::Compare: return print_compare(*e.as<ExprCompare>(), level);
    // Nothing binds tighter than these, so `level` is not passed on and the whole chain never
    // needs parentheses around it.
    case ExprKind::Call:
    case ExprKind::Attribute:
    case ExprKind::Subscript: return print_primary(e);
    case ExprKind::FString: {
      bool first = true;
      for (const FStringValuePart& part : e.as<ExprFString>()->value.parts()) {
        // Parts are adjacent literals, which Python joins when it parses them. The space keeps the
        // prefix of one part apart from the closing quote of the part before, and plain and
        // formatted parts may be mixed, as in `'a' f'{b}'`.
        if (!first) out_ += ' ';
        first = false;
        if (const auto* literal = std::get_if<StringLiteral>(&part.node)) {
          print_string_literal(*literal);
        } else {
          const auto& f = std::get<FStringPart>(part.node);
          print_interpolated_string(f.elements, f.flags, 'f');
        }
      }
      return;
    }
    case ExprKind::TString: {
      bool first = true;
      for (const TStringPart& part : e.as<ExprTString>()->value.parts()) {
        if (!first) out_ += ' ';
        first = false;
        print_interpolated_string(part.elements, part.flags, 't');
      }
      return;
    }
    case ExprKind::StringLiteral: {
      const auto& parts = e.as<ExprStringLiteral>()->value.parts();
      // A value without parts still has to yield an expression, so a default literal is written in
      // place of nothing.
      if (parts.empty()) print_string_literal(StringLiteral{});
      bool first = true;
      for (const StringLiteral& part : parts) {
        if (!first) out_ += ' ';
        first = false;
        print_string_literal(part);
      }
      return;
    }
    case ExprKind::BytesLiteral: {
      const auto& parts = e.as<ExprBytesLiteral>()->value.parts();
      if (parts.empty()) print_bytes_literal(BytesLiteral{});
      bool first = true;
      for (const BytesLiteral& part : parts) {
        if (!first) out_ += ' ';
        first = false;
        print_bytes_literal(part);
      }
      return;
    }
    case ExprKind::NumberLiteral: out_ += e.as<ExprNumberLiteral>()->text; return;
    case ExprKind::BooleanLiteral: out_ += e.as<ExprBooleanLiteral>()->value ? "True" : "False"; return;
    case ExprKind::NoneLiteral: out_ += "None"; return;
    case ExprKind::EllipsisLiteral: out_ += "..."; return;
    case ExprKind::Starred: return print_starred(*e.as<ExprStarred>());
    case ExprKind::Name: out_ += e.as<ExprName>()->id; return;
    case ExprKind::List:
      out_ += '[';
      print_sequence(e.as<ExprList>()->elts, Precedence::NamedExpr);
      out_ += ']';
      return;
    case ExprKind::Tuple: {
      const auto& t = *e.as<ExprTuple>();
      // Handled before the level is looked at: an empty tuple is its parentheses, and at a loose
      // level the code below would write no text at all.
      if (t.elts.empty()) {
        out_ += "()";
        return;
      }
      // Bare, a tuple with a starred item reads in some places only, and in fewer before
      // Python 3.9 (`for x in *a, b:`); in parentheses it reads everywhere.
      bool parenthesize = needs_parentheses(Precedence::Tuple, level) ||
                          (t.ctx == ExprContext::Load && has_starred_item(t.elts));
      if (parenthesize) out_ += '(';
      // Inside parentheses the items are named expressions; bare, plain expressions.
      print_sequence(t.elts, parenthesize ? Precedence::NamedExpr : Precedence::Test);
      // Without the comma, `(a,)` would read back as just `a` in parentheses.
      if (t.elts.size() == 1) out_ += ',';
      if (parenthesize) out_ += ')';
      return;
    }
    case ExprKind::Slice: {
      const auto& s = *e.as<ExprSlice>();
      if (s.lower) expr(*s.lower, Precedence::Test);
      // The first colon is what makes it a slice, so it is written even with no bounds, as `a[:]`.
      // The second appears only with a step: `a[::2]` has neither lower nor upper and gets both
      // colons.
      out_ += ':';
      if (s.upper) expr(*s.upper, Precedence::Test);
      if (s.step) {
        out_ += ':';
        expr(*s.step, Precedence::Test);
      }
      return;
    }
  }
}

// Writes no brackets and no trailing comma, and nothing for an empty list. Callers add what their
// syntax needs, such as the comma of a one-item tuple.
void Generator::print_sequence(const NodeList<Expr>& elts, Precedence level) {
  bool first = true;
  for (const Expr& elt : elts) {
    if (!first) out_ += ", ";
    first = false;
    expr(elt, level);
  }
}

// Takes no level, as a starred item is never wrapped itself; only its operand can be, as in `*(a
// or b)`. Call arguments do not come through here, because they allow a looser operand after the
// star.
void Generator::print_starred(const ExprStarred& starred) {
  out_ += '*';
  expr(*starred.value, Precedence::BitOr);
}

void Generator::print_bool_op(const ExprBoolOp& op, Precedence level) {
  Precedence own = op.op == BoolOperator::And ? Precedence::And : Precedence::Or;
  bool parenthesize = needs_parentheses(own, level);
  if (parenthesize) out_ += '(';
  std::string_view separator = op.op == BoolOperator::And ? " and " : " or ";
  bool first = true;
  for (const Expr& value : op.values) {
    if (!first) out_ += separator;
    first = false;
    // Operands must be one level tighter than the operator, so a nested operation of the same kind
    // keeps its parentheses: `(a and b) and c` stays distinct from the flat, three-value `a and b
    // and c`.
    expr(value, next_tighter(own));
  }
  if (parenthesize) out_ += ')';
}

void Generator::print_compare(const ExprCompare& compare, Precedence level) {
  bool parenthesize = needs_parentheses(Precedence::Compare, level);
  if (parenthesize) out_ += '(';
  // BitOr is tighter than Compare, so a comparison used as an operand is wrapped. That keeps `(a <
  // b) < c` from turning into the chain `a < b < c`, which means something else.
  expr(*compare.left, Precedence::BitOr);
  for (size_t i = 0; i < compare.ops.size() && i < compare.comparators.size(); ++i) {
    out_ += ' ';
    out_ += operator_text(compare.ops[i]);
    out_ += ' ';
    expr(compare.comparators[i], Precedence::BitOr);
  }
  if (parenthesize) out_ += ')';
}

void Generator::print_bin_op(const ExprBinOp& op, Precedence level) {
  Precedence own = precedence_of(op.op);
  bool parenthesize = needs_parentheses(own, level);
  if (parenthesize) out_ += '(';
  if (op.op == Operator::Pow) {
    // Right-associative, and binds tighter than a unary operator on its left only.
    expr(*op.left, Precedence::Await);
    out_ += " ** ";
    // `a ** b ** c` and `a ** -b` stay bare on the right. On the left, Await is tighter than both
    // Power and Factor, so `(a ** b) ** c` and `(-a) ** b` keep their parentheses.
    expr(*op.right, Precedence::Factor);
  } else {
    // Left-associative: walk down the operands on the left that share this level.
    size_t base = spine_.size();
    const ExprBinOp* node = &op;
    // A loop rather than recursion, so a long sum does not use stack depth for each term. For `a -
    // b - c`, `a - b` is pushed, `a` is printed, then ` - b`; the pop brings the spine back to
    // `base`, so `node` becomes `op` and ` - c` ends it.
    while (const auto* left = node->left->as<ExprBinOp>()) {
      if (precedence_of(left->op) != own) break;
      spine_.push_back(node->left.get());
      node = left;
    }
    expr(*node->left, own);
    for (;;) {
      out_ += ' ';
      out_ += operator_text(node->op);
      out_ += ' ';
      // One level tighter than the operator, so `a - (b - c)` keeps the parentheses that its
      // grouping depends on. Printing this operand may use `spine_` too, but leaves it at the size
      // it found, which is why entries are counted from `base` and not from zero.
      expr(*node->right, next_tighter(own));
      if (spine_.size() == base) break;
      spine_.pop_back();
      // The spine holds each operand whose parent is the next entry down, or `op`.
      node = spine_.size() == base ? &op : spine_.back()->as<ExprBinOp>();
    }
  }
  if (parenthesize) out_ += ')';
}

void Generator::print_primary(const Expr& e) {
  // Attribute, call and subscript chains: walk down to the first value, print it, then
  // the suffixes back up.
  size_t base = spine_.size();
  const Expr* node = &e;
  while (is_primary_suffix(*node)) {
    spine_.push_back(node);
    if (const auto* attribute = node->as<ExprAttribute>()) {
      node = attribute->value.get();
    } else if (const auto* call = node->as<ExprCall>()) {
      node = call->func.get();
    } else {
      // Only the value being subscripted continues the chain. The slice, like a call's arguments,
      // is printed on the way back up.
      node = node->as<ExprSubscript>()->value.get();
    }
  }
  // Anything looser than a primary is wrapped here, as in `(a + b).c`.
  expr(*node, Precedence::Atom);
  // `1.real` would read as a float literal.
  if (const auto* number = node->as<ExprNumberLiteral>();
      number && number->kind == NumberKind::Int && spine_.back()->is<ExprAttribute>()) {
    out_ += ' ';
  }
  while (spine_.size() > base) {
    const Expr* suffix = spine_.back();
    // Popped before the suffix is printed, since arguments and slices can hold chains of their own
    // that push onto the same spine. For `a.b(c)`, `.b` comes off first and `(c)` second.
    spine_.pop_back();
    if (const auto* attribute = suffix->as<ExprAttribute>()) {
      out_ += '.';
      out_ += attribute->attr;
    } else if (const auto* call = suffix->as<ExprCall>()) {
      print_arguments(call->arguments, true);
    } else {
      out_ += '[';
      print_subscript_slice(*suffix->as<ExprSubscript>()->slice);
      out_ += ']';
    }
  }
}

// A walrus in a subscript is written in parentheses: bare, it reads from Python 3.10 on.
void Generator::print_subscript_slice(const Expr& slice) {
  const auto* tuple = slice.as<ExprTuple>();
  if (!tuple || tuple->elts.empty()) {
    // An empty tuple comes here too and is written `a[()]`, since a subscript cannot be left
    // blank.
    expr(slice, Precedence::Test);
    return;
  }
  // A starred item reads bare from Python 3.11 on; in parentheses, unless a slice is
  // among the items.
  bool has_slice = std::any_of(tuple->elts.begin(), tuple->elts.end(),
                               [](const Expr& elt) { return elt.is<ExprSlice>(); });
  if (!has_slice && has_starred_item(tuple->elts)) {
    // Test is tighter than Tuple, so this call is what puts the parentheses around the tuple.
    expr(slice, Precedence::Test);
    return;
  }
  // `a[1:2, *b]`: the tuple goes without parentheses, so that its items may be slices.
  print_sequence(tuple->elts, Precedence::Test);
  if (tuple->elts.size() == 1 && !tuple->elts[0].is<ExprStarred>()) out_ += ',';
}

void Generator::print_arguments(const Arguments& arguments, bool allow_bare_generator) {
  out_ += '(';
  // Holds only for a single positional argument and no keywords: `f(x for x in xs)`. Beside other
  // arguments, the generator goes through the loop below and writes its own parentheses, as Python
  // requires.
  if (allow_bare_generator && arguments.args.size() == 1 && arguments.keywords.empty()) {
    if (const auto* generator = arguments.args[0].as<ExprGeneratorExp>()) {
      // The sole argument shares the call's parentheses; a walrus in it reads bare only
      // from Python 3.9 on.
      expr(*generator->elt, Precedence::Test);
      print_comprehensions(generator->generators);
      out_ += ')';
      return;
    }
  }
  bool first = true;
  for (const Expr& arg : arguments.args) {
    if (!first) out_ += ", ";
    first = false;
    if (const auto* starred = arg.as<ExprStarred>()) {
      out_ += '*';
      // Looser than the BitOr that print_starred uses: in a call, `f(*a or b)` is valid and
      // unpacks the whole `a or b`.
      expr(*starred->value, Precedence::Test);
    } else {
      expr(arg, Precedence::NamedExpr);
    }
  }
  for (const Keyword& keyword : arguments.keywords) {
    if (!first) out_ += ", ";
    first = false;
    // A keyword without a name is a `**` unpacking. `first` carries over from the positional loop,
    // so the comma between the two groups is right even when one is empty.
    if (keyword.arg) {
      out_ += *keyword.arg;
      out_ += '=';
    } else {
      out_ += "**";
    }
    expr(*keyword.value, Precedence::Test);
  }
  out_ += ')';
}

// Each clause starts with its own space, so callers print the element and call this directly after
// it.
void Generator::print_comprehensions(const NodeList<Comprehension>& generators) {
  for (const Comprehension& generator : generators) {
    out_ += generator.is_async ? " async for " : " for ";
    expr(*generator.target, Precedence::Tuple);
    out_ += " in ";
    // A conditional, lambda or bare tuple is wrapped here. Written bare, the ` if ` of a
    // conditional would be taken for the start of a filter. The same level guards each condition
    // below.
    expr(*generator.iter, Precedence::Or);
    for (const Expr& condition : generator.ifs) {
      out_ += " if ";
      expr(condition, Precedence::Or);
    }
  }
}

void Generator::print_lambda(const ExprLambda& lambda, Precedence level) {
  // In a replacement field, a `:` outside brackets would start the format spec.
  bool parenthesize = needs_parentheses(Precedence::Test, level) || interpolation_depth_ > 0;
  if (parenthesize) out_ += '(';
  out_ += "lambda";
  if (lambda.parameters) {
    size_t before = out_.size();
    out_ += ' ';
    print_parameters(*lambda.parameters);
    // The parameters can be present but empty. Then only the space was added, and it is taken back
    // so that the result is `lambda: 0`.
    if (out_.size() == before + 1) out_.pop_back();
  }
  out_ += ": ";
  expr(*lambda.body, Precedence::Test);
  if (parenthesize) out_ += ')';
}

void Generator::print_parameter(const Parameter& param) {
  out_ += param.name;
  if (param.annotation) {
    out_ += ": ";
    expr(*param.annotation, Precedence::Test);
  }
}

void Generator::print_parameter_with_default(const ParameterWithDefault& param) {
  print_parameter(param.parameter);
  if (param.default_value) {
    // Spacing follows the usual Python style: `x=1` without an annotation, `x: int = 1` with one.
    out_ += param.parameter.annotation ? " = " : "=";
    expr(*param.default_value, Precedence::Test);
  }
}

void Generator::print_parameters(const Parameters& params) {
  bool first = true;
  // Called before every entry, the `/` and `*` markers included, so that whichever groups are
  // empty no comma is left over or doubled.
  auto separate = [&] {
    if (!first) out_ += ", ";
    first = false;
  };
  for (const ParameterWithDefault& param : params.posonlyargs) {
    separate();
    print_parameter_with_default(param);
  }
  // The slash closes the positional-only group and is written only when that group has members,
  // since Python rejects a leading `/`.
  if (!params.posonlyargs.empty()) {
    separate();
    out_ += '/';
  }
  for (const ParameterWithDefault& param : params.args) {
    separate();
    print_parameter_with_default(param);
  }
  if (params.vararg) {
    separate();
    out_ += '*';
    print_parameter(*params.vararg);
  } else if (!params.kwonlyargs.empty()) {
    separate();
    // Without a `*args` to separate them, keyword-only parameters need a bare star, or they would
    // read as ordinary ones. With `a` positional-only, `b` ordinary, `c` keyword-only and `d` as
    // the keyword catch-all, the result is `a, /, b, *, c, **d`.
    out_ += '*';
  }
  for (const ParameterWithDefault& param : params.kwonlyargs) {
    separate();
    print_parameter_with_default(param);
  }
  if (params.kwarg) {
    separate();
    out_ += "**";
    print_parameter(*params.kwarg);
  }
}

}  // namespace vorn::ast
