/*
 * Decides which branches of an `if` can run for a target Python version and platform, with
 * TYPE_CHECKING taken as false. The constructor learns which module-level names hold the things
 * such tests read, and drops those that are also bound otherwise. held_by then tells what an
 * expression stands for, and value_of builds on it with three answers: true, false, or nothing
 * when it cannot tell. An open answer counts as a branch that may run, so doubt keeps code.
 */
#include "treeshake/references_counter/branches_that_run.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/names_bound_in_module.h"

namespace vorn::treeshake {

namespace {

using Held = BranchesThatRun::Held;

constexpr std::string_view kTypeChecking = "TYPE_CHECKING";

bool is_typing_module(std::string_view name) { return name == "typing" || name == "typing_extensions"; }

const std::string& bound_name(const ast::Alias& alias) { return alias.asname ? *alias.asname : alias.name; }

// What a module-level import binds that a test may be decided by, if anything. Tests of
// the version and the platform are learnt only with a target, which decides them.
std::optional<Held> held_by_import(const ast::Alias& alias, const std::optional<std::string>& from_module,
                                   const RunTarget& target) {
  if (alias.name == "*") return std::nullopt;
  if (from_module) {
    // This one needs no target: it is false at run time on each version and platform.
    if (is_typing_module(*from_module) && alias.name == kTypeChecking) return Held::TypeChecking;
    if (*from_module == "sys" && alias.name == "version_info" && target.python) return Held::VersionInfo;
    if (*from_module == "sys" && alias.name == "platform" && !target.platform.empty()) return Held::SysPlatform;
    return std::nullopt;
  }
  if (is_typing_module(alias.name)) return Held::TypingModule;
  if (target.is_open()) return std::nullopt;
  if (alias.name == "sys") return Held::SysModule;
  // `sys` tells both the version and the platform, but `os` and `platform` are read here for the
  // platform alone, so without one they are not learnt.
  if (target.platform.empty()) return std::nullopt;
  if (alias.name == "os") return Held::OsModule;
  if (alias.name == "platform") return Held::PlatformModule;
  return std::nullopt;
}

std::optional<uint64_t> small_int(const ast::Expr& expr) {
  const auto* number = expr.as<ast::ExprNumberLiteral>();
  // Six digits at most keep the value far from overflow. Forms such as `0x10` or `1_000` fail
  // below, where the conversion stops before the end of the text.
  if (!number || number->kind != ast::NumberKind::Int || number->text.empty() || number->text.size() > 6) {
    return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, error] = std::from_chars(number->text.data(), number->text.data() + number->text.size(), value);
  if (error != std::errc() || end != number->text.data() + number->text.size()) return std::nullopt;
  return value;
}

// A version as far as it is known: its first elements, and whether more follow.
struct KnownVersion {
  std::vector<uint64_t> known;
  // For 3.11, `sys.version_info` is {3, 11} with more to follow, while `sys.version_info[:2]` is
  // {3, 11} and complete.
  bool more_follow = false;
};

// -1, 0 or 1 for less, equal or greater; nothing when the unknown elements decide.
std::optional<int> compare_versions(const KnownVersion& left, const std::vector<uint64_t>& right) {
  const size_t common = std::min(left.known.size(), right.size());
  for (size_t index = 0; index < common; ++index) {
    // The first difference decides, as for Python's tuples: 3.11 against (3, 9) is greater
    // whatever follows.
    if (left.known[index] != right[index]) return left.known[index] < right[index] ? -1 : 1;
  }
  const bool left_has_more = left.known.size() > common || left.more_follow;
  const bool right_has_more = right.size() > common;
  // 3.11 with more to follow against (3, 11, 4) hangs on the unknown third element.
  if (left.known.size() == common && left.more_follow && right_has_more) return std::nullopt;
  // With equal beginnings the longer tuple is the greater one, so on 3.11 `sys.version_info > (3,
  // 11)` is true and `== (3, 11)` is false.
  if (left_has_more && !right_has_more) return 1;
  if (!left_has_more && right_has_more) return -1;
  return 0;
}

std::optional<bool> apply_order(ast::CmpOperator op, int order) {
  switch (op) {
    case ast::CmpOperator::Eq: return order == 0;
    case ast::CmpOperator::NotEq: return order != 0;
    case ast::CmpOperator::Lt: return order < 0;
    case ast::CmpOperator::LtE: return order <= 0;
    case ast::CmpOperator::Gt: return order > 0;
    case ast::CmpOperator::GtE: return order >= 0;
    // `in`, `is` and their negations do not follow from an order.
    default: return std::nullopt;
  }
}

// os.name and platform.system() for a value of sys.platform, where they are sure.
std::optional<std::string> os_name_for(const std::string& platform) {
  if (platform.empty()) return std::nullopt;
  // sys.platform is "win32" on 64-bit Windows too.
  return platform == "win32" ? "nt" : "posix";
}

std::optional<std::string> system_for(const std::string& platform) {
  if (platform == "linux") return "Linux";
  if (platform == "win32") return "Windows";
  if (platform == "darwin") return "Darwin";
  return std::nullopt;
}

}  // namespace

BranchesThatRun::BranchesThatRun(const ast::NodeList<ast::Stmt>& module_body, const RunTarget& target)
    : target_(target) {
  std::vector<const ast::Alias*> known_aliases;
  TextSet conflicting;
  auto learn = [&](const ast::Alias& alias, std::optional<Held> held) {
    if (!held) return;
    // The walk below has to know these imports, or the very names they bind would count as bound
    // by something else.
    known_aliases.push_back(&alias);
    auto [entry, inserted] = names_.emplace(bound_name(alias), *held);
    // `from sys import platform` and `import platform` give one name two meanings, so it is
    // dropped at the end. The same import written twice is no conflict.
    if (!inserted && entry->second != *held) conflicting.insert(entry->first);
  };
  for (const ast::Stmt& stmt : module_body) {
    if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      // `from .typing import TYPE_CHECKING` reads a module of the package, not the standard one.
      if (import_from->level != 0 || !import_from->module) continue;
      for (const ast::Alias& alias : import_from->names) learn(alias, held_by_import(alias, import_from->module, target_));
    } else if (const auto* import = stmt.as<ast::StmtImport>()) {
      for (const ast::Alias& alias : import->names) learn(alias, held_by_import(alias, std::nullopt, target_));
    }
  }
  // With nothing learnt there is nothing to rule out, which saves the walk over the whole module.
  if (names_.empty()) return;
  NamesBoundInModule others(known_aliases);
  others.walk_body(module_body);
  // With this flag set the list of bound names cannot be relied on, so every learnt name goes.
  if (others.binds_any_name) {
    names_.clear();
    return;
  }
  std::erase_if(names_, [&](const auto& entry) {
    return others.names.contains(entry.first) || conflicting.contains(entry.first);
  });
}

std::optional<Held> BranchesThatRun::held_by(const ast::Expr& expr) const {
  if (const auto* name = expr.as<ast::ExprName>()) {
    auto found = names_.find(name->id);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }
  const auto* attribute = expr.as<ast::ExprAttribute>();
  if (!attribute) return std::nullopt;
  // An attribute is read from the inside out: for `sys.version_info` this first finds what `sys`
  // holds.
  std::optional<Held> module = held_by(*attribute->value);
  if (module == Held::TypingModule && attribute->attr == kTypeChecking) return Held::TypeChecking;
  // `sys` may have been learnt with just one of the version and the platform given, so each is
  // checked again before it is used.
  if (module == Held::SysModule && attribute->attr == "version_info" && target_.python) return Held::VersionInfo;
  if (module == Held::SysModule && attribute->attr == "platform" && !target_.platform.empty()) {
    return Held::SysPlatform;
  }
  return std::nullopt;
}

std::optional<bool> BranchesThatRun::value_of(const ast::Expr& test) const {
  if (decides_nothing()) return std::nullopt;
  if (held_by(test) == Held::TypeChecking) return false;
  if (const auto* unary = test.as<ast::ExprUnaryOp>()) {
    if (unary->op != ast::UnaryOperator::Not) return std::nullopt;
    std::optional<bool> operand = value_of(*unary->operand);
    // An unknown operand stays unknown when negated.
    if (!operand) return std::nullopt;
    return !*operand;
  }
  if (const auto* bool_op = test.as<ast::ExprBoolOp>()) {
    // `a and b` is false when one operand is surely false, true when all are surely
    // true; `or` the other way round.
    const bool deciding = bool_op->op == ast::BoolOperator::Or;
    bool all_known = true;
    for (const ast::Expr& value : bool_op->values) {
      std::optional<bool> known = value_of(value);
      // `TYPE_CHECKING and x` is false though x is unknown, while `TYPE_CHECKING or x` stays open.
      if (known && *known == deciding) return deciding;
      all_known &= known.has_value();
    }
    if (all_known) return !deciding;
    return std::nullopt;
  }
  if (const auto* compare = test.as<ast::ExprCompare>()) return value_of_compare(*compare);
  if (const auto* call = test.as<ast::ExprCall>()) return value_of_call(*call);
  // Any other form is left open, constants such as `True` or `0` included.
  return std::nullopt;
}

std::optional<bool> BranchesThatRun::value_of_compare(const ast::ExprCompare& compare) const {
  // A chained test such as `(3, 8) <= sys.version_info < (3, 12)` has two operators and is left
  // open.
  if (compare.ops.size() != 1 || compare.comparators.size() != 1) return std::nullopt;
  // Only the left side is looked up, so `"win32" == sys.platform` gets no answer.
  const ast::Expr& left = *compare.left;
  const ast::Expr& right = compare.comparators.front();
  const ast::CmpOperator op = compare.ops.front();

  // A text of the target: sys.platform, os.name, platform.system().
  std::optional<std::string> text;
  if (held_by(left) == Held::SysPlatform) {
    text = target_.platform;
  } else if (const auto* attribute = left.as<ast::ExprAttribute>()) {
    if (attribute->attr == "name" && held_by(*attribute->value) == Held::OsModule) text = os_name_for(target_.platform);
  } else if (const auto* call = left.as<ast::ExprCall>()) {
    const auto* callee = call->func->as<ast::ExprAttribute>();
    if (callee && callee->attr == "system" && call->arguments.args.empty() && call->arguments.keywords.empty() &&
        held_by(*callee->value) == Held::PlatformModule) {
      // For a platform with no sure name `text` stays empty. The code below then ends without an
      // answer too, as a call is none of the version's forms.
      text = system_for(target_.platform);
    }
  }
  if (text) {
    if (const auto* literal = right.as<ast::ExprStringLiteral>()) {
      const bool equal = ast::string_literal_text(*literal) == *text;
      if (op == ast::CmpOperator::Eq) return equal;
      if (op == ast::CmpOperator::NotEq) return !equal;
      // Texts are compared for equality only; an order such as `<` is left open.
      return std::nullopt;
    }
    const ast::NodeList<ast::Expr>* elements = nullptr;
    if (const auto* tuple = right.as<ast::ExprTuple>()) elements = &tuple->elts;
    if (const auto* list = right.as<ast::ExprList>()) elements = &list->elts;
    // Membership is read in a tuple or list written out in the test; a set or a name stays open.
    if (!elements || (op != ast::CmpOperator::In && op != ast::CmpOperator::NotIn)) return std::nullopt;
    bool found = false;
    for (const ast::Expr& element : *elements) {
      const auto* literal = element.as<ast::ExprStringLiteral>();
      // One element that is not a literal leaves the whole test open, even after a match.
      if (!literal) return std::nullopt;
      found = found || ast::string_literal_text(*literal) == *text;
    }
    return op == ast::CmpOperator::In ? found : !found;
  }

  // The version: sys.version_info whole, a slice [:n] of it, an element [0]/[1], or
  // .major/.minor, against a tuple of ints or an int.
  if (!target_.python) return std::nullopt;
  const std::vector<uint64_t> target{target_.python->first, target_.python->second};
  std::optional<KnownVersion> version;
  std::optional<uint64_t> element;
  if (held_by(left) == Held::VersionInfo) {
    version = KnownVersion{target, true};
  } else if (const auto* subscript = left.as<ast::ExprSubscript>()) {
    if (held_by(*subscript->value) != Held::VersionInfo) return std::nullopt;
    if (const auto* slice = subscript->slice->as<ast::ExprSlice>()) {
      // Only `[:n]` is read: a lower bound or a step could pick elements that do not start at the
      // major version.
      if (slice->lower || slice->step || !slice->upper) return std::nullopt;
      std::optional<uint64_t> upper = small_int(*slice->upper);
      // A negative bound ends here too, being a unary expression and not a number literal.
      if (!upper || *upper == 0) return std::nullopt;
      if (*upper > 2) {
        version = KnownVersion{target, true};  // (major, minor, micro...): the micro unknown
      } else {
        // A short slice is known in full, so on 3.11 `sys.version_info[:2] == (3, 11)` is true,
        // and `[:1]` is just {3}.
        version = KnownVersion{std::vector<uint64_t>(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(*upper)), false};
      }
    } else if (std::optional<uint64_t> index = small_int(*subscript->slice); index && *index < 2) {
      // An index of 2 or more leaves both `element` and `version` unset, which gives no answer
      // further down.
      element = target[*index];
    }
  } else if (const auto* attribute = left.as<ast::ExprAttribute>()) {
    if (held_by(*attribute->value) == Held::VersionInfo) {
      if (attribute->attr == "major") element = target[0];
      if (attribute->attr == "minor") element = target[1];
    }
  }
  if (element) {
    std::optional<uint64_t> value = small_int(right);
    if (!value) return std::nullopt;
    // With a target of 3.11, `sys.version_info.minor >= 8` compares 11 with 8, which gives 1 and
    // so true.
    return apply_order(op, *element < *value ? -1 : (*element > *value ? 1 : 0));
  }
  if (!version) return std::nullopt;
  const auto* tuple = right.as<ast::ExprTuple>();
  // Against anything but a tuple with elements the version is not judged.
  if (!tuple || tuple->elts.empty()) return std::nullopt;
  std::vector<uint64_t> literal;
  for (const ast::Expr& value : tuple->elts) {
    std::optional<uint64_t> number = small_int(value);
    // One element that is not a small plain integer leaves the comparison open.
    if (!number) return std::nullopt;
    literal.push_back(*number);
  }
  std::optional<int> order = compare_versions(*version, literal);
  if (!order) return std::nullopt;
  return apply_order(op, *order);
}

// sys.platform.startswith("linux"), with one literal argument.
std::optional<bool> BranchesThatRun::value_of_call(const ast::ExprCall& call) const {
  const auto* callee = call.func->as<ast::ExprAttribute>();
  if (!callee || callee->attr != "startswith" || held_by(*callee->value) != Held::SysPlatform) return std::nullopt;
  if (call.arguments.args.size() != 1 || !call.arguments.keywords.empty()) return std::nullopt;
  const auto* literal = call.arguments.args.front().as<ast::ExprStringLiteral>();
  // A tuple of prefixes, which Python allows here, is left open.
  if (!literal) return std::nullopt;
  // With "linux" as the target, `startswith("win")` is surely false and `startswith("lin")` surely
  // true.
  return target_.platform.starts_with(ast::string_literal_text(*literal));
}

std::vector<bool> BranchesThatRun::branches_that_may_run(const ast::StmtIf& if_stmt) const {
  std::vector<bool> may_run;
  // The result has one entry for the `if` itself, then one for each clause in the order written,
  // so clause i is at i + 1.
  may_run.reserve(1 + if_stmt.elif_else_clauses.size());
  bool earlier_surely_true = false;
  auto add = [&](const ast::Expr* test) {
    // An `else` has no test and counts as surely true: it runs whenever it is reached.
    std::optional<bool> value = test ? value_of(*test) : std::optional<bool>(true);
    // An empty value also differs from false, so an unknown test lets its branch run. `if
    // TYPE_CHECKING`, `elif x`, `else` gives false, true, true.
    may_run.push_back(!earlier_surely_true && value != false);
    // This follows the push, so that a surely true test shuts out the branches after it and not
    // its own.
    earlier_surely_true = earlier_surely_true || value == true;
  };
  add(&*if_stmt.test);
  for (const ast::ElifElseClause& clause : if_stmt.elif_else_clauses) add(clause.test ? &*clause.test : nullptr);
  return may_run;
}

bool BranchesThatRun::has_branch_that_never_runs(const ast::StmtIf& if_stmt) const {
  // When nothing can be decided each branch may run, so the list need not be built.
  if (decides_nothing()) return false;
  std::vector<bool> may_run = branches_that_may_run(if_stmt);
  return std::find(may_run.begin(), may_run.end(), false) != may_run.end();
}

}  // namespace vorn::treeshake
