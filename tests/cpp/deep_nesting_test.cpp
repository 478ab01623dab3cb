// The deepest inputs the parser accepts go through every recursive walk of the tree that
// exists (parsing, the JSON dump, deep copy, comparison, destruction) on a thread with a
// stack smaller than a Python thread's default, and huge inputs end in a parse error.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "common/ast/parser/parser.h"
#include "common/ast/syntax/dump/ast_json.h"

using namespace vorn::ast;

namespace {

// AddressSanitizer puts guard zones around every local, making each frame several times
// larger: the margin measured here is that of the normal build, so a sanitizer build of
// the tests gives the walks room in proportion.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSanitizerStackFactor = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSanitizerStackFactor = 8;
#else
constexpr size_t kSanitizerStackFactor = 1;
#endif
#else
constexpr size_t kSanitizerStackFactor = 1;
#endif

// Python threads get the platform's default stack (8 MiB on Linux); half of it here.
constexpr size_t kStackBytes = 4 * 1024 * 1024 * kSanitizerStackFactor;

void run_on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  auto trampoline = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

struct NestingShape {
  const char* name;
  std::function<std::string(int)> source;
  int search_limit = 20'000;  // beyond every limit of the parser
};

std::string repeat(const std::string& piece, int count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::string chain(const std::string& term, const std::string& op, int count) {
  std::string out = term;
  for (int i = 1; i < count; ++i) out += op + term;
  return out;
}

const NestingShape kShapes[] = {
    {"brackets", [](int n) { return "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n"; }},
    {"blocks",
     [](int n) {
       std::string text;
       for (int i = 0; i < n; ++i) text += std::string(i, ' ') + "if x:\n";
       return text + std::string(n, ' ') + "pass\n";
     },
     1'000},  // the text grows with the square of the depth
    {"binary chain", [](int n) { return "x = " + chain("a", " + ", n) + "\n"; }},
    {"power chain", [](int n) { return "x = " + chain("a", " ** ", n) + "\n"; }},
    {"unary minus", [](int n) { return "x = " + repeat("-", n) + "a\n"; }},
    {"not", [](int n) { return "x = " + repeat("not ", n) + "a\n"; }},
    {"lambdas", [](int n) { return "f = " + repeat("lambda: ", n) + "0\n"; }},
    {"calls", [](int n) { return "x = a" + repeat(".b()", n) + "\n"; }},
    {"subscripts", [](int n) { return "x = a" + repeat("[0]", n) + "\n"; }},
    {"conditional expressions", [](int n) { return "x = " + repeat("a if b else ", n) + "c\n"; }},
    {"f-string fields", [](int n) { return "x = " + repeat("f'{", n) + "a" + repeat("}'", n) + "\n"; }},
    {"lists", [](int n) { return "x = " + repeat("[", n) + repeat("]", n) + "\n"; }},
};

bool parses(const std::string& source) { return parse_module(source).ok(); }

// The largest n in [1, limit] for which the shape parses (acceptance is monotonic in n).
int deepest_accepted(const NestingShape& shape, int limit) {
  int low = 0;
  int high = limit;
  while (low < high) {
    int middle = low + (high - low + 1) / 2;
    if (parses(shape.source(middle))) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace

TEST(DeepNesting, DeepestAcceptedInputsSurviveEveryWalk) {
  for (const NestingShape& shape : kShapes) {
    run_on_small_stack([&] {
      int depth = deepest_accepted(shape, shape.search_limit);
      ASSERT_GE(depth, 1) << shape.name;
      std::string source = shape.source(depth);
      auto parsed = parse_module(source);
      ASSERT_TRUE(parsed.ok()) << shape.name;
      std::string json = dump_ast_json(parsed.value().module, source);
      EXPECT_EQ(json.substr(0, 17), "{\"_type\":\"Module\"") << shape.name;
      ModModule copy = parsed.value().module;
      EXPECT_TRUE(copy == parsed.value().module) << shape.name;
      // `copy` and the parsed module are destroyed here, on this thread.
    });
  }
}

TEST(DeepNesting, HugeInputsAreParseErrors) {
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"100,000 open brackets", "x = " + repeat("(", 100'000)},
      {"10,000 nested blocks", kShapes[1].source(10'000)},
      {"100,000-term chain", kShapes[2].source(100'000)},
      {"100,000 unary minus", kShapes[4].source(100'000)},
      {"5,000 nested lambdas", kShapes[6].source(5'000)},
      {"100,000 calls", kShapes[7].source(100'000)},
  };
  for (const auto& c : cases) {
    run_on_small_stack([&] { EXPECT_FALSE(parse_module(c.source).ok()) << c.name; });
  }
}

TEST(DeepNesting, CPythonsDepthsAreAccepted) {
  // What CPython's parser accepts at least: its bracket and indentation limits, and a
  // 3,000-term chain.
  EXPECT_TRUE(parses(kShapes[0].source(200)));
  EXPECT_FALSE(parses(kShapes[0].source(201)));
  EXPECT_TRUE(parses(kShapes[1].source(99)));
  EXPECT_FALSE(parses(kShapes[1].source(100)));
  EXPECT_TRUE(parses(kShapes[2].source(3'000)));
}
