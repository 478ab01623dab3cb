#include "treeshake/references_counter/references_counter.h"

#include "common/errors/not_implemented.h"
#include "common/files/file_operations.h"

namespace vorn::treeshake {

ReferencesCounter::ReferencesCounter(CountMap references_counts, TextMap import_aliases, TextSet safe_decorators)
    : references_counts(std::move(references_counts)),
      import_aliases_(std::move(import_aliases)),
      safe_decorators_(std::move(safe_decorators)) {}

IoStatus ReferencesCounter::visit_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  counting_ = false;
  module_spec_ = module_spec;
  source_path_ = source_path;
  IoResult<std::string> text = files::read_text_file(source_path_);
  if (!text) return make_err(std::move(text).error());
  throw NotImplemented("ReferencesCounter.visit_module");
}

void ReferencesCounter::reset_counter() { new_references_count = 0; }

}  // namespace vorn::treeshake
