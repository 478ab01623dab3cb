// How an f-string or t-string expression is rebuilt when hooks remove its parts or
// elements: the single or concatenated shape, the lone literal part that stops the walk,
// and the incoming value that is kept when no part is left.

#include <gtest/gtest.h>

#include "common/errors/fatal_error.h"
#include "transformer_test_support.h"

namespace vorn::ast::testing {
namespace {

Expr walked(RecordingTransformer& transformer, const Expr& expression) {
  std::optional<Expr> result = walk_expr(transformer, expression);
  EXPECT_TRUE(result.has_value());
  return std::move(*result);
}

const FStringValue& f_value(const Expr& expression) { return expression.as<ExprFString>()->value; }
const TStringValue& t_value(const Expr& expression) { return expression.as<ExprTString>()->value; }

TEST(TransformerStrings, RemainingFStringPartsDecideTheShape) {
  // f'a' f'b' without f'a': a single-part value holding f'b'
  Expr two_parts = f_string({f_part({text("a")}), f_part({text("b")})});
  RecordingTransformer remover;
  remover.remove = {"f_string a"};
  Expr result = walked(remover, two_parts);
  EXPECT_FALSE(f_value(result).is_concatenated());
  EXPECT_EQ(f_value(result).parts(), NodeList<FStringValuePart>{f_value(two_parts).parts()[1]});
  EXPECT_EQ(result.range(), two_parts.range());

  // 'a' 'b' f'c' without f'c': a concatenated value of the two literals, still an f-string
  Expr literals_and_part = f_string({literal_part("a"), literal_part("b"), f_part({text("c")})});
  remover.remove = {"f_string c"};
  result = walked(remover, literals_and_part);
  ASSERT_TRUE(result.is<ExprFString>());
  EXPECT_TRUE(f_value(result).is_concatenated());
  NodeList<FStringValuePart> literals(f_value(literals_and_part).parts().begin(),
                                         f_value(literals_and_part).parts().begin() + 2);
  EXPECT_EQ(f_value(result).parts(), literals);

  // 'a' f'b' without f'b': a lone literal cannot be an f-string's value
  remover.remove = {"f_string b"};
  try {
    walk_expr(remover, f_string({literal_part("a"), f_part({text("b")})}));
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Expected f-string");
  }
}

// Changes every name `x` and removes every f-string and t-string part after walking it,
// so that a kept incoming value shows whether it was touched.
struct RenameThenRemoveParts : Transformer<RenameThenRemoveParts> {
  int parts_offered = 0;
  std::optional<Expr> visit_expr(Expr expr) {
    if (auto* n = expr.as<ExprName>(); n && n->id == "x") n->id = "renamed";
    return walk_expr(*this, std::move(expr));
  }
  std::optional<FStringPart> visit_f_string(FStringPart part) {
    ++parts_offered;
    walk_f_string(*this, std::move(part));
    return std::nullopt;
  }
  std::optional<TStringPart> visit_t_string(TStringPart part) {
    ++parts_offered;
    walk_t_string(*this, std::move(part));
    return std::nullopt;
  }
};

TEST(TransformerStrings, NoPartLeftKeepsTheIncomingValueUnvisited) {
  for (const Expr& expression : {f_string({f_part({field(name("x"))}), f_part({text("a"), field(name("x"))})}),
                                 t_string({t_part({field(name("x"))}), t_part({field(name("x"))})}),
                                 t_string({t_part({field(name("x"))})})}) {
    RenameThenRemoveParts transformer;
    std::optional<Expr> result = walk_expr(transformer, expression);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, expression);
    EXPECT_GE(transformer.parts_offered, 1);
  }
}

TEST(TransformerStrings, RemainingTStringPartsDecideTheShape) {
  Expr two_parts = t_string({t_part({text("a")}), t_part({text("b")})});
  RecordingTransformer remover;
  remover.remove = {"t_string b"};
  Expr result = walked(remover, two_parts);
  EXPECT_FALSE(t_value(result).is_concatenated());
  EXPECT_EQ(t_value(result).parts(), NodeList<TStringPart>{t_value(two_parts).parts()[0]});
  EXPECT_EQ(remover.joined_log(), "t_string a, text a, t_string b");
}

TEST(TransformerStrings, RemovedElementsAreLeftOutAndFormatSpecStays) {
  // f'a{x:>{w}}b'
  Expr expression = f_string({f_part({text("a"), field(name("x"), Elements{text(">"), field(name("w"))}), text("b")})});
  auto spec_elements = [](Expr& e) -> Elements& {
    auto& part = std::get<FStringPart>(e.as<ExprFString>()->value.parts()[0].node);
    return std::get<InterpolationElement>(part.elements[1].node).format_spec->elements;
  };
  RecordingTransformer remover;

  // Only the text `>` of the format spec goes.
  remover.remove = {"text >"};
  Expr expected = expression;
  spec_elements(expected).erase(spec_elements(expected).begin());
  EXPECT_EQ(walked(remover, expression), expected);

  // Both elements go: the format spec stays, empty.
  remover.remove = {"text >", "field w"};
  expected = expression;
  spec_elements(expected).clear();
  EXPECT_EQ(walked(remover, expression), expected);

  // A removed field leaves the other elements in order.
  remover.remove = {"field x"};
  expected = expression;
  auto& elements = std::get<FStringPart>(expected.as<ExprFString>()->value.parts()[0].node).elements;
  elements.erase(elements.begin() + 1);
  EXPECT_EQ(walked(remover, expression), expected);
}

TEST(TransformerStrings, ChangesInKeptPartsAreKept) {
  struct Rename : Transformer<Rename> {
    std::optional<Expr> visit_expr(Expr expr) {
      if (auto* n = expr.as<ExprName>()) n->id += "2";
      return walk_expr(*this, std::move(expr));
    }
  } rename;
  Expr expression = f_string({literal_part("a"), f_part({field(name("x"), Elements{field(name("w"))})})});
  std::optional<Expr> result = walk_expr(rename, expression);
  ASSERT_TRUE(result.has_value());
  Expr expected = expression;
  auto& field_element = std::get<InterpolationElement>(
      std::get<FStringPart>(expected.as<ExprFString>()->value.parts()[1].node).elements[0].node);
  field_element.expression->as<ExprName>()->id = "x2";
  std::get<InterpolationElement>(field_element.format_spec->elements[0].node).expression->as<ExprName>()->id = "w2";
  EXPECT_EQ(*result, expected);
}

}  // namespace
}  // namespace vorn::ast::testing
