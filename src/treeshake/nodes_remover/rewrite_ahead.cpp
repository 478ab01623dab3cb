#include "treeshake/nodes_remover/rewrite_ahead.h"

#include <utility>

namespace vorn::treeshake {

RewriteAhead::RewriteAhead(const RemovalCounts& counts, const std::vector<module_spec::ModuleLocation>& modules,
                           size_t workers, RemovalLayout layout)
    : counts_(counts),
      layout_(layout),
      module_specs_(module_spec::names_of(modules)),
      ahead_(
          module_spec::paths_of(modules),
          [this](size_t index, const std::filesystem::path& path) { return rewrite(index, path); }, kDepth,
          workers) {}

std::optional<RewrittenModule> RewriteAhead::take(const std::string& module_spec,
                                                  const std::filesystem::path& source_path) {
  std::optional<RewrittenModule> rewritten = ahead_.take(source_path);
  if (rewritten && rewritten->module_spec != module_spec) {
    // Rewritten under another name, whose full names differ: of no use.
    ahead_.stop();
    return std::nullopt;
  }
  return rewritten;
}

std::optional<RewrittenModule> RewriteAhead::rewrite(size_t index, const std::filesystem::path& source_path) const {
  try {
    std::optional<ast::PreparedModule> prepared = ast::prepare_utf8_module(source_path);
    if (!prepared || !prepared->source || !*prepared->parsed) return std::nullopt;
    // The tree is freed here, on the thread that made it.
    return rewrite_module(counts_, module_specs_[index], source_path, prepared->parsed->value(),
                          prepared->source.value(), layout_);
  } catch (...) {
    // Left to the caller, whose own rewriting fails the way the operation reports.
    return std::nullopt;
  }
}

}  // namespace vorn::treeshake
