#include "common/ast/full_name/get_full_name_for_expr.h"

namespace vorn::ast {

namespace {

// Each attribute doubles the names of its chain, so a long chain of calls such as
// s.replace(..).replace(..)... would grow without bound (19 links give half a million
// names for one node). Chains are doubled exactly up to kMaxDoubledNames names; beyond
// it, an attribute adds one name only, the last name (the whole chain so far) extended
// by the attribute, so the whole chain as written still comes last.

// Replaces each name N from `start` on by the pair N, N + "." + attr.
void double_with_attribute(NameList& names, size_t start, std::string_view attr) {
  size_t count = names.size() - start;
  if (count == 0) return;
  if (2 * count > kMaxDoubledNames) {
    names.push_back_extended(names.size() - 1, attr);
    return;
  }
  // A lone name (the base of a chain, or one link) needs only its extension after it.
  if (count == 1) {
    names.push_back_extended(start, attr);
    return;
  }
  // The pairs are written after the names, which are then removed.
  size_t end = names.size();
  for (size_t index = start; index < end; ++index) {
    names.push_back_copy(index);
    names.push_back_extended(index, attr);
  }
  names.erase(start, end);
}

}  // namespace

void append_full_names_for_expr(const Expr& expr, NameList& out) {
  switch (expr.kind()) {
    case ExprKind::Name:
      out.push_back(expr.as<ExprName>()->id);
      return;
    case ExprKind::Attribute: {
      const ExprAttribute& attribute = *expr.as<ExprAttribute>();
      size_t start = out.size();
      append_full_names_for_expr(*attribute.value, out);
      double_with_attribute(out, start, attribute.attr);
      return;
    }
    case ExprKind::Call:
      append_full_names_for_expr(*expr.as<ExprCall>()->func, out);
      return;
    case ExprKind::Subscript:
      append_full_names_for_expr(*expr.as<ExprSubscript>()->value, out);
      return;
    case ExprKind::NamedExpr:
      append_full_names_for_expr(*expr.as<ExprNamedExpr>()->target, out);
      return;
    case ExprKind::Tuple:
      for (const Expr& element : expr.as<ExprTuple>()->elts) append_full_names_for_expr(element, out);
      return;
    case ExprKind::BoolOp:
    case ExprKind::BinOp:
    case ExprKind::UnaryOp:
    case ExprKind::Lambda:
    case ExprKind::IfExp:
    case ExprKind::Dict:
    case ExprKind::Set:
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
    case ExprKind::GeneratorExp:
    case ExprKind::Await:
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
    case ExprKind::Compare:
    case ExprKind::FString:
    case ExprKind::TString:
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral:
    case ExprKind::Starred:
    case ExprKind::List:
    case ExprKind::Slice:
      return;
  }
}

std::vector<ChainLink> links_sharing_full_names(const Expr& expr, size_t full_name_count) {
  std::vector<ChainLink> links;
  const Expr* link = &expr;
  size_t count = full_name_count;
  while (count != 0) {
    if (const auto* call = link->as<ExprCall>()) {
      link = call->func.get();
    } else if (const auto* subscript = link->as<ExprSubscript>()) {
      link = subscript->value.get();
    } else if (const auto* attribute = link->as<ExprAttribute>(); attribute && count > kMaxDoubledNames) {
      // Doubling gives at most kMaxDoubledNames names: more were made by adding one.
      link = attribute->value.get();
      --count;
    } else {
      break;
    }
    links.push_back(ChainLink{link, count});
  }
  return links;
}

void append_full_names_for_expr(const Expr& expr, std::vector<std::string>& out) {
  NameList names;
  append_full_names_for_expr(expr, names);
  for (std::string_view name : names) out.emplace_back(name);
}

std::vector<std::string> get_full_name_for_expr(const Expr& expr) {
  NameList names;
  append_full_names_for_expr(expr, names);
  return names.to_vector();
}

}  // namespace vorn::ast
