/*
 * Gives each token kind its name and its text by including token_kinds.def twice, filling two
 * tables in the same order as the enum, so that a kind's value is its index in both.
 */
#include "common/ast/parser/token.h"

namespace vorn::ast {

namespace {

constexpr std::string_view kTokenKindNames[] = {
#define TOKEN(kind) #kind,
#define OPERATOR(kind, text) #kind,
#define KEYWORD(kind, text) #kind,
#include "common/ast/parser/token_kinds.def"
};

constexpr std::string_view kTokenKindTexts[] = {
#define TOKEN(kind) "",
#define OPERATOR(kind, text) text,
#define KEYWORD(kind, text) text,
#include "common/ast/parser/token_kinds.def"
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) { return kTokenKindNames[static_cast<size_t>(kind)]; }

std::string_view token_kind_text(TokenKind kind) { return kTokenKindTexts[static_cast<size_t>(kind)]; }

}  // namespace vorn::ast
