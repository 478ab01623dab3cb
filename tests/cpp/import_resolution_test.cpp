#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ast/current_package.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/providers/imports_provider/imports_tracking_provider.h"
#include "syntax_builders.h"

using namespace vorn::test;
using vorn::PythonExceptionValue;
using vorn::ast::get_current_package;
using vorn::ast::get_import_from_absolute_module_spec;
using vorn::ast::ImportsTrackingProvider;
using Names = std::vector<std::string>;

TEST(CurrentPackage, PackagesAndMainModulesAreTheirOwnPackage) {
  struct Case { const char* spec; const char* path; const char* package; };
  const Case cases[] = {
      {"pkg", "/src/pkg/__init__.py", "pkg"},
      {"pkg.mod", "/src/pkg/mod.py", "pkg"},
      {"mod", "/src/mod.py", "mod"},
      {"pkg.sub", "pkg/sub/__init__.py", "pkg.sub"},
      {"app.__main__", "/src/app/__main__.py", "app.__main__"},
      {"pkg.mod", "/src/pkg/x__init__.py", "pkg"},
      {"pkg.mod", "/src/pkg/__init__.pyc", "pkg"},
      {"pkg.mod", "/src/__init__.py/mod.py", "pkg"},
      {"pkg.sub", "__init__.py", "pkg.sub"},
      {"pkg.sub", "/src/pkg/sub/__init__.py/", "pkg.sub"},
      {"pkg.sub", "", "pkg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_current_package(c.spec, c.path), c.package) << c.spec << " at " << c.path;
    ImportsTrackingProvider provider;
    provider.module_spec = c.spec;
    provider.source_path = c.path;
    EXPECT_EQ(provider.get_parent_package(), c.package) << c.spec << " at " << c.path;
  }
}

namespace {

std::vector<vorn::ast::Alias> aliases(std::vector<std::string> names) {
  std::vector<vorn::ast::Alias> result;
  for (std::string& name : names) result.push_back(alias(std::move(name)));
  return result;
}

}  // namespace

TEST(GetImportFromAbsoluteModuleSpec, ResolvesAgainstPackage) {
  struct Case {
    std::optional<std::string> module;
    uint32_t level;
    Names imported;
    std::string package;
    bool include_names;
    Names specs;
  };
  const Case cases[] = {
      {std::nullopt, 1, {"a", "b"}, "pkg.sub", true, {"pkg.sub", "pkg.sub.a", "pkg.sub.b"}},
      {std::nullopt, 1, {"a", "b"}, "pkg.sub", false, {"pkg.sub"}},
      {std::nullopt, 2, {"a"}, "pkg.sub", true, {"pkg", "pkg.a"}},
      {std::nullopt, 2, {"a"}, "pkg", true, {"pkg", "pkg.a"}},
      {std::nullopt, 9, {"a"}, "a.b.c", true, {"a", "a.a"}},
      {"mod", 1, {"x"}, "pkg", true, {"pkg.mod"}},
      {"mod", 3, {"x"}, "a.b.c", true, {"a.mod"}},
      {"mod", 2, {"x"}, "a.b.c", false, {"a.b.mod"}},
      {"pkg.util", 0, {"x", "y"}, "anything.else", true, {"pkg.util"}},
      {"pkg.util", 0, {"x"}, "", true, {"pkg.util"}},
      {std::nullopt, 1, {"*"}, "pkg", true, {"pkg"}},
      {std::nullopt, 1, {"a", "*", "a"}, "pkg", true, {"pkg", "pkg.a", "pkg.a"}},
      // A package run as __main__ resolves in its parent, every ".__main__" removed.
      {std::nullopt, 1, {"a"}, "app.__main__", true, {"app", "app.a"}},
      {"m", 1, {"x"}, "x.__main__.y.__main__", true, {"x.y.m"}},
      {"m", 1, {"x"}, "__main__.pkg", true, {"__main__.pkg.m"}},
      {"m", 1, {"x"}, "__main__", true, {"__main__.m"}},
      {"m", 2, {"x"}, "a.__main__.b", true, {"a.__main__.m"}},
  };
  for (const Case& c : cases) {
    auto statement = import_from(c.module, c.level, aliases(c.imported));
    auto result = get_import_from_absolute_module_spec(*statement.as<vorn::ast::StmtImportFrom>(), c.package, c.include_names);
    ASSERT_TRUE(result.ok()) << c.module.value_or("") << " level " << c.level << " in " << c.package;
    EXPECT_EQ(result.value(), c.specs) << c.module.value_or("") << " level " << c.level << " in " << c.package;
  }
}

TEST(GetImportFromAbsoluteModuleSpec, ReportsErrorValues) {
  struct Case {
    std::optional<std::string> module;
    uint32_t level;
    std::string package;
    PythonExceptionValue error;
  };
  const Case cases[] = {
      {"mod", 2, "pkg", {"ImportError", "attempted relative import beyond top-level package pkg 2"}},
      {"mod", 4, "a.b.c", {"ImportError", "attempted relative import beyond top-level package a.b.c 4"}},
      {"x", 2, "", {"ImportError", "attempted relative import beyond top-level package  2"}},
      // The message names the package after ".__main__" is removed.
      {"mod", 3, "p.q.__main__", {"ImportError", "attempted relative import beyond top-level package p.q 3"}},
      {std::nullopt, 0, "pkg", {"ValueError", "No absolute module spec could be found for node"}},
  };
  for (const Case& c : cases) {
    auto statement = import_from(c.module, c.level, aliases({"x"}));
    for (bool include_names : {true, false}) {
      auto result = get_import_from_absolute_module_spec(*statement.as<vorn::ast::StmtImportFrom>(), c.package, include_names);
      ASSERT_FALSE(result.ok()) << c.error.message;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}
