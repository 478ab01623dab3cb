#include <gtest/gtest.h>

#include <string>

#include "common/ast/parser/identifier_normalization.h"
#include "parse_snippet.h"

using namespace vorn::ast;

namespace {

struct Case {
  const char* written;
  const char* normalized;
};

class IdentifierNormalization : public testing::TestWithParam<Case> {};

TEST_P(IdentifierNormalization, IsFormNfkc) {
  EXPECT_EQ(normalize_identifier(GetParam().written), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifierNormalization,
    testing::Values(Case{"plain_ascii", "plain_ascii"},
                    // A ligature and a fullwidth letter decompose by compatibility.
                    Case{"\xEF\xAC\x81le", "file"}, Case{"\xEF\xBD\x90refix", "prefix"},
                    // e and a combining acute compose; already composed stays.
                    Case{"caf" "e\xCC\x81", "caf\xC3\xA9"}, Case{"caf\xC3\xA9", "caf\xC3\xA9"},
                    // Marks are put in canonical order before they compose: a, acute (230),
                    // dot below (220) is a with dot below, then the acute.
                    Case{"a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"},
                    // Hangul: jamo compose to a syllable, a syllable stays.
                    Case{"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81"}, Case{"\xEA\xB0\x81", "\xEA\xB0\x81"},
                    // A singleton decomposition (Kelvin sign) and a mathematical letter.
                    Case{"\xE2\x84\xAA", "K"}, Case{"\xF0\x9D\x90\x80x", "Ax"},
                    // Normalised to a keyword, a name would print as that keyword.
                    Case{"\xEF\xBD\x89\xEF\xBD\x86", "\xEF\xBD\x89\xEF\xBD\x86"}));

}  // namespace

namespace {

// Every place a name is written holds the normalised name in the tree.
TEST(IdentifierNormalizationInTheTree, EveryKindOfName) {
  vorn::ast::NodeList<Stmt> statements = vorn::test::parse_statements(
      "from \xEF\xAC\x81les import \xEF\xAC\x81nd as \xEF\xAC\x81\n"
      "def \xEF\xAC\x81x(\xEF\xAC\x81p):\n"
      "    global \xEF\xAC\x81g\n"
      "    return \xEF\xAC\x81p.\xEF\xAC\x81" "eld\n");
  ASSERT_EQ(statements.size(), 2u);
  const auto& import = *statements[0].as<StmtImportFrom>();
  EXPECT_EQ(*import.module, "files");
  EXPECT_EQ(import.names[0].name, "find");
  EXPECT_EQ(*import.names[0].asname, "fi");
  const auto& function = *statements[1].as<StmtFunctionDef>();
  EXPECT_EQ(function.name, "fix");
  EXPECT_EQ(function.body[0].as<StmtGlobal>()->names[0], "fig");
  const auto& attribute = *function.body[1].as<StmtReturn>()->value->as<ExprAttribute>();
  EXPECT_EQ(attribute.attr, "field");
  EXPECT_EQ(attribute.value->as<ExprName>()->id, "fip");
}

}  // namespace
