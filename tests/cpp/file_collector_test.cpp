#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "bundle/file_collector/file_collector.h"
#include "bundle/file_collector/likely_location.h"
#include "common/errors/fatal_error.h"

namespace fs = std::filesystem;
using vorn::TextMap;
using vorn::bundle::FileCollector;
using vorn::bundle::ModuleLocator;
using vorn::module_spec::ModuleLocation;

namespace {

// Module files in a temporary folder, and a locator that answers from a table of
// module specs and records every spec it is asked for.
class FileCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorn_collector_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The module `spec` in the file `relative` (written when `text` is given).
  void add_module(const std::string& spec, const std::string& relative, const char* text = nullptr) {
    modules_[spec] = ModuleLocation{spec, root_ / relative};
    if (text) write(relative, text);
  }
  // Modules named by their dotted path: pkg.mod in pkg/mod.py, a package in __init__.py.
  void add_modules(const std::map<std::string, std::string>& files) {
    for (const auto& [relative, text] : files) {
      fs::path path(relative);
      path.replace_extension();
      if (path.filename() == "__init__") path = path.parent_path();
      std::string spec = path.generic_string();
      std::replace(spec.begin(), spec.end(), '/', '.');
      add_module(spec, relative, text.c_str());
    }
  }
  void write(const std::string& relative, const std::string& bytes) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ModuleLocator locator() {
    return [this](const std::string& spec) -> std::optional<ModuleLocation> {
      asked_.push_back(spec);
      auto found = modules_.find(spec);
      if (found == modules_.end()) return std::nullopt;
      return found->second;
    };
  }

  std::set<std::string> asked() const { return {asked_.begin(), asked_.end()}; }

  static std::set<std::string> collected_names(const FileCollector& collector) {
    std::set<std::string> names;
    for (const auto& [location, text] : collector.collected_files) names.insert(location.name);
    return names;
  }

  fs::path root_;
  std::map<std::string, ModuleLocation> modules_;
  std::vector<std::string> asked_;
};

using Specs = std::set<std::string>;

}  // namespace

// Which specs a module's statements make the collector ask for: the entry module `m`
// holds the text, and no other module exists, so nothing beyond it is walked.
TEST_F(FileCollectorTest, StatementsAskForTheirModules) {
  struct Case {
    const char* text;
    const char* file;  // of the entry module, whose spec is given below
    const char* spec;
    Specs expected;  // every spec asked for, the entry included
  };
  const Case cases[] = {
      {"import a.b.c\n", "m.py", "m", {"m", "a.b.c"}},
      {"import a, b as c\n", "m.py", "m", {"m", "a", "b"}},
      {"import os, os.path, __future__, sys\nfrom os import path\nfrom __future__ import annotations\n", "m.py", "m",
       {"m"}},
      {"from pkg import *\n", "m.py", "m", {"m", "pkg"}},
      {"from pkg.util import x, y as z\n", "m.py", "m", {"m", "pkg.util", "pkg.util.x", "pkg.util.y"}},
      {"from . import x\n", "pkg/__init__.py", "pkg", {"pkg", "pkg.x", "pkg.x.x"}},
      {"from . import x\n", "pkg/mod.py", "pkg.mod", {"pkg.mod", "pkg", "pkg.x", "pkg.x.x"}},
      {"from .sib import x\n", "pkg/mod.py", "pkg.mod", {"pkg.mod", "pkg.sib", "pkg.sib.x"}},
      {"from .. import x\n", "pkg/sub/mod.py", "pkg.sub.mod", {"pkg.sub.mod", "pkg", "pkg.x", "pkg.x.x"}},
      {"from . import x\n", "app/__main__.py", "app.__main__", {"app.__main__", "app", "app.x", "app.x.x"}},
      {"from . import *\n", "pkg/__init__.py", "pkg", {"pkg"}},
      // Imports at any depth.
      {"def f():\n    import a\nclass C:\n    def g(self):\n        from b import c\n", "m.py", "m",
       {"m", "a", "b", "b.c"}},
      {"if x:\n    import a\nelif y:\n    import b\nelse:\n    import c\n", "m.py", "m", {"m", "a", "b", "c"}},
      {"try:\n    import a\nexcept E:\n    import b\nelse:\n    import c\nfinally:\n    import d\n", "m.py", "m",
       {"m", "a", "b", "c", "d"}},
      {"with x:\n    for i in y:\n        while z:\n            import a\n", "m.py", "m", {"m", "a"}},
      {"match x:\n    case 1:\n        import a\n", "m.py", "m", {"m", "a"}},
      // Dynamic imports with a literal name, at any depth.
      {"import importlib\nimportlib.import_module('a')\n", "m.py", "m", {"m", "a"}},
      {"import importlib as il\nil.import_module('a')\nimportlib.import_module('b')\n", "m.py", "m", {"m", "a"}},
      {"from importlib import util\nimportlib.import_module('a')\n", "m.py", "m", {"m", "a"}},
      {"__import__('a')\nx = [__import__('b') for _ in y]\nf(g=lambda: __import__('c'))\n", "m.py", "m",
       {"m", "a", "b", "c"}},
      {"@__import__('a').deco\ndef f(x=__import__('b')) -> __import__('c'):\n    return f'{__import__(\"d\")}'\n",
       "m.py", "m", {"m", "a", "b", "c", "d"}},
      {"__import__('pk' 'g.mod')\n", "m.py", "m", {"m", "pkg.mod"}},
      {"__import__('.rel')\n", "m.py", "m", {"m", ".rel"}},
      {"import importlib\nimportlib.import_module(name)\nimportlib.import_module(f'a')\n__import__(b'a')\n"
       "__import__(name='a')\n__import__()\n",
       "m.py", "m", {"m"}},
      {"from importlib import import_module\nimport_module('a')\n", "m.py", "m", {"m"}},
      {"__import__('os')\n", "m.py", "m", {"m"}},
      // The alias set by a nested statement holds for the rest of the module.
      {"def f():\n    import importlib as il\nil.import_module('a')\n", "m.py", "m", {"m", "a"}},
      {"import importlib as il\nimport importlib\nil.import_module('a')\n", "m.py", "m", {"m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    modules_.clear();
    asked_.clear();
    add_module(c.spec, c.file, c.text);
    FileCollector collector("pkg", {});
    collector.process_module(c.spec, locator());
    EXPECT_EQ(asked(), c.expected);
    EXPECT_EQ(collected_names(collector), Specs{c.spec});
  }
}

TEST_F(FileCollectorTest, StandardLibraryModulesNeverReachTheHost) {
  FileCollector collector("pkg", {});
  for (const char* spec : {"os", "os.path", "__future__", "xml.etree.ElementTree"}) {
    collector.process_module(spec, locator());
  }
  EXPECT_TRUE(asked_.empty());
}

TEST_F(FileCollectorTest, FollowsImportsThroughModulesEachWalkedOnce) {
  add_modules({
      {"pkg/__init__.py", "from . import a\nimport pkg\n"},
      {"pkg/a.py", "from .b import thing\nimport pkg.a\n"},
      {"pkg/b.py", "import pkg.a\nfrom pkg import c\n"},
      {"pkg/c.py", "x = 1\n"},
      {"pkg/unused.py", "x = 1\n"},
  });
  FileCollector collector("pkg", {});
  collector.process_module("pkg", locator());
  EXPECT_EQ(collected_names(collector), (Specs{"pkg", "pkg.a", "pkg.b", "pkg.c"}));
  EXPECT_EQ(collector.collected_files.at(ModuleLocation{"pkg.c", root_ / "pkg/c.py"}), "x = 1\n");
  EXPECT_EQ(collector.package, "pkg");

  // A second call asks the host again and walks nothing.
  asked_.clear();
  collector.process_module("pkg", locator());
  EXPECT_EQ(asked_, std::vector<std::string>{"pkg"});
  EXPECT_EQ(collector.collected_files.size(), 4u);
}

TEST_F(FileCollectorTest, EachImportIsWalkedToItsEndBeforeTheNextStatement) {
  add_modules({
      {"m.py", "import a\nimport b\n"},
      {"a.py", "def f():\n    import c\nimport b\n"},
      {"b.py", "from c import x\n"},
      {"c.py", ""},
  });
  FileCollector collector("pkg", {});
  collector.read_ahead = false;  // the order of the walk itself
  collector.process_module("m", locator());
  // `import N` asks for N, walks it, and asks for N again; `from c import x` asks for
  // c and c.x in either order.
  ASSERT_EQ(asked_.size(), 11u);
  const std::vector<std::string> before_from(asked_.begin(), asked_.begin() + 5);
  EXPECT_EQ(before_from, (std::vector<std::string>{"m", "a", "c", "c", "b"}));
  EXPECT_EQ((Specs{asked_[5], asked_[6]}), (Specs{"c", "c.x"}));
  const std::vector<std::string> after_from(asked_.begin() + 7, asked_.end());
  EXPECT_EQ(after_from, (std::vector<std::string>{"b", "a", "b", "b"}));
}

TEST_F(FileCollectorTest, ImportAliasesBringInTheModulesThatStandForOthers) {
  struct Case {
    const char* text;
    Specs expected;
  };
  const Case cases[] = {
      {"from six import moves\n", {"m", "six", "lib.six", "six.moves", "lib.six.moves"}},
      {"import six\n", {"m", "six", "lib.six"}},
      {"import six.moves\n", {"m", "six.moves"}},
      {"from six.moves import x\n", {"m", "six.moves", "lib.six.moves", "six.moves.x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    modules_.clear();
    asked_.clear();
    add_module("m", "m.py", c.text);
    FileCollector collector("pkg", TextMap{{"six.moves", "lib.six.moves"}});
    collector.process_module("m", locator());
    EXPECT_EQ(asked(), c.expected);
  }
}

TEST_F(FileCollectorTest, FilesThatAreNotPythonSourceAreRecordedUnread) {
  // None of these files exists: they must not be read.
  for (const char* file : {"fast.cpython-313-x86_64-linux-gnu.so", "m.pyw", "m.pyi", "m.PY", "m.pyc", "noext", ".py",
                           "dir.py/inner"}) {
    SCOPED_TRACE(file);
    modules_.clear();
    add_module("m", file);
    FileCollector collector("pkg", {});
    collector.process_module("m", locator());
    ASSERT_EQ(collector.collected_files.size(), 1u);
    EXPECT_EQ(collector.collected_files.begin()->second, std::nullopt);
  }
}

TEST_F(FileCollectorTest, FilesThatCannotBeReadAreSkippedWithoutAnEntry) {
  add_module("missing", "missing.py");
  add_module("folder", "folder.py");
  fs::create_directories(root_ / "folder.py");
  add_module("m", "m.py", "import missing, folder\n");
  FileCollector collector("pkg", {});
  collector.process_module("m", locator());
  EXPECT_EQ(collected_names(collector), Specs{"m"});

  // Nothing was recorded, so a later call tries again.
  write("missing.py", "y = 2\n");
  collector.process_module("missing", locator());
  EXPECT_EQ(collected_names(collector), (Specs{"m", "missing"}));
}

TEST_F(FileCollectorTest, EntriesAreKeyedByTheHostsNameAndThePathComponents) {
  // The host reports another name for the spec asked; relative imports resolve
  // against the reported name.
  modules_["alias"] = ModuleLocation{"pkg.mod", root_ / "pkg//./mod.py"};
  write("pkg/mod.py", "from . import sib\n");
  add_module("pkg.sib", "pkg/sib.py", "");
  FileCollector collector("pkg", {});
  collector.process_module("alias", locator());
  EXPECT_EQ(collected_names(collector), (Specs{"pkg.mod", "pkg.sib"}));
  EXPECT_EQ(collector.collected_files.count(ModuleLocation{"pkg.mod", root_ / "pkg/mod.py"}), 1u);

  // An entry present already (equal path, written differently) is not walked again.
  asked_.clear();
  FileCollector seeded("pkg", {});
  seeded.collected_files.emplace(ModuleLocation{"pkg.mod", root_ / "pkg/mod.py/"}, "seeded");
  seeded.process_module("alias", locator());
  EXPECT_EQ(asked_, std::vector<std::string>{"alias"});
  EXPECT_EQ(seeded.collected_files.size(), 1u);

  // The same file under another name is another entry.
  add_module("other_name", "pkg/mod.py");
  collector.process_module("other_name", locator());
  EXPECT_EQ(collector.collected_files.size(), 3u);
}

TEST_F(FileCollectorTest, TheImportlibAliasBelongsToOneModule) {
  add_modules({
      {"a.py", "import importlib as il\nimport b\nil.import_module('c')\n"},
      {"b.py", "il.import_module('d')\nimportlib.import_module('e')\n"},
      {"c.py", ""},
  });
  FileCollector collector("pkg", {});
  collector.process_module("a", locator());
  EXPECT_EQ(asked(), (Specs{"a", "b", "c"}));
  EXPECT_EQ(collected_names(collector), (Specs{"a", "b", "c"}));

  // Nor does it outlive the call.
  add_modules({{"f.py", "il.import_module('g')\n"}, {"g.py", ""}});
  collector.process_module("f", locator());
  EXPECT_EQ(collected_names(collector), (Specs{"a", "b", "c", "f"}));
}

namespace {

std::string fatal_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const vorn::FatalError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no fatal error";
  return "";
}

}  // namespace

TEST_F(FileCollectorTest, AFatalErrorKeepsOnlyTheEntryOfTheModuleNamedInTheCall) {
  struct Case {
    const char* bad_text;
    const char* message_part;
  };
  const Case cases[] = {
      {"def (:\n", "unexpected error where success was required: "},
      {"from ..up import x\n", "attempted relative import beyond top-level package pkg 2"},
      // Bytes that do not decode are never skipped: the module's imports would go unfollowed.
      {"x = '\xE9'\n", "can't decode byte 0xe9"},
      {"# coding: ascii\nx = '\xE9'\n", "'ascii' codec can't decode byte 0xe9 in position 21"},
      {"\xEF\xBB\xBF# coding: latin-1\n", "encoding problem: iso-8859-1 with BOM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad_text);
    modules_.clear();
    add_modules({
        {"pkg/__init__.py", "import pkg.first\nimport pkg.second\n"},
        {"pkg/first.py", "import pkg.deeper\n"},
        {"pkg/deeper.py", ""},
        {"pkg/second.py", "import pkg.bad\n"},
        {"pkg/bad.py", c.bad_text},
        {"other.py", ""},
    });
    FileCollector collector("pkg", {});
    collector.process_module("other", locator());
    std::string message = fatal_message([&] { collector.process_module("pkg", locator()); });
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_EQ(collected_names(collector), (Specs{"other", "pkg"}));
    EXPECT_EQ(collector.package, "pkg");
  }
}

TEST_F(FileCollectorTest, ASyntaxErrorInTheNamedModuleKeepsItsEntry) {
  add_module("m", "m.py", "x = (\n");
  FileCollector collector("pkg", {});
  std::string message = fatal_message([&] { collector.process_module("m", locator()); });
  EXPECT_EQ(message.rfind("unexpected error where success was required: ", 0), 0u) << message;
  EXPECT_EQ(collected_names(collector), Specs{"m"});
}

namespace {

// Runs `call` on a new thread with a stack of `stack_size` bytes, and waits for it.
void run_on_small_stack(size_t stack_size, void (*call)(void*), void* argument) {
  struct Task {
    void (*call)(void*);
    void* argument;
  } task{call, argument};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_size), 0);
  pthread_t thread;
  auto start = [](void* data) -> void* {
    auto* task = static_cast<Task*>(data);
    task->call(task->argument);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &task), 0);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace

// A chain of modules each importing the next is walked depth first, to its end, without
// the call stack growing with it: on a stack of 256 KiB a walk that recursed into every
// import would have overflowed within a few hundred modules.
TEST_F(FileCollectorTest, LongChainsOfImportsAreFollowedDepthFirstOnASmallStack) {
  constexpr int kLength = 3000;
  add_module("a", "a/__init__.py", "");
  for (int i = 0; i < kLength; ++i) {
    std::string next =
        i + 1 < kLength ? std::string("import a.m").append(std::to_string(i + 1)).append("\n") : "from . import m0\n";
    add_module("a.m" + std::to_string(i), "a/m" + std::to_string(i) + ".py", next.c_str());
  }
  struct Run {
    ModuleLocator locate;
    FileCollector collector{"a", {}};
  } run{locator()};
  // The order of the walk itself (reading ahead asks for a module's imports as its walk
  // begins; ReadingAheadCollectsWhatTheWalkAloneCollects compares the two).
  run.collector.read_ahead = false;
  run_on_small_stack(
      256 * 1024,
      [](void* data) {
        auto* run = static_cast<Run*>(data);
        run->collector.process_module("a.m0", run->locate);
      },
      &run);

  EXPECT_EQ(run.collector.collected_files.size(), static_cast<size_t>(kLength) + 1);
  // Down the chain first. At its end `from . import m0` asks for a and a.m0, then for
  // a.m0 and a.m0.m0 (each pair in either order); then each `import` asks again for the
  // module it named, on the way back up.
  std::vector<std::string> down;
  for (int i = 0; i < kLength; ++i) down.push_back("a.m" + std::to_string(i));
  ASSERT_EQ(asked_.size(), down.size() + 4 + (kLength - 1));
  EXPECT_TRUE(std::equal(down.begin(), down.end(), asked_.begin()));
  EXPECT_EQ((Specs{asked_[kLength], asked_[kLength + 1]}), (Specs{"a", "a.m0"}));
  EXPECT_EQ((Specs{asked_[kLength + 2], asked_[kLength + 3]}), (Specs{"a.m0", "a.m0.m0"}));
  for (int i = 1; i < kLength; ++i) EXPECT_EQ(asked_[kLength + 4 + (i - 1)], "a.m" + std::to_string(kLength - i));
}

TEST_F(FileCollectorTest, AFatalErrorAtTheEndOfALongChainKeepsOnlyTheFirstEntry) {
  constexpr int kLength = 2000;
  for (int i = 0; i < kLength; ++i) {
    std::string text = i + 1 < kLength ? std::string("import m").append(std::to_string(i + 1)).append("\n") : "def (:\n";
    std::string name = std::string("m").append(std::to_string(i));
    add_module(name, name + ".py", text.c_str());
  }
  struct Run {
    ModuleLocator locate;
    FileCollector collector{"pkg", {}};
    std::string message = {};
  } run{locator()};
  run.collector.read_ahead = false;
  run_on_small_stack(
      256 * 1024,
      [](void* data) {
        auto* run = static_cast<Run*>(data);
        run->message = fatal_message([&] { run->collector.process_module("m0", run->locate); });
      },
      &run);
  EXPECT_EQ(run.message.rfind("unexpected error where success was required: ParseError", 0), 0u) << run.message;
  EXPECT_EQ(collected_names(run.collector), Specs{"m0"});
  EXPECT_EQ(asked_.size(), static_cast<size_t>(kLength));
}

namespace {

std::set<std::string> names_of(const vorn::bundle::ModuleLocationSet& locations) {
  std::set<std::string> names;
  for (const ModuleLocation& location : locations) names.insert(location.name);
  return names;
}

}  // namespace

TEST_F(FileCollectorTest, AComputedImportReachesEveryModuleBelowItsPackagePartAfterThePackage) {
  add_modules({
      {"pkg/__init__.py", "import importlib\nimportlib.import_module('pkg.plugins.' + name)\n"},
      {"pkg/plugins/__init__.py", ""},
      {"pkg/plugins/a.py", "import pkg.helper\n"},
      {"pkg/plugins/sub/__init__.py", ""},
      {"pkg/plugins/sub/b.py", ""},
      {"pkg/helper.py", ""},
  });
  FileCollector collector("pkg", {});
  collector.read_ahead = false;  // the order of the walk itself
  collector.process_module("pkg", locator());
  EXPECT_EQ(collected_names(collector),
            (Specs{"pkg", "pkg.plugins", "pkg.plugins.a", "pkg.helper", "pkg.plugins.sub", "pkg.plugins.sub.b"}));
  EXPECT_EQ(names_of(collector.computed_import_files),
            (Specs{"pkg.plugins.a", "pkg.plugins.sub", "pkg.plugins.sub.b"}));
  // Depth first, in the listing's sorted order: each module walked before the next.
  EXPECT_EQ(asked_, (std::vector<std::string>{"pkg", "pkg.plugins", "pkg.plugins", "pkg.plugins.a", "pkg.helper",
                                              "pkg.helper", "pkg.plugins.sub", "pkg.plugins.sub.b"}));
  EXPECT_TRUE(collector.unresolved_imports.empty());
}

// Bounded by a trace, a module only a computed import or a string reaches is walked
// when the trace imported it; one an import names as written is walked all the same,
// also after the computed import left it out.
TEST_F(FileCollectorTest, ATraceBoundsTheCandidatesOfComputedImportsAndStrings) {
  add_modules({
      {"pkg/__init__.py",
       "import importlib\nimportlib.import_module('pkg.plugins.' + name)\nTABLE = ['pkg.named']\n"
       "def f():\n    import pkg.plugins.c\n"},
      {"pkg/plugins/__init__.py", ""},
      {"pkg/plugins/a.py", "import pkg.only_a\n"},
      {"pkg/plugins/b.py", "import pkg.only_b\n"},
      {"pkg/plugins/c.py", ""},
      {"pkg/only_a.py", ""},
      {"pkg/only_b.py", ""},
      {"pkg/named.py", ""},
  });
  for (const bool read_ahead : {false, true}) {
    FileCollector collector("pkg", {});
    collector.read_ahead = read_ahead;
    collector.collect_string_modules = true;
    collector.bound_candidates_by_trace = true;
    collector.traced_modules = {"pkg.plugins", "pkg.plugins.a"};
    collector.process_module("pkg", locator());
    EXPECT_EQ(collected_names(collector),
              (Specs{"pkg", "pkg.plugins", "pkg.plugins.a", "pkg.only_a", "pkg.plugins.c"}));
    EXPECT_EQ(names_of(collector.candidates_not_traced), (Specs{"pkg.plugins.b", "pkg.named"}));
  }
}

TEST_F(FileCollectorTest, UnresolvedComputedImportsAreRecordedWithTheirLineAndText) {
  add_modules({{"m.py", "import importlib\n\ndef f(name):\n    return importlib.import_module(  name )\n"}});
  FileCollector collector("m", {});
  collector.process_module("m", locator());
  ASSERT_EQ(collector.unresolved_imports.size(), 1u);
  EXPECT_EQ(collector.unresolved_imports[0].path, root_ / "m.py");
  EXPECT_EQ(collector.unresolved_imports[0].line, 4u);
  EXPECT_EQ(collector.unresolved_imports[0].expression, "importlib.import_module(  name )");
}

namespace {

// A package of small modules that import one another at random in every way the
// collector follows, with the odd module that stops the walk or is skipped: a syntax
// error, a relative import beyond the package, bytes that do not decode, a file in
// latin-1, one that is not Python source, one that is missing.
std::map<std::string, std::string> random_package(std::mt19937& random, int modules, int submodules) {
  auto pick = [&](int count) { return std::to_string(std::uniform_int_distribution<int>(0, count - 1)(random)); };
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  auto module_text = [&](bool in_sub) {
    std::string text;
    const int statements = std::uniform_int_distribution<int>(0, 5)(random);
    for (int i = 0; i < statements; ++i) {
      switch (std::uniform_int_distribution<int>(0, 11)(random)) {
        case 0: text += "import pkg.m" + pick(modules) + "\n"; break;
        case 1: text += std::string(in_sub ? "from .. import m" : "from . import m") + pick(modules) + "\n"; break;
        case 2: text += "from pkg.sub import s" + pick(submodules) + ", s" + pick(submodules) + " as t\n"; break;
        case 3: text += "def f():\n    import pkg.sub.s" + pick(submodules) + "\n"; break;
        case 4: text += "import importlib\nimportlib.import_module('pkg.m" + pick(modules) + "')\n"; break;
        case 5: text += "x = 'pkg.sub.s" + pick(submodules) + "'\n"; break;
        case 6: text += "import importlib\nimportlib.import_module('pkg.sub.' + name)\n"; break;
        case 7: text += "import importlib\nimportlib.import_module(name)\n"; break;
        case 8: text += "import pkg.missing" + pick(modules) + "\n"; break;
        case 9: text += "y = __import__('pkg.m" + pick(modules) + "')\n"; break;
        case 10: text += "__all__ = ['m" + pick(modules) + "', 's" + pick(submodules) + "']\n"; break;
        default: text += "from .m" + pick(modules) + " import name\n"; break;
      }
    }
    if (chance(3)) text += "def (:\n";
    if (in_sub && chance(3)) text += "from ... import up\n";
    if (chance(2)) text += "z = '\xE9'\n";
    if (chance(3)) text = "# coding: latin-1\n# \xE9\n" + text;
    return text;
  };
  std::map<std::string, std::string> files{{"pkg/__init__.py", module_text(false)},
                                           {"pkg/sub/__init__.py", module_text(true)}};
  for (int i = 0; i < modules; ++i) files["pkg/m" + std::to_string(i) + ".py"] = module_text(false);
  for (int i = 0; i < submodules; ++i) files["pkg/sub/s" + std::to_string(i) + ".py"] = module_text(true);
  return files;
}

// What a collection leaves behind, and the specs it asked the host for.
struct CollectionOutcome {
  std::map<std::string, std::optional<std::string>> files;  // by name and path
  std::vector<std::string> order;
  std::set<std::string> computed;
  std::set<std::string> strings;
  std::vector<std::string> unresolved;
  std::vector<std::string> stops;  // per call, the fatal error's message or ""
  std::multiset<std::string> asked;

  bool operator==(const CollectionOutcome&) const = default;
};

}  // namespace

// Reading ahead locates a module's imports as its walk begins and reads, parses and walks
// their files on a worker thread: the collection comes out as one that reads each file
// when the walk reaches it, and the host is asked for the same specs, as often.
TEST_F(FileCollectorTest, ReadingAheadCollectsWhatTheWalkAloneCollects) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    modules_.clear();
    fs::remove_all(root_);
    fs::create_directories(root_);
    const int modules = std::uniform_int_distribution<int>(2, 30)(random);
    const int submodules = std::uniform_int_distribution<int>(1, 10)(random);
    add_modules(random_package(random, modules, submodules));
    add_module("pkg.m0x", "pkg/m0x.so", "");
    add_module("pkg.m1", "pkg/m1.py", nullptr);
    if (std::uniform_int_distribution<int>(0, 1)(random)) fs::remove(root_ / "pkg/m1.py");
    std::vector<std::string> entries{"pkg.m0", "pkg.sub", "pkg", "pkg.sub.s0", "pkg.m" + std::to_string(modules - 1)};

    auto collect = [&](bool read_ahead) {
      asked_.clear();
      FileCollector collector("pkg", {});
      collector.collect_string_modules = true;
      collector.read_ahead = read_ahead;
      CollectionOutcome outcome;
      for (const std::string& entry : entries) {
        try {
          collector.process_module(entry, locator());
          outcome.stops.emplace_back();
        } catch (const vorn::FatalError& error) {
          outcome.stops.emplace_back(error.what());
        }
      }
      for (const auto& [location, text] : collector.collected_files) {
        outcome.files[location.name + "\n" + location.path.string()] = text;
      }
      outcome.order = collector.collection_order;
      outcome.computed = names_of(collector.computed_import_files);
      outcome.strings = names_of(collector.string_module_files);
      for (const auto& unresolved : collector.unresolved_imports) {
        outcome.unresolved.push_back(unresolved.path.string() + ":" + std::to_string(unresolved.line) + " " +
                                     unresolved.expression);
      }
      outcome.asked = {asked_.begin(), asked_.end()};
      return outcome;
    };
    CollectionOutcome alone = collect(false);
    CollectionOutcome ahead = collect(true);
    // The same specs, as often; but a call that stops has located ahead what its walk
    // never reached, and asks again for the module whose file is at fault.
    for (const std::string& spec : alone.asked) EXPECT_GE(ahead.asked.count(spec), alone.asked.count(spec)) << spec;
    if (std::all_of(ahead.stops.begin(), ahead.stops.end(), [](const std::string& stop) { return stop.empty(); })) {
      EXPECT_EQ(ahead.asked, alone.asked);
    }
    ahead.asked = alone.asked;
    EXPECT_EQ(ahead, alone);
  }
}

// Workers read ahead the files where a module's imports would be by their names; a host
// that finds them elsewhere is followed all the same, and the files at the guessed
// places, which import other modules, are never collected.
TEST_F(FileCollectorTest, ReadingAheadFollowsTheHostWhereModulesAreNotWhereTheirNamesSay) {
  add_modules({{"pkg/__init__.py", "import pkg.a\n"},
               {"pkg/a.py", "import pkg.b\nimport pkg.c\nfrom pkg import e\n"},
               {"pkg/d.py", ""},
               {"pkg/f.py", ""}});
  // pkg.b is in another folder; the file where its name points imports something else.
  add_module("pkg.b", "elsewhere/b_real.py", "import pkg.d\n");
  write("pkg/b.py", "import pkg.decoy_b\n");
  add_module("pkg.decoy_b", "pkg/decoy_b.py", "");
  // pkg.c is the module, though a package of that name stands beside it.
  add_module("pkg.c", "pkg/c.py", "import pkg.f\n");
  write("pkg/c/__init__.py", "import pkg.decoy_c\n");
  add_module("pkg.decoy_c", "pkg/decoy_c.py", "");
  // pkg.e is no module at all, but a file of that name is there.
  write("pkg/e.py", "import pkg.decoy_e\n");
  add_module("pkg.decoy_e", "pkg/decoy_e.py", "");

  auto collect = [&](bool read_ahead) {
    FileCollector collector("pkg", {});
    collector.read_ahead = read_ahead;
    collector.process_module("pkg", locator());
    std::map<std::string, std::string> files;
    for (const auto& [location, text] : collector.collected_files) files[location.path.string()] = text.value_or("");
    return std::pair(collector.collection_order, files);
  };
  const auto alone = collect(false);
  for (int round = 0; round < 20; ++round) EXPECT_EQ(collect(true), alone);
  EXPECT_EQ(alone.first, (std::vector<std::string>{"pkg", "pkg.a", "pkg.b", "pkg.d", "pkg.c", "pkg.f"}));
  EXPECT_EQ(alone.second.at((root_ / "elsewhere/b_real.py").string()), "import pkg.d\n");
}

TEST_F(FileCollectorTest, LikelyLocationsFollowTheLayoutOfTheImportingModule) {
  using vorn::bundle::likely_location;
  using vorn::bundle::root_folder_of;
  const std::string root = root_.string() + "/";
  EXPECT_EQ(root_folder_of(ModuleLocation{"pkg.sub.m", root_ / "pkg/sub/m.py"}), root);
  EXPECT_EQ(root_folder_of(ModuleLocation{"pkg.sub", root_ / "pkg/sub/__init__.py"}), root);
  EXPECT_EQ(root_folder_of(ModuleLocation{"pkg.m", root_ / "other/m.py"}), std::nullopt);
  EXPECT_EQ(root_folder_of(ModuleLocation{"m", root_ / "xm.py"}), std::nullopt);

  write("pkg/both/__init__.py", "");
  write("pkg/both.py", "");
  write("pkg/m.py", "");
  write("pkg/folder.py/__init__.py", "");
  const auto guessed = [&](const std::string& spec) -> std::string {
    auto location = likely_location(root, spec);
    return location ? location->name + " " + location->path.string().substr(root.size()) : "";
  };
  EXPECT_EQ(guessed("pkg.both"), "pkg.both pkg/both/__init__.py");  // the package first
  EXPECT_EQ(guessed("pkg.m"), "pkg.m pkg/m.py");
  EXPECT_EQ(guessed("pkg.missing"), "");
  EXPECT_EQ(guessed("pkg.folder"), "");  // a folder named like a module
  for (const std::string& spec : std::vector<std::string>{"", ".pkg.m", "pkg.m.", "pkg..m", "pkg/m", "../pkg.m", std::string("pkg.m\0x", 7)}) {
    EXPECT_EQ(guessed(spec), "") << spec;
  }
}
