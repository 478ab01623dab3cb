#pragma once

// The lexer's lookup of hard keywords: which keyword kind a name's text is, if any.
//
// Every name the lexer reads goes through it, and most names are no keyword, so a name
// is told apart by its length, one table load and at most one comparison: a keyword's
// slot in the table is a hash of its length, first and last byte, with a multiplier
// chosen when compiling so that no two keywords of token_kinds.def share a slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ast/parser/token.h"

namespace vorn::ast {

namespace keyword_lookup {

struct Keyword {
  std::string_view text;
  TokenKind kind;
};

inline constexpr Keyword kKeywords[] = {
#define KEYWORD(kind, text) {text, TokenKind::kind},
#include "common/ast/parser/token_kinds.def"
};

inline constexpr size_t kShortest = [] {
  size_t shortest = SIZE_MAX;
  for (const Keyword& keyword : kKeywords) shortest = keyword.text.size() < shortest ? keyword.text.size() : shortest;
  return shortest;
}();

inline constexpr size_t kLongest = [] {
  size_t longest = 0;
  for (const Keyword& keyword : kKeywords) longest = keyword.text.size() > longest ? keyword.text.size() : longest;
  return longest;
}();

inline constexpr uint32_t kSlotCount = 128;  // a power of two
static_assert(std::size(kKeywords) < 255, "a slot holds a keyword's index plus one in a byte");

constexpr uint32_t slot_of(std::string_view text, uint32_t multiplier) {
  uint32_t first = static_cast<unsigned char>(text.front());
  uint32_t last = static_cast<unsigned char>(text.back());
  return (first + last * multiplier + static_cast<uint32_t>(text.size())) & (kSlotCount - 1);
}

constexpr bool slots_are_distinct(uint32_t multiplier) {
  std::array<bool, kSlotCount> taken{};
  for (const Keyword& keyword : kKeywords) {
    uint32_t slot = slot_of(keyword.text, multiplier);
    if (taken[slot]) return false;
    taken[slot] = true;
  }
  return true;
}

// The smallest multiplier that gives every keyword a slot of its own (0: none does).
inline constexpr uint32_t kMultiplier = [] {
  for (uint32_t multiplier = 1; multiplier < 256; ++multiplier) {
    if (slots_are_distinct(multiplier)) return multiplier;
  }
  return 0u;
}();
static_assert(kMultiplier != 0, "no multiplier separates the keywords: make kSlotCount larger");

// Each slot: the index of its keyword in kKeywords plus one, or 0 for no keyword.
inline constexpr std::array<uint8_t, kSlotCount> kSlots = [] {
  std::array<uint8_t, kSlotCount> slots{};
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    slots[slot_of(kKeywords[i].text, kMultiplier)] = static_cast<uint8_t>(i + 1);
  }
  return slots;
}();

}  // namespace keyword_lookup

inline std::optional<TokenKind> keyword_kind(std::string_view name) {
  using namespace keyword_lookup;
  if (name.size() < kShortest || name.size() > kLongest) return std::nullopt;
  uint8_t entry = kSlots[slot_of(name, kMultiplier)];
  if (entry == 0) return std::nullopt;
  const Keyword& keyword = kKeywords[entry - 1];
  if (keyword.text != name) return std::nullopt;
  return keyword.kind;
}

}  // namespace vorn::ast
