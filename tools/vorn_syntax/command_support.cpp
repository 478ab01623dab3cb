/*
 * Loads whole files, singly or from a list of paths on standard input, and prints number lists as
 * JSON; the list reader gets each file through the single-file reader.
 */
#include "command_support.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace vorn::tools {

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

SourceTexts read_files_named_on_stdin() {
  SourceTexts sources;
  std::string path;
  while (std::getline(std::cin, path)) {
    auto text = read_whole_file(path);
    if (!text) continue;
    // Added before the move on the next line, after which text no longer holds the bytes.
    sources.total_bytes += text->size();
    sources.texts.push_back(std::move(*text));
  }
  return sources;
}

void write_json_list(std::ostream& out, const std::vector<double>& numbers) {
  out << '[';
  for (size_t i = 0; i < numbers.size(); ++i) out << (i ? "," : "") << numbers[i];
  out << ']';
}

}  // namespace vorn::tools
