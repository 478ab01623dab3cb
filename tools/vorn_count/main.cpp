// vorn-count: the references counter from the command line, for benchmarks and for the
// profile the optimised build is compiled with.
//
//   vorn-count ROOT [ROUNDS]   paths below ROOT on stdin: count the references of every
//                              module as the driver does, every module spec seeded with
//                              one reference, pass after pass until no module needs
//                              another visit
//
// A module's spec follows from its path below ROOT (json/decoder.py is json.decoder,
// json/__init__.py is json). Modules that cannot be read or do not parse are left out.
// Prints one JSON line: modules counted, passes and visits of the last round, names
// known and referenced, and the seconds of each round.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "common/errors/fatal_error.h"
#include "treeshake/references_counter/references_counter.h"

namespace {

using vorn::treeshake::ReferencesCounter;

struct Module {
  std::string spec;
  std::filesystem::path path;
};

// The spec of the module at `path` below `root`; empty when it is not below it.
std::string module_spec_of(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::filesystem::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return {};
  relative.replace_extension();
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  if (parts.size() > 1 && parts.back() == "__init__") parts.pop_back();
  std::string spec;
  for (const std::string& part : parts) spec += (spec.empty() ? "" : ".") + part;
  return spec;
}

// Counting stops at a module that does not parse: such modules are found by one visit
// each and left out.
std::vector<Module> countable_modules(std::vector<Module> modules, const vorn::CountMap& seeds) {
  std::vector<Module> countable;
  ReferencesCounter probe(seeds, {}, {});
  for (Module& module : modules) {
    try {
      if (probe.visit_module(module.spec, module.path)) countable.push_back(std::move(module));
    } catch (const vorn::FatalError&) {
    }
  }
  return countable;
}

struct Round {
  size_t passes = 0;
  size_t visits = 0;
  size_t known = 0;
  uint64_t referenced = 0;
  double seconds = 0;
};

Round count_round(const std::vector<Module>& modules, const vorn::CountMap& seeds) {
  auto start = std::chrono::steady_clock::now();
  ReferencesCounter counter(seeds, {}, {});
  counter.most_walks_per_visit = 4;
  counter.partial_revisits = true;
  Round round;
  std::vector<const Module*> to_visit;
  for (const Module& module : modules) to_visit.push_back(&module);
  while (!to_visit.empty() && round.passes < 100) {
    ++round.passes;
    counter.reset_counter();
    // No second thread: the build's profile is recorded from this tool with counters that
    // one thread at a time must update. The first pass finds the modules' names ahead,
    // as the driver's does, on this thread, so that the profile covers that too.
    if (round.passes == 1) {
      std::vector<vorn::module_spec::ModuleLocation> ahead;
      for (const Module* module : to_visit) ahead.push_back({module->spec, module->path});
      counter.read_ahead_modules(ahead, vorn::ast::ParseAhead::On::kCallingThread);
    } else {
      counter.read_ahead({});  // nothing read ahead: the first pass's files are done with
    }
    for (const Module* module : to_visit) {
      (void)counter.visit_module(module->spec, module->path);
      ++round.visits;
    }
    std::vector<std::string> revisit = counter.take_modules_to_revisit();
    std::set<std::string> wanted(revisit.begin(), revisit.end());
    to_visit.clear();
    for (const Module& module : modules) {
      if (wanted.contains(module.spec)) to_visit.push_back(&module);
    }
  }
  round.known = counter.counts().size();
  round.referenced = counter.referenced_names_count();
  round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: vorn-count ROOT [ROUNDS]  (paths below ROOT on stdin)\n";
    return 2;
  }
  const std::filesystem::path root(args[0]);
  const int rounds = args.size() > 1 ? std::stoi(args[1]) : 1;
  std::vector<Module> modules;
  vorn::CountMap seeds;
  for (std::string line; std::getline(std::cin, line);) {
    std::filesystem::path path(line);
    std::string spec = module_spec_of(root, path);
    if (spec.empty()) continue;
    seeds[spec] = 1;
    modules.push_back(Module{std::move(spec), std::move(path)});
  }
  modules = countable_modules(std::move(modules), seeds);

  std::vector<Round> results;
  for (int round = 0; round < rounds; ++round) results.push_back(count_round(modules, seeds));
  const Round& last = results.back();
  std::cout << "{\"modules\":" << modules.size() << ",\"passes\":" << last.passes << ",\"visits\":" << last.visits
            << ",\"known\":" << last.known << ",\"referenced\":" << last.referenced << ",\"seconds\":[";
  for (size_t i = 0; i < results.size(); ++i) std::cout << (i ? "," : "") << results[i].seconds;
  std::cout << "]}\n";
  return 0;
}
