#pragma once

// The fatal error of a module whose source does not parse (or decode): the
// unexpected-error stop with the parse error's rendering as its text, and as facts the
// file, the kind, the message and where the range lies as CPython counts it.

#include <filesystem>
#include <source_location>
#include <string_view>

#include "common/ast/parser/parse_error.h"
#include "common/errors/fatal_error.h"

namespace vorn::ast {

// `text` is what the range counts in: the decoded text, or the file's bytes for an
// error of decoding.
FatalErrorFacts parse_failure_facts(const ParseError& error, std::string_view text,
                                    const std::filesystem::path& path);

[[noreturn]] void fail_parse(const ParseError& error, std::string_view text, const std::filesystem::path& path,
                             std::source_location location = std::source_location::current());

}  // namespace vorn::ast
