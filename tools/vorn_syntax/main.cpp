// vorn-syntax: the parser from the command line, for tests, benchmarks and debugging.
//
//   vorn-syntax check FILE        exit 0 when FILE parses; else exit 1, the error on stderr
//   vorn-syntax dump FILE         the tree as JSON in the shape of CPython's ast
//   vorn-syntax dump-many         paths on stdin, one JSON line per path on stdout
//   vorn-syntax check-stream      sources on stdin, one verdict line per source
//   vorn-syntax bench-parse       paths on stdin: time parse_module over them in memory
//   vorn-syntax regen FILE        the module printed back as source (regen_command.h)
//   vorn-syntax regen-many        paths on stdin, one length-framed text per path
//   vorn-syntax bench-regen       paths on stdin: time parse + regeneration in memory
//
// A subcommand is one entry of kCommands below.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "command_support.h"
#include "regen_command.h"
#include "common/ast/parser/parser.h"
#include "common/ast/syntax/dump/ast_json.h"
#include "common/ast/syntax/dump/line_index.h"

namespace {

using vorn::ast::LineIndex;
using vorn::ast::ParseError;
using vorn::ast::ParseErrorKind;

using vorn::tools::kExitDone;
using vorn::tools::kExitParseError;
using vorn::tools::kExitUnreadable;
using vorn::tools::kExitUsage;
using vorn::tools::read_files_named_on_stdin;
using vorn::tools::read_whole_file;
using vorn::tools::write_json_list;

const char* error_kind_name(ParseErrorKind kind) {
  switch (kind) {
    case ParseErrorKind::Syntax: return "SyntaxError";
    case ParseErrorKind::Indentation: return "IndentationError";
    case ParseErrorKind::Tab: return "TabError";
  }
  return "SyntaxError";
}

// "path:line:column: Kind: message [bytes start-end]", column counted from 1 in bytes.
std::string describe_error(const std::string& path, std::string_view text, const ParseError& error) {
  vorn::ast::LineColumn at = LineIndex(text).locate(error.range.start);
  return path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column + 1) + ": " +
         error_kind_name(error.kind) + ": " + error.message + " [bytes " + std::to_string(error.range.start) + "-" +
         std::to_string(error.range.end) + "]";
}

void append_json_string(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The error as one JSON object, for the many-files modes.
std::string error_json(std::string_view text, const ParseError& error) {
  vorn::ast::LineColumn at = LineIndex(text).locate(error.range.start);
  std::string out = "{\"_error\":{\"kind\":\"";
  out += error_kind_name(error.kind);
  out += "\",\"message\":";
  append_json_string(out, error.message);
  out += ",\"start\":" + std::to_string(error.range.start) + ",\"end\":" + std::to_string(error.range.end) +
         ",\"lineno\":" + std::to_string(at.line) + ",\"col_offset\":" + std::to_string(at.column) + "}}";
  return out;
}

int run_check(const std::vector<std::string>& args) {
  if (args.size() != 1) return kExitUsage;
  auto text = read_whole_file(args[0]);
  if (!text) {
    std::cerr << args[0] << ": cannot read the file\n";
    return kExitUnreadable;
  }
  auto parsed = vorn::ast::parse_module(*text);
  if (!parsed) {
    std::cerr << describe_error(args[0], *text, parsed.error()) << "\n";
    return kExitParseError;
  }
  return kExitDone;
}

int run_dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return kExitUsage;
  auto text = read_whole_file(args[0]);
  if (!text) {
    std::cerr << args[0] << ": cannot read the file\n";
    return kExitUnreadable;
  }
  auto parsed = vorn::ast::parse_module(*text);
  if (!parsed) {
    std::cerr << describe_error(args[0], *text, parsed.error()) << "\n";
    return kExitParseError;
  }
  std::cout << vorn::ast::dump_ast_json(parsed.value().module, *text) << "\n";
  return kExitDone;
}

// One line per path read from stdin: the tree, {"_error": ...}, or {"_unreadable": true}.
int run_dump_many(const std::vector<std::string>& args) {
  if (!args.empty()) return kExitUsage;
  std::string path;
  while (std::getline(std::cin, path)) {
    auto text = read_whole_file(path);
    if (!text) {
      std::cout << "{\"_unreadable\":true}\n";
      continue;
    }
    auto parsed = vorn::ast::parse_module(*text);
    if (parsed) {
      std::cout << vorn::ast::dump_ast_json(parsed.value().module, *text) << "\n";
    } else {
      std::cout << error_json(*text, parsed.error()) << "\n";
    }
    std::cout.flush();
  }
  return kExitDone;
}

// Sources on stdin, each as a line with its length in bytes followed by the bytes; one
// line per source on stdout: "ok", or "error <Kind> <start> <end> <message>".
int run_check_stream(const std::vector<std::string>& args) {
  if (!args.empty()) return kExitUsage;
  std::string header;
  while (std::getline(std::cin, header)) {
    size_t length = std::stoul(header);
    std::string text(length, '\0');
    std::cin.read(text.data(), static_cast<std::streamsize>(length));
    auto parsed = vorn::ast::parse_module(text);
    if (parsed) {
      std::cout << "ok\n";
    } else {
      const ParseError& error = parsed.error();
      std::string message = error.message;
      std::replace(message.begin(), message.end(), '\n', ' ');
      std::cout << "error " << error_kind_name(error.kind) << " " << error.range.start << " " << error.range.end << " "
                << message << "\n";
    }
    std::cout.flush();
  }
  return kExitDone;
}

// Reads the files named on stdin into memory, then parses all of them `rounds` times
// (default 5) and prints, as one JSON line, the bytes, the files that failed to parse,
// the seconds of each round, and the heap held at the peak of parsing the largest file
// (tree and tokens) and by its tree alone, both as multiples of the file's size.
int run_bench_parse(const std::vector<std::string>& args) {
  int rounds = args.empty() ? 5 : std::stoi(args[0]);
  auto [texts, total_bytes] = read_files_named_on_stdin();
  // The heap figures first, in a fresh process: syntax nodes live in a pool that keeps
  // freed blocks for reuse, so after the timed rounds a parse would draw on blocks that
  // earlier trees left and the figures would come out too low.
  double peak_ratio = 0;
  double tree_ratio = 0;
  size_t largest_size = 0;
  if (!texts.empty()) {
    const std::string& largest =
        *std::max_element(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    largest_size = largest.size();
    vorn::tools::start_heap_count();
    auto parsed = vorn::ast::parse_module(largest);
    size_t peak = vorn::tools::get_peak_heap_bytes();
    if (parsed) {
      // The tree alone: drop the token stream and measure what stays.
      std::vector<vorn::ast::Token>().swap(parsed.value().tokens);
      tree_ratio = static_cast<double>(vorn::tools::get_live_heap_bytes()) / static_cast<double>(largest.size());
    }
    vorn::tools::stop_heap_count();
    peak_ratio = static_cast<double>(peak) / static_cast<double>(largest.size());
  }

  size_t failures = 0;
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      auto parsed = vorn::ast::parse_module(text);
      if (!parsed) ++failures;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  std::cout << "{\"files\":" << texts.size() << ",\"bytes\":" << total_bytes << ",\"failures\":" << failures
            << ",\"seconds\":";
  write_json_list(std::cout, seconds);
  std::cout << ",\"largest_file_bytes\":" << largest_size << ",\"largest_peak_ratio\":" << peak_ratio
            << ",\"largest_tree_ratio\":" << tree_ratio << "}\n";
  return kExitDone;
}

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {
    {"check", "check FILE", run_check},
    {"dump", "dump FILE", run_dump},
    {"dump-many", "dump-many  (paths on stdin)", run_dump_many},
    {"check-stream", "check-stream  (length-prefixed sources on stdin)", run_check_stream},
    {"bench-parse", "bench-parse [ROUNDS]  (paths on stdin)", run_bench_parse},
    {"regen", "regen FILE", vorn::tools::run_regen},
    {"regen-many", "regen-many  (paths on stdin)", vorn::tools::run_regen_many},
    {"bench-regen", "bench-regen [ROUNDS]  (paths on stdin)", vorn::tools::run_bench_regen},
};

int usage() {
  std::cerr << "usage:\n";
  for (const Command& command : kCommands) std::cerr << "  vorn-syntax " << command.usage << "\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    int status = command.run(args);
    return status == kExitUsage ? usage() : status;
  }
  return usage();
}
