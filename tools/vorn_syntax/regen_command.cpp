#include "regen_command.h"

#include "command_support.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "common/ast/generate_source.h"
#include "common/ast/parser/parser.h"
#include "common/result.h"

namespace vorn::tools {

namespace {

// Parses `text` and prints its statements back, or gives the parse error.
Result<std::string, ast::ParseError> regenerate(std::string_view text) {
  auto parsed = ast::parse_module(text);
  if (!parsed) return make_err(std::move(parsed).error());
  ast::ParsedModule module = std::move(parsed).value();
  ast::NodeList<ast::Stmt> statements = std::move(module.module.body);
  return ast::generate_source(statements, module, text);
}

void write_framed(std::string_view status, std::string_view payload) {
  std::cout << status << ' ' << payload.size() << '\n';
  std::cout.write(payload.data(), static_cast<std::streamsize>(payload.size()));
}

}  // namespace

int run_regen(const std::vector<std::string>& args) {
  if (args.size() != 1) return kExitUsage;
  auto text = read_whole_file(args[0]);
  if (!text) {
    std::cerr << args[0] << ": cannot read the file\n";
    return kExitUnreadable;
  }
  auto regenerated = regenerate(*text);
  if (!regenerated) {
    std::cerr << args[0] << ": " << regenerated.error().debug_rendering() << "\n";
    return kExitParseError;
  }
  std::cout << regenerated.value();
  return kExitDone;
}

// For each path on stdin, a header line "<status> <length>" and then <length> bytes:
// "ok" with the regenerated text, "error" with the parse error, "unreadable" with nothing.
int run_regen_many(const std::vector<std::string>& args) {
  if (!args.empty()) return kExitUsage;
  std::string path;
  while (std::getline(std::cin, path)) {
    auto text = read_whole_file(path);
    if (!text) {
      write_framed("unreadable", "");
    } else if (auto regenerated = regenerate(*text)) {
      write_framed("ok", regenerated.value());
    } else {
      write_framed("error", regenerated.error().debug_rendering());
    }
    std::cout.flush();
  }
  return kExitDone;
}

// Reads the files named on stdin into memory, then parses and regenerates all of them
// `rounds` times (default 5) and prints, as one JSON line, the bytes read and written,
// the files that failed to parse, and the seconds of each round: wall-clock, and the
// processor time of this process (steadier on a machine shared with other work).
int run_bench_regen(const std::vector<std::string>& args) {
  int rounds = args.empty() ? 5 : std::stoi(args[0]);
  auto [texts, total_bytes] = read_files_named_on_stdin();
  size_t failures = 0;
  size_t output_bytes = 0;
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  for (int round = 0; round < rounds; ++round) {
    failures = 0;
    output_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu_start = std::clock();
    for (const std::string& text : texts) {
      auto regenerated = regenerate(text);
      if (regenerated) {
        output_bytes += regenerated.value().size();
      } else {
        ++failures;
      }
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu_seconds.push_back(static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
  }
  std::cout << "{\"files\":" << texts.size() << ",\"bytes\":" << total_bytes << ",\"output_bytes\":" << output_bytes
            << ",\"failures\":" << failures << ",\"seconds\":";
  write_json_list(std::cout, seconds);
  std::cout << ",\"cpu_seconds\":";
  write_json_list(std::cout, cpu_seconds);
  std::cout << "}\n";
  return kExitDone;
}

}  // namespace vorn::tools
