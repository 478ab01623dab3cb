#pragma once

// One module rewritten without the definitions, assignments and imports that nothing
// references: the walk that judges each statement, and the source generated from what
// stays. It reads the counts and changes nothing else, so that several modules can be
// rewritten at once on worker threads while the counts stay as they are.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/ast/parse_ahead.h"
#include "common/collections/seeded_hash.h"
#include "common/source_encoding/decode_source.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/references_counter/indexed_count_map.h"

namespace vorn::treeshake {

// The counts a remover judges by: its own map first (the referenced known modules, or
// every count, when they were given as a map), then the counter's, when it reads one.
struct RemovalCounts {
  CountMap own;
  const IndexedCountMap* shared = nullptr;

  // The count of the name; 0 when it is no key. Reads only: safe on several threads
  // while nothing changes the counts.
  uint64_t count_of(std::string_view name) const;
};

struct RewrittenModule {
  std::string module_spec;
  // The text to write back, when any statement stays and the file changes.
  std::optional<std::string> source;
  // Nothing was cut from the file (preserving its layout): where it stays, it stays as
  // it is, byte for byte.
  bool unchanged = false;
  // No statement stays.
  bool emptied = false;
  // Printed again from its tree although its layout was to be preserved: its text has a
  // shape that cutting could not keep valid.
  bool regenerated = false;
  // How the file was read (its encoding declaration and the bytes up to it), without
  // its text: the rewritten text is written back the same way.
  source_encoding::DecodedSource written_as;
  uint32_t statements_removed = 0;
  // The code bytes of the module (see code_bytes.h) as read, and of what stays.
  uint64_t code_bytes_before = 0;
  uint64_t code_bytes_after = 0;
};

// Rewrites the parsed module (read from `source_path` as `module_spec`) in `layout`. Its
// body is given up to the walk and replaced by what stays, for the tree to be freed by
// its owner.
RewrittenModule rewrite_module(const RemovalCounts& counts, const std::string& module_spec,
                               const std::filesystem::path& source_path, ast::ParsedModule& parsed,
                               const source_encoding::DecodedSource& decoded, const RemovalLayout& layout = {});

// The parsed module as it is, every statement kept, stripped as `layout.strip` asks: for
// a module that is not shaken. Unchanged when nothing is stripped.
RewrittenModule strip_module(const std::string& module_spec, const ast::ParsedModule& parsed,
                             const source_encoding::DecodedSource& decoded, const RemovalLayout& layout);

}  // namespace vorn::treeshake
