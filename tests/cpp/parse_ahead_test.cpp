#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/ast/parse_ahead.h"

namespace fs = std::filesystem;
using vorn::ast::ParseAhead;
using vorn::ast::PreparedModule;

namespace {

class ParseAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("vorn_parse_ahead_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would otherwise mix its files with
    // these.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (int i = 0; i < 10; ++i) {
      std::string name = std::to_string(i);
      // File 3 holds `x3 = 3`. The text has to be built before the next line, which appends `.py`
      // to `name` itself.
      texts_.push_back(std::string("x").append(name).append(" = ").append(name).append("\n"));
      paths_.push_back(root_ / name.append(".py"));
      // The temporary stream closes at the end of the statement, so the file is complete before a
      // test reads it.
      std::ofstream(paths_.back()) << texts_.back();
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  static size_t statement_count(const PreparedModule& module) {
    // The first test asks whether a parse took place, the second whether it succeeded; either one
    // failing counts as 0 statements.
    return module.parsed && *module.parsed ? module.parsed->value().module.body.size() : 0;
  }

  fs::path root_;
  // Runs parallel to `texts_`: the file at index i holds the text at index i.
  std::vector<fs::path> paths_;
  std::vector<std::string> texts_;
};

}  // namespace

TEST_F(ParseAheadTest, GivesEachFileParsedInTheOrderGiven) {
  ParseAhead ahead(paths_);
  for (size_t i = 0; i < paths_.size(); ++i) {
    std::optional<PreparedModule> module = ahead.take(paths_[i]);
    ASSERT_TRUE(module.has_value());
    ASSERT_TRUE(module->source);
    EXPECT_EQ(module->source.value().text, texts_[i]);
    EXPECT_EQ(statement_count(*module), 1u);
    // The module is moved away here, so every check on it has to come before.
    ahead.give_back(std::move(*module));
  }
  // Past the end: nothing more.
  EXPECT_FALSE(ahead.take(paths_[0]).has_value());
}

TEST_F(ParseAheadTest, StopsForGoodAtAFileOutOfOrder) {
  ParseAhead ahead(paths_);
  ASSERT_TRUE(ahead.take(paths_[0]).has_value());
  // File 1 is next in order, so asking for file 2 ends the run. File 1 is then refused too,
  // although its turn had come.
  EXPECT_FALSE(ahead.take(paths_[2]).has_value());
  EXPECT_FALSE(ahead.take(paths_[1]).has_value());
}

TEST_F(ParseAheadTest, CarriesReadAndParseFailuresAsValues) {
  const fs::path broken = root_ / "broken.py";
  std::ofstream(broken) << "def (:\n";
  ParseAhead ahead({root_ / "missing.py", broken});
  std::optional<PreparedModule> missing = ahead.take(root_ / "missing.py");
  ASSERT_TRUE(missing.has_value());
  // A file that cannot be read still yields a module: its source holds the failure, and no parse
  // was tried.
  EXPECT_FALSE(missing->source);
  EXPECT_FALSE(missing->parsed.has_value());
  std::optional<PreparedModule> parsed = ahead.take(broken);
  ASSERT_TRUE(parsed.has_value() && parsed->parsed.has_value());
  // Here the parse did take place, so the optional is filled, but with an error instead of a tree.
  EXPECT_FALSE(*parsed->parsed);
}

TEST_F(ParseAheadTest, LeavesAFileInAnotherEncodingToTheCaller) {
  const fs::path latin1 = root_ / "latin1.py";
  // The byte e9 before a quote is not valid UTF-8; only the coding line gives it a meaning.
  std::ofstream(latin1) << "# coding: latin-1\nx = '\xe9'\n";
  ParseAhead ahead({latin1, paths_[0]});
  // An empty result here means "read it yourself" and, unlike a file out of order, does not end
  // the run.
  EXPECT_FALSE(ahead.take(latin1).has_value());
  // The files after it still come prepared.
  EXPECT_TRUE(ahead.take(paths_[0]).has_value());
}

TEST_F(ParseAheadTest, EndsWithFilesNeverTakenAndTreesGivenBackAfterStopping) {
  // Declared outside the block so that the module can outlive the reader's refusal at file 5 and
  // still be given back afterwards. The reader is then destroyed with most of its files never
  // taken.
  std::optional<PreparedModule> kept;
  {
    ParseAhead ahead(paths_);
    kept = ahead.take(paths_[0]);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(ahead.take(paths_[5]).has_value());
    ahead.give_back(std::move(*kept));
  }
  ParseAhead nothing({});
  EXPECT_FALSE(nothing.take(paths_[0]).has_value());
}

// Every Python file of this repository, read ahead, walked and given back in turn: the
// same trees as parsed here, and the worker freeing what the taker made.
TEST_F(ParseAheadTest, GivesTheSameTreesAsParsingHereOverRealSource) {
  std::vector<fs::path> sources;
  for (const char* folder : {"python", "tests/python", "bench", "scripts"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORN_SOURCE_DIR) / folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".py") sources.push_back(entry.path());
    }
  }
  // Guards against a walk that finds next to nothing, which would let the loop below pass without
  // testing much.
  ASSERT_GT(sources.size(), 20u);
  ParseAhead ahead(sources);
  for (const fs::path& path : sources) {
    std::optional<PreparedModule> ahead_module = ahead.take(path);
    ASSERT_TRUE(ahead_module.has_value()) << path;
    // The same preparation done directly on this thread serves as the reference.
    PreparedModule here = vorn::ast::prepare_module(path);
    ASSERT_TRUE(here.source && ahead_module->source) << path;
    EXPECT_EQ(here.source.value().text, ahead_module->source.value().text);
    ASSERT_TRUE(here.parsed && *here.parsed && ahead_module->parsed && *ahead_module->parsed) << path;
    EXPECT_EQ(here.parsed->value().tokens.size(), ahead_module->parsed->value().tokens.size()) << path;
    EXPECT_EQ(statement_count(here), statement_count(*ahead_module)) << path;
    ahead.give_back(std::move(*ahead_module));
  }
}

// A taker that does nothing with what it takes waits for the worker at nearly every
// file, and so prepares many of the files itself: each still comes in order, whole,
// under its own spec, with every depth of queue.
TEST_F(ParseAheadTest, GivesEachFileInOrderWhenTheTakerPreparesFilesToo) {
  std::vector<fs::path> sources;
  std::vector<std::string> specs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORN_SOURCE_DIR) / "python")) {
    if (entry.is_regular_file() && entry.path().extension() == ".py") {
      sources.push_back(entry.path());
      specs.push_back("spec" + std::to_string(specs.size()));
    }
  }
  ASSERT_GT(sources.size(), 20u);
  for (size_t workers : {size_t{1}, size_t{2}, size_t{8}}) {
    for (size_t depth : {size_t{1}, ParseAhead::kDepth, ParseAhead::kDepthForRewriting}) {
      ParseAhead ahead(sources, depth, workers);
      for (const fs::path& path : sources) {
        std::optional<PreparedModule> module = ahead.take(path);
        ASSERT_TRUE(module.has_value() && module->source) << path << " with " << workers << " workers";
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(module->source.value().text, text) << path;
        ahead.give_back(std::move(*module));
      }
    }
    ParseAhead with_names(sources, specs, ParseAhead::On::kWorkerThread, workers);
    for (size_t i = 0; i < sources.size(); ++i) {
      std::optional<PreparedModule> module = with_names.take(sources[i]);
      ASSERT_TRUE(module.has_value() && module->names != nullptr) << sources[i];
      EXPECT_EQ(module->names->module_spec(), specs[i]);
    }
  }
}

// Stopped by a file out of order while several workers are busy, it gives nothing more,
// also for the file that would have come next, and ends without waiting for anything.
TEST_F(ParseAheadTest, StopsForGoodWithSeveralWorkers) {
  for (size_t workers : {size_t{2}, size_t{8}}) {
    ParseAhead ahead(paths_, ParseAhead::kDepth, workers);
    std::optional<PreparedModule> first = ahead.take(paths_[0]);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(ahead.take(paths_[5]).has_value());
    EXPECT_FALSE(ahead.take(paths_[1]).has_value());
    ahead.give_back(std::move(*first));
  }
}

// With module specs, each module that parses comes with its names, found under its own
// spec, whether on the worker or by take() on the calling thread; one that does not
// parse comes without.
TEST_F(ParseAheadTest, FindsTheNamesOfEachModuleUnderItsSpec) {
  const fs::path broken = root_ / "broken.py";
  std::ofstream(broken) << "def (:\n";
  const std::vector<fs::path> paths{paths_[0], broken, paths_[1]};
  const std::vector<std::string> specs{"pkg.zero", "pkg.broken", "pkg.one"};
  for (ParseAhead::On on : {ParseAhead::On::kWorkerThread, ParseAhead::On::kCallingThread}) {
    ParseAhead ahead(paths, specs, on);
    for (size_t i = 0; i < paths.size(); ++i) {
      std::optional<PreparedModule> module = ahead.take(paths[i]);
      ASSERT_TRUE(module.has_value());
      if (paths[i] == broken) {
        EXPECT_EQ(module->names, nullptr);
        continue;
      }
      ASSERT_NE(module->names, nullptr);
      EXPECT_EQ(module->names->module_spec(), specs[i]);
      vorn::ast::NameList names;
      // Reads a statement of the tree, so it has to run before the module is given back.
      ASSERT_TRUE(module->names->append_stmt_names(module->parsed->value().module.body[0], names));
      // Index 1 is the broken file and never gets here. Index 2 is `paths_[1]`, which holds `x1 =
      // 1`, so the name expected is `pkg.one.x1`.
      EXPECT_EQ(names.to_vector(), std::vector<std::string>{specs[i] + ".x" + std::to_string(i == 0 ? 0 : 1)});
      ahead.give_back(std::move(*module));
    }
    // Out of order, on either: nothing from then on.
    ParseAhead stopped(paths, specs, on);
    // The first file is still due, so taking the third one stops the reader at once.
    EXPECT_FALSE(stopped.take(paths[2]).has_value());
    EXPECT_FALSE(stopped.take(paths[0]).has_value());
  }
  // Specs pair with paths by position, so three paths with one spec are refused at construction.
  EXPECT_THROW(ParseAhead(paths, {"only.one"}), std::invalid_argument);
}
