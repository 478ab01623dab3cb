/*
 * Recognises strings that spell a full dotted path inside a package, turning the colon of the
 * entry point form into a dot before the same check.
 */
#include "treeshake/references_counter/dotted_name_string.h"

#include "treeshake/references_counter/module_interface.h"

namespace vorn::treeshake {

namespace {

// Whether `text` is identifiers joined by single dots, starting with `package` and a dot.
bool is_dotted_name_in_package(std::string_view text, std::string_view package) {
  // The dot test keeps `pkgother.x` out of `pkg`; the size test before it keeps the index in
  // range.
  if (package.empty() || text.size() <= package.size() || !text.starts_with(package) || text[package.size()] != '.') {
    return false;
  }
  text.remove_prefix(package.size() + 1);
  while (true) {
    const size_t dot = text.find('.');
    // Without a further dot, `substr` takes all that is left, so the last piece is tested too.
    if (!is_identifier_text(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string get_definition_named_in_package(std::string_view text, std::string_view package) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return is_dotted_name_in_package(text, package) ? std::string(text) : std::string();
  // Only the first colon becomes a dot: "pkg.mod:A.b" gives "pkg.mod.A.b".
  std::string name(text.substr(0, colon));
  name.append(1, '.').append(text.substr(colon + 1));
  return is_dotted_name_in_package(name, package) ? name : std::string();
}

}  // namespace vorn::treeshake
