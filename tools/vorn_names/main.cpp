// vorn-names: the name providers from the command line, for benchmarks.
//
//   vorn-names bench [ROUNDS]   paths on stdin: walk every module as the references
//                               counter does, asking the fully qualified names of every
//                               statement and expression, and time it against parsing
//                               the same modules in the same run
//
// Prints one JSON line: files, statements, expressions, names produced, the longest
// list of names for one node, the seconds of each round for parsing and for walking,
// and the median ratio walk / parse.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ast/parser/parser.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"

namespace {

using namespace vorn::ast;

// Opened in binary so that the bytes arrive without newline translation. Only a failed open gives
// nullopt: an empty file gives an empty string, since str() still returns what the stream holds
// after an insertion of nothing.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Totals over all modules of one round. The first three are sums, longest is a maximum.
struct Counts {
  size_t statements = 0;
  size_t expressions = 0;
  size_t names = 0;
  size_t longest = 0;
};

// Asks the provider about every node, in the order of the references counter.
class Walker {
 public:
  // Both arguments are kept by reference and must outlive the walker. The provider serves one
  // module, while the counts are shared by the walkers of a whole round.
  Walker(FullyQualifiedNameProvider& provider, Counts& counts) : provider_(provider), counts_(counts) {}

  // Takes statements in list order, so the provider is told of each one before it is asked about
  // the next. Nested bodies come back through here from walk_stmt.
  void walk_body(const NodeList<Stmt>& body) {
    for (const Stmt& stmt : body) walk_stmt(stmt);
  }

 private:
  // Sizes 2, 0 and 3 in turn leave names at 5 and longest at 3.
  void record(size_t size) {
    counts_.names += size;
    counts_.longest = std::max(counts_.longest, size);
  }

  // An absent child is neither counted nor asked about, as with the value of a bare return or the
  // upper bound in a[1:].
  void walk_optional(const OptionalBox<Expr>& expr) {
    if (expr) walk_expr(*expr);
  }
  void walk_exprs(const NodeList<Expr>& exprs) {
    for (const Expr& expr : exprs) walk_expr(expr);
  }
  // A keyword adds only its value: f(a, k=b) walks a and b, and k is not an expression of its own.
  void walk_arguments(const Arguments& arguments) {
    walk_exprs(arguments.args);
    for (const Keyword& keyword : arguments.keywords) walk_expr(*keyword.value);
  }
  void walk_comprehensions(const NodeList<Comprehension>& generators) {
    for (const Comprehension& generator : generators) {
      walk_expr(*generator.target);
      walk_expr(*generator.iter);
      walk_exprs(generator.ifs);
    }
  }
  // Literal text between interpolations is passed over. A format spec can hold interpolations
  // itself, hence the recursion: f"{x:{width}}" walks x, then width.
  void walk_elements(const NodeList<InterpolatedStringElement>& elements) {
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* interpolation = std::get_if<InterpolationElement>(&element.node)) {
        walk_expr(*interpolation->expression);
        if (interpolation->format_spec) walk_elements(interpolation->format_spec->elements);
      }
    }
  }

  // Counts and asks about the node before going into its children. For a.b(c) that makes four
  // expressions: the call, a.b, a and c.
  void walk_expr(const Expr& expr) {
    ++counts_.expressions;
    record(provider_.get_expr_fully_qualified_name(expr).size());
    // The branch is picked at compile time for each node type. A type that matches none ends the
    // descent, and this without a compile error, so a new kind of expression with children needs a
    // branch here or its children go uncounted.
    std::visit(
        [this](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ExprBoolOp>) walk_exprs(node.values);
          else if constexpr (std::is_same_v<T, ExprNamedExpr>) { walk_expr(*node.target); walk_expr(*node.value); }
          else if constexpr (std::is_same_v<T, ExprBinOp>) { walk_expr(*node.left); walk_expr(*node.right); }
          else if constexpr (std::is_same_v<T, ExprUnaryOp>) walk_expr(*node.operand);
          else if constexpr (std::is_same_v<T, ExprLambda>) walk_expr(*node.body);
          else if constexpr (std::is_same_v<T, ExprIfExp>) { walk_expr(*node.test); walk_expr(*node.body); walk_expr(*node.orelse); }
          else if constexpr (std::is_same_v<T, ExprDict>) {
            // The key is absent for an unpacked mapping, as in {**rest}; only the value is walked
            // then.
            for (const DictItem& item : node.items) { walk_optional(item.key); walk_expr(*item.value); }
          }
          else if constexpr (std::is_same_v<T, ExprSet> || std::is_same_v<T, ExprList> || std::is_same_v<T, ExprTuple>) walk_exprs(node.elts);
          else if constexpr (std::is_same_v<T, ExprListComp> || std::is_same_v<T, ExprSetComp> || std::is_same_v<T, ExprGeneratorExp>) {
            walk_expr(*node.elt);
            walk_comprehensions(node.generators);
          }
          else if constexpr (std::is_same_v<T, ExprDictComp>) { walk_expr(*node.key); walk_expr(*node.value); walk_comprehensions(node.generators); }
          else if constexpr (std::is_same_v<T, ExprAwait> || std::is_same_v<T, ExprYieldFrom> || std::is_same_v<T, ExprStarred>) walk_expr(*node.value);
          else if constexpr (std::is_same_v<T, ExprYield>) walk_optional(node.value);
          else if constexpr (std::is_same_v<T, ExprCompare>) { walk_expr(*node.left); walk_exprs(node.comparators); }
          else if constexpr (std::is_same_v<T, ExprCall>) { walk_expr(*node.func); walk_arguments(node.arguments); }
          else if constexpr (std::is_same_v<T, ExprFString>) {
            // Implicit concatenation can mix plain strings with f-strings, as in "a" f"{x}". Plain
            // parts hold no expressions and are skipped.
            for (const FStringValuePart& part : node.value.parts()) {
              if (const auto* fstring = std::get_if<FStringPart>(&part.node)) walk_elements(fstring->elements);
            }
          }
          else if constexpr (std::is_same_v<T, ExprTString>) {
            for (const TStringPart& part : node.value.parts()) walk_elements(part.elements);
          }
          else if constexpr (std::is_same_v<T, ExprAttribute>) walk_expr(*node.value);
          else if constexpr (std::is_same_v<T, ExprSubscript>) { walk_expr(*node.value); walk_expr(*node.slice); }
          else if constexpr (std::is_same_v<T, ExprSlice>) { walk_optional(node.lower); walk_optional(node.upper); walk_optional(node.step); }
        },
        expr.node);
  }

  // The names of the statement itself are asked for before its scope is entered. Everything below
  // it, including decorators, base classes and the return annotation, is walked between
  // enter_scope and exit_scope.
  void walk_stmt(const Stmt& stmt) {
    ++counts_.statements;
    record(provider_.get_stmt_fully_qualified_name(stmt).size());
    // Entered for every kind of statement, not only functions and classes. The returned object has
    // to go back to exit_scope below; the recursion makes the scopes close in the reverse order of
    // their opening.
    FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
    provider_.visit_stmt(stmt);
    std::visit(
        [this](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, StmtFunctionDef>) {
            for (const Decorator& decorator : node.decorators) walk_expr(*decorator.expression);
            walk_optional(node.returns);
            walk_body(node.body);
          }
          else if constexpr (std::is_same_v<T, StmtClassDef>) {
            for (const Decorator& decorator : node.decorators) walk_expr(*decorator.expression);
            if (node.arguments) walk_arguments(*node.arguments);
            walk_body(node.body);
          }
          else if constexpr (std::is_same_v<T, StmtReturn>) walk_optional(node.value);
          else if constexpr (std::is_same_v<T, StmtDelete>) walk_exprs(node.targets);
          else if constexpr (std::is_same_v<T, StmtAssign>) { walk_exprs(node.targets); walk_expr(*node.value); }
          else if constexpr (std::is_same_v<T, StmtAugAssign>) { walk_expr(*node.target); walk_expr(*node.value); }
          else if constexpr (std::is_same_v<T, StmtAnnAssign>) { walk_expr(*node.target); walk_expr(*node.annotation); walk_optional(node.value); }
          else if constexpr (std::is_same_v<T, StmtFor>) { walk_expr(*node.target); walk_expr(*node.iter); walk_body(node.body); walk_body(node.orelse); }
          else if constexpr (std::is_same_v<T, StmtWhile>) { walk_expr(*node.test); walk_body(node.body); walk_body(node.orelse); }
          else if constexpr (std::is_same_v<T, StmtIf>) {
            walk_expr(*node.test);
            walk_body(node.body);
            // A final else is a clause without a test, so if a / elif b / else walks two tests and
            // three bodies.
            for (const ElifElseClause& clause : node.elif_else_clauses) { walk_optional(clause.test); walk_body(clause.body); }
          }
          else if constexpr (std::is_same_v<T, StmtWith>) {
            for (const WithItem& item : node.items) { walk_expr(*item.context_expr); walk_optional(item.optional_vars); }
            walk_body(node.body);
          }
          else if constexpr (std::is_same_v<T, StmtMatch>) {
            walk_expr(*node.subject);
            for (const MatchCase& match_case : node.cases) { walk_optional(match_case.guard); walk_body(match_case.body); }
          }
          else if constexpr (std::is_same_v<T, StmtRaise>) { walk_optional(node.exc); walk_optional(node.cause); }
          else if constexpr (std::is_same_v<T, StmtTry>) {
            walk_body(node.body);
            // A bare except has no type.
            for (const ExceptHandler& handler : node.handlers) { walk_optional(handler.type); walk_body(handler.body); }
            walk_body(node.orelse);
            walk_body(node.finalbody);
          }
          else if constexpr (std::is_same_v<T, StmtAssert>) { walk_expr(*node.test); walk_optional(node.msg); }
          else if constexpr (std::is_same_v<T, StmtExpr>) walk_expr(*node.value);
          else if constexpr (std::is_same_v<T, StmtTypeAlias>) { walk_expr(*node.name); walk_expr(*node.value); }
        },
        stmt.node);
    // Must stay after the visit of the children, and no return may be added in between, or the
    // scope would not be handed back before the next statement.
    provider_.exit_scope(std::move(scope));
  }

  FullyQualifiedNameProvider& provider_;
  Counts& counts_;
};

// Takes a copy, so sorting leaves the caller's list in round order. With an even count it gives
// the upper of the two middle values: 4, 1, 3, 2 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Reads and parses everything once before any timing, so file access stays out of the figures and
// the walk works on trees that already exist.
int run_bench(int rounds) {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  for (std::string path; std::getline(std::cin, path);) {
    if (auto text = read_file(path)) {
      paths.push_back(path);
      texts.push_back(std::move(*text));
    }
  }
  // Modules that do not parse are left out of both sides.
  std::vector<std::string> module_paths;
  // These three lists run in parallel: index i is the same module in each, so they must grow
  // together.
  std::vector<std::string> module_texts;
  std::vector<ModModule> modules;
  for (size_t i = 0; i < texts.size(); ++i) {
    auto parsed = parse_module(texts[i]);
    if (!parsed) continue;
    module_paths.push_back(paths[i]);
    module_texts.push_back(std::move(texts[i]));
    // Only the tree is kept; the rest of the parse result goes at the end of the iteration.
    modules.push_back(std::move(parsed.value().module));
  }

  std::vector<double> parse_seconds;
  std::vector<double> walk_seconds;
  Counts counts;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : module_texts) {
      // The result is destroyed on each turn, so the parse time includes freeing the tree.
      auto parsed = parse_module(text);
      // Each of these texts has parsed once already. Should one fail now, the run ends without
      // printing a result.
      if (!parsed) return 1;
    }
    parse_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    // Starts afresh each round, so the printed counts are those of one round and do not grow with
    // the number of rounds.
    counts = Counts{};
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < modules.size(); ++i) {
      // A new provider for each module keeps state from passing between modules; building it is
      // part of the walk time.
      FullyQualifiedNameProvider provider("bench.module", module_paths[i]);
      Walker(provider, counts).walk_body(modules[i].body);
    }
    walk_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  auto print_list = [](const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i) std::cout << (i ? "," : "") << values[i];
  };
  std::cout << "{\"files\":" << modules.size() << ",\"statements\":" << counts.statements
            << ",\"expressions\":" << counts.expressions << ",\"names\":" << counts.names
            << ",\"longest\":" << counts.longest << ",\"parse_seconds\":[";
  print_list(parse_seconds);
  std::cout << "],\"walk_seconds\":[";
  print_list(walk_seconds);
  // The ratio of the two medians, not the median of per-round ratios: walks of 1, 2, 9 over parses
  // of 4, 4, 5 give 2 / 4 = 0.5.
  std::cout << "],\"walk_over_parse\":" << median(walk_seconds) / median(parse_seconds) << "}\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The empty check comes first, so args[0] is read only when it exists.
  if (args.empty() || args[0] != "bench") {
    std::cerr << "usage: vorn-names bench [ROUNDS]  (paths on stdin)\n";
    return 2;
  }
  return run_bench(args.size() > 1 ? std::stoi(args[1]) : 5);
}
