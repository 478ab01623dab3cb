#include "bundle/file_collector/file_collector.h"

#include <string_view>

#include "common/errors/not_implemented.h"

namespace vorn::bundle {

namespace {

// The text before the last ".", or the empty text when there is none.
std::string_view package_of(std::string_view module_spec) {
  size_t dot = module_spec.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : module_spec.substr(0, dot);
}

}  // namespace

FileCollector::FileCollector(std::string package, TextMap import_aliases)
    : package(std::move(package)), import_aliases_(std::move(import_aliases)) {
  for (const auto& [alias, target] : import_aliases_) {
    alias_packages_[std::string(package_of(alias))].emplace(package_of(target));
  }
}

void FileCollector::process_module(const std::string&, const ModuleLocator&) {
  throw NotImplemented("FileCollector._process_module");
}

}  // namespace vorn::bundle
