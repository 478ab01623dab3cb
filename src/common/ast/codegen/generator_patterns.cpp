// Patterns of `match` statements.

#include "common/ast/codegen/generator.h"

namespace vorn::ast {

// Recurses through the pattern tree, with `level` telling what the surrounding syntax accepts
// bare. `Any` takes everything, `OrPattern` forces parentheses around an `as` pattern, and
// `Closed` forces them around both `as` and `|`. For an or-pattern whose first alternative is `1
// as x`, that alternative is printed at `Closed` and gives `(1 as x) | 2`.
void Generator::pattern(const Pattern& p, PatternLevel level) {
  switch (p.kind()) {
    case PatternKind::MatchValue: expr(*p.as<PatternMatchValue>()->value, Precedence::Test); return;
    case PatternKind::MatchSingleton:
      switch (p.as<PatternMatchSingleton>()->value) {
        case Singleton::None: out_ += "None"; return;
        case Singleton::True: out_ += "True"; return;
        case Singleton::False: out_ += "False"; return;
      }
      return;
    case PatternKind::MatchSequence: {
      // Brackets are written for every sequence, so a single item needs no trailing comma: `[x]`,
      // not `x,`.
      out_ += '[';
      bool first = true;
      for (const Pattern& item : p.as<PatternMatchSequence>()->patterns) {
        if (!first) out_ += ", ";
        first = false;
        pattern(item, PatternLevel::Any);
      }
      out_ += ']';
      return;
    }
    case PatternKind::MatchMapping: {
      const auto& m = *p.as<PatternMatchMapping>();
      out_ += '{';
      bool first = true;
      // Keys and patterns are parallel lists paired by index; stopping at the shorter keeps both
      // accesses in range.
      for (size_t i = 0; i < m.keys.size() && i < m.patterns.size(); ++i) {
        if (!first) out_ += ", ";
        first = false;
        expr(m.keys[i], Precedence::Test);
        out_ += ": ";
        pattern(m.patterns[i], PatternLevel::Any);
      }
      if (m.rest) {
        // `first` is still true when no pair was printed, so a lone rest gives `{**rest}` without
        // a leading comma.
        if (!first) out_ += ", ";
        out_ += "**";
        out_ += *m.rest;
      }
      out_ += '}';
      return;
    }
    case PatternKind::MatchClass: {
      const auto& c = *p.as<PatternMatchClass>();
      expr(*c.cls, Precedence::Atom);
      out_ += '(';
      bool first = true;
      for (const Pattern& item : c.arguments.patterns) {
        if (!first) out_ += ", ";
        first = false;
        pattern(item, PatternLevel::Any);
      }
      // Keywords follow the positional patterns, as Python requires, and share `first` with them:
      // `Point(1, y=2)`.
      for (const PatternKeyword& keyword : c.arguments.keywords) {
        if (!first) out_ += ", ";
        first = false;
        out_ += keyword.attr;
        out_ += '=';
        pattern(*keyword.pattern, PatternLevel::Any);
      }
      out_ += ')';
      return;
    }
    case PatternKind::MatchStar: {
      const auto& s = *p.as<PatternMatchStar>();
      out_ += '*';
      out_ += s.name ? *s.name : "_";
      return;
    }
    case PatternKind::MatchAs: {
      const auto& a = *p.as<PatternMatchAs>();
      // Without an inner pattern this is a plain capture, or the wildcard `_` when unnamed.
      // Neither ever needs parentheses, so `level` is ignored.
      if (!a.pattern) {
        out_ += a.name ? *a.name : "_";
        return;
      }
      bool parenthesize = level != PatternLevel::Any;
      if (parenthesize) out_ += '(';
      // `|` binds tighter than `as`, so `1 | 2 as x` stays bare while a nested `as` is wrapped.
      pattern(*a.pattern, PatternLevel::OrPattern);
      out_ += " as ";
      out_ += a.name ? *a.name : "_";
      if (parenthesize) out_ += ')';
      return;
    }
    case PatternKind::MatchOr: {
      // Alternatives are printed at `Closed`, so a nested or-pattern keeps its grouping: `(1 | 2)
      // | 3`.
      bool parenthesize = level == PatternLevel::Closed;
      if (parenthesize) out_ += '(';
      bool first = true;
      for (const Pattern& alternative : p.as<PatternMatchOr>()->patterns) {
        if (!first) out_ += " | ";
        first = false;
        pattern(alternative, PatternLevel::Closed);
      }
      if (parenthesize) out_ += ')';
      return;
    }
  }
}

}  // namespace vorn::ast
