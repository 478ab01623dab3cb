#include "common/ast/get_import_from_absolute_module_spec.h"

#include <optional>

namespace vorn::ast {

namespace {

constexpr std::string_view kMainSuffix = ".__main__";

// A module run as "pkg.__main__" resolves its relative imports in "pkg": every
// ".__main__" goes, once the package ends with one.
std::string strip_main_components(std::string_view package) {
  std::string result(package);
  if (!result.ends_with(kMainSuffix)) return result;
  size_t found;
  while ((found = result.find(kMainSuffix)) != std::string::npos) {
    result.erase(found, kMainSuffix.size());
  }
  return result;
}

std::string join_dotted(std::string_view left, std::string_view right) {
  std::string joined;
  joined.reserve(left.size() + 1 + right.size());
  joined.append(left).append(1, '.').append(right);
  return joined;
}

// P without its last `level - 1` components, as str.rsplit(".", level - 1)[0] gives
// it; nothing when P has fewer than `level` components.
std::optional<std::string_view> relative_base(std::string_view package, uint32_t level) {
  std::string_view base = package;
  for (uint32_t i = 1; i < level; ++i) {
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    base = base.substr(0, dot);
  }
  return base;
}

}  // namespace

Result<std::vector<std::string>, PythonExceptionValue> get_import_from_absolute_module_spec(
    const StmtImportFrom& import_from, std::string_view package, bool include_names) {
  std::string current = strip_main_components(package);
  std::vector<std::string> specs;

  if (import_from.module) {
    const std::string& module = *import_from.module;
    if (import_from.level == 0) {
      specs.push_back(module);
      return specs;
    }
    std::optional<std::string_view> base = relative_base(current, import_from.level);
    if (!base) {
      return make_err(PythonExceptionValue{
          "ImportError", "attempted relative import beyond top-level package " + current + " " +
                             std::to_string(import_from.level)});
    }
    specs.push_back(join_dotted(*base, module));
    return specs;
  }

  if (import_from.level == 0) {
    return make_err(PythonExceptionValue{"ValueError", "No absolute module spec could be found for node"});
  }
  // Without a module part going up cannot fail: like get_parent_package, a spec
  // without a dot is its own parent, so the walk stops there whatever the level.
  std::string base = std::move(current);
  for (uint32_t i = 1; i < import_from.level; ++i) {
    size_t dot = base.rfind('.');
    if (dot == std::string::npos) break;
    base.resize(dot);
  }
  specs.reserve(1 + (include_names ? import_from.names.size() : 0));
  specs.push_back(base);
  if (include_names) {
    for (const Alias& alias : import_from.names) {
      if (alias.name != "*") specs.push_back(join_dotted(base, alias.name));
    }
  }
  return specs;
}

}  // namespace vorn::ast
