#include "treeshake/nodes_remover/nodes_remover.h"

#include "common/errors/not_implemented.h"
#include "common/files/file_operations.h"

namespace vorn::treeshake {

NodesRemover::NodesRemover(CountMap references_counts, const TextSet& known_modules)
    : references_counts_(std::move(references_counts)) {
  // A module counts as referenced once anything whose name begins with its spec is:
  // a plain byte-prefix test, no dot boundary.
  TextSet referenced_modules;
  for (const std::string& module : known_modules) {
    for (const auto& [name, count] : references_counts_) {
      if (count != 0 && name.starts_with(module)) {
        referenced_modules.insert(module);
        break;
      }
    }
  }
  for (const std::string& module : referenced_modules) {
    references_counts_[module] = 1;
  }
}

IoStatus NodesRemover::process_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  module_spec_ = module_spec;
  source_path_ = source_path;
  IoResult<std::string> text = files::read_text_file(source_path_);
  if (!text) return make_err(std::move(text).error());
  throw NotImplemented("NodesRemover.process_module");
}

}  // namespace vorn::treeshake
