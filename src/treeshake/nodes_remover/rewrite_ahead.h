#pragma once

// Reads, parses and rewrites modules on worker threads, ahead of the remover that writes
// them (see ast::PrepareAhead for the order, the workers and the stops). Only the text
// to write comes out: nothing is written or deleted before the remover's own turn for
// the module, so that a remover that stops early (or is asked for another module) has
// changed exactly the files it processed. A file the workers cannot take through in
// full (one that is not in UTF-8, cannot be read or does not parse) is left to the
// remover, which meets each error as it would without rewriting ahead.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ast/prepare_ahead.h"
#include "common/module_spec/module_location.h"
#include "common/threads/worker_count.h"
#include "treeshake/nodes_remover/module_rewrite.h"

namespace vorn::treeshake {

class RewriteAhead {
 public:
  // The rewritten texts are small beside the trees they come from: a long queue costs
  // little and lets the workers get past stretches of long files.
  static constexpr size_t kDepth = 16;

  // The counts must stay as they are, and outlive this, while it lasts.
  RewriteAhead(const RemovalCounts& counts, const std::vector<module_spec::ModuleLocation>& modules,
               size_t workers = threads::default_worker_count(), RemovalLayout layout = {});

  // The module rewritten, when it is the next one given, under the same spec; nothing
  // when it is left to the caller. For any other module, stops the workers and returns
  // nothing from then on.
  std::optional<RewrittenModule> take(const std::string& module_spec, const std::filesystem::path& source_path);
  // Whether nothing more will come out: every module was taken, or the workers stopped.
  bool ended() const { return ahead_.ended(); }

 private:
  std::optional<RewrittenModule> rewrite(size_t index, const std::filesystem::path& source_path) const;

  const RemovalCounts& counts_;
  const RemovalLayout layout_;
  const std::vector<std::string> module_specs_;
  // Last: its workers read the members above.
  ast::PrepareAhead<RewrittenModule> ahead_;
};

}  // namespace vorn::treeshake
