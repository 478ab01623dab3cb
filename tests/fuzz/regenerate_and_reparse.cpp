// Fuzz target: parse, print back as source, parse again; the second tree must be the first.

#include "fuzz_targets.h"

#include <exception>
#include <utility>

#include "common/ast/generate_source.h"
#include "common/ast/parser/parser.h"
#include "common/ast/syntax/dump/ast_json.h"

namespace vorn::fuzz {

namespace {

// The tree's JSON dump without its positions, which printing is free to change. A key
// is always written as `,"name":` after another field; inside a JSON string a quote is
// escaped, so the pattern cannot match there.
std::string dump_without_positions(const ast::ModModule& module, std::string_view text) {
  std::string dump = ast::dump_ast_json(module, text);
  static constexpr std::string_view kKeys[] = {",\"lineno\":", ",\"col_offset\":", ",\"end_lineno\":",
                                               ",\"end_col_offset\":"};
  std::string stripped;
  stripped.reserve(dump.size());
  size_t at = 0;
  while (at < dump.size()) {
    bool skipped = false;
    for (std::string_view key : kKeys) {
      if (std::string_view(dump).substr(at, key.size()) == key) {
        at += key.size();
        while (at < dump.size() && dump[at] != ',' && dump[at] != '}') ++at;
        skipped = true;
        break;
      }
    }
    if (!skipped) stripped.push_back(dump[at++]);
  }
  return stripped;
}

}  // namespace

std::string regenerate_and_reparse(std::string_view input) {
  try {
    auto parsed = ast::parse_module(input);
    if (!parsed) return {};
    ast::ParsedModule module = std::move(parsed).value();
    std::string first = dump_without_positions(module.module, input);
    ast::NodeList<ast::Stmt> statements = std::move(module.module.body);
    std::string regenerated = ast::generate_source(statements, std::move(module), input);

    auto reparsed = ast::parse_module(regenerated);
    if (!reparsed) {
      return "the printed text does not parse: " + reparsed.error().debug_rendering() + "\n--- printed:\n" +
             regenerated;
    }
    std::string second = dump_without_positions(reparsed.value().module, regenerated);
    if (first != second) {
      return "the printed text parses to another tree\n--- printed:\n" + regenerated + "\n--- first tree:\n" + first +
             "\n--- second tree:\n" + second;
    }
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
  return {};
}

}  // namespace vorn::fuzz

#ifdef VORN_FUZZ_ENTRY
VORN_FUZZ_ENTRY_POINT(vorn::fuzz::regenerate_and_reparse)
#endif
