// Fuzz target: the remover's whole process_module on a module file, with fixed counts.

#include "fuzz_targets.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <variant>

#include <unistd.h>

#include "common/ast/parser/parser.h"
#include "common/errors/fatal_error.h"
#include "common/files/file_operations.h"
#include "common/source_encoding/decode_source.h"
#include "treeshake/nodes_remover/nodes_remover.h"

namespace vorn::fuzz {

namespace {

namespace fs = std::filesystem;

// A package folder of this process's own, removed when the process ends: pkg/__init__.py
// and pkg/mod.py, the module the input becomes.
class Package {
 public:
  Package() {
    root_ = fs::temp_directory_path() / ("vorn-fuzz-remover-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "pkg");
    std::ofstream(root_ / "pkg" / "__init__.py").flush();
  }
  ~Package() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path module_path() const { return root_ / "pkg" / "mod.py"; }
  fs::path folder() const { return root_ / "pkg"; }

 private:
  fs::path root_;
};

// Names a module of this shape often defines or imports, some referenced and some not,
// so that the remover both keeps and drops definitions, imports and whole files.
CountMap fixed_counts() {
  return CountMap{{"pkg.mod.f", 1}, {"pkg.mod.C", 1},   {"pkg.mod.C.method", 1}, {"pkg.mod.x", 1},
                  {"pkg.mod.a", 1}, {"pkg.mod.y", 0},   {"pkg.mod.g", 0},        {"os", 1},
                  {"os.path", 1},   {"sys", 0},         {"pkg.other.h", 1},      {"pkg.other", 1},
                  {"pkg", 1},       {"typing.List", 1}, {"collections", 0}};
}

}  // namespace

// Whether the bytes decode, as a source file's are decoded, and the text parses.
bool decodes_and_parses(std::string bytes) {
  auto decoded = source_encoding::decode_python_source(std::move(bytes));
  return decoded && static_cast<bool>(ast::parse_module(decoded.value().text));
}

std::string remove_unreferenced(std::string_view input) {
  static const Package package;
  static const TextSet known_modules{"pkg", "pkg.mod", "pkg.other", "os", "os.path"};
  try {
    fs::create_directories(package.folder());
    {
      std::ofstream out(package.module_path(), std::ios::binary | std::ios::trunc);
      out.write(input.data(), static_cast<std::streamsize>(input.size()));
      if (!out) return "cannot write the module file";
    }
    const bool parses = decodes_and_parses(std::string(input));

    treeshake::NodesRemover remover(fixed_counts(), known_modules);
    IoStatus status = std::monostate{};
    try {
      status = remover.process_module("pkg.mod", package.module_path());
    } catch (const FatalError& e) {
      // A text that does not parse stops the operation; one that parses must not.
      if (parses) return std::string("process_module stopped on a text that parses: ") + e.what();
      return {};
    }
    // The one expected failure: a rewritten text its encoding cannot hold.
    if (!status) return status.error().kind() == IoErrorKind::invalid_data ? std::string() : status.error().text();

    std::error_code missing;
    if (!fs::exists(package.module_path(), missing)) return {};
    IoResult<std::string> written = files::read_file(package.module_path());
    if (!written) return "cannot read the rewritten module: " + written.error().text();
    // Read back as any module is read: through its encoding.
    if (!decodes_and_parses(written.value())) return "the rewritten module does not parse:\n" + written.value();
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
  return {};
}

}  // namespace vorn::fuzz

#ifdef VORN_FUZZ_ENTRY
VORN_FUZZ_ENTRY_POINT(vorn::fuzz::remove_unreferenced)
#endif
