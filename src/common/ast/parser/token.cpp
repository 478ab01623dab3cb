/*
 * Maps a token kind to its printable name by using the enumerator's value as an index into a
 * constant table. Position is the only link between the enum and the table, so a change to one has
 * to be made at the same place in the other.
 */
#include "common/ast/parser/token.h"

#include <array>

namespace vorn::ast {

namespace {

constexpr std::array<std::string_view, 101> kTokenKindNames = {
    "Name", "Int", "Float", "Complex", "String", "FStringStart",
    "FStringMiddle", "FStringEnd", "TStringStart", "TStringMiddle", "TStringEnd", "Comment",
    "Newline", "NonLogicalNewline", "Indent", "Dedent", "EndOfFile", "LeftParen",
    "RightParen", "LeftBracket", "RightBracket", "LeftBrace", "RightBrace", "Colon",
    "Comma", "Semicolon", "Plus", "Minus", "Star", "Slash",
    "VerticalBar", "Ampersand", "Less", "Greater", "Equal", "Dot",
    "Percent", "EqualEqual", "NotEqual", "LessGreater", "LessEqual", "GreaterEqual",
    "Tilde", "Circumflex", "LeftShift", "RightShift", "DoubleStar", "PlusEqual",
    "MinusEqual", "StarEqual", "SlashEqual", "PercentEqual", "AmpersandEqual", "VerticalBarEqual",
    "CircumflexEqual", "LeftShiftEqual", "RightShiftEqual", "DoubleStarEqual", "DoubleSlash", "DoubleSlashEqual",
    "At", "AtEqual", "Arrow", "Ellipsis", "ColonEqual", "Exclamation",
    "False", "None", "True", "And", "As", "Assert",
    "Async", "Await", "Break", "Class", "Continue", "Def",
    "Del", "Elif", "Else", "Except", "Finally", "For",
    "From", "Global", "If", "Import", "In", "Is",
    "Lambda", "Nonlocal", "Not", "Or", "Pass", "Raise",
    "Return", "Try", "While", "With", "Yield",
};

// Compares only the length, through the last enumerator; two swapped names would still compile.
static_assert(static_cast<size_t>(TokenKind::Yield) + 1 == kTokenKindNames.size(),
              "every token kind has a name");

}  // namespace

// There is no bounds check, so kind must be a real enumerator. The view refers to a string literal
// and stays valid for the whole run.
std::string_view token_kind_name(TokenKind kind) { return kTokenKindNames[static_cast<size_t>(kind)]; }

}  // namespace vorn::ast
