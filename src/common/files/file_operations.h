#pragma once

// The file-system operations the system needs, each reporting failure as an IoError
// value. Files are read and written whole; nothing stays open between calls.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/errors/io_error.h"

namespace vorn::files {

// The whole file's bytes, as they are.
IoResult<std::string> read_file(const std::filesystem::path& path);

// Creates or overwrites the file with the whole text: it holds the text and nothing more.
IoStatus write_file(const std::filesystem::path& path, std::string_view text);

IoStatus delete_file(const std::filesystem::path& path);

// Every entry the directory listing yields, whatever its type; "." and ".." are not entries.
IoResult<std::size_t> count_directory_entries(const std::filesystem::path& directory);

// Removes an empty directory.
IoStatus remove_directory(const std::filesystem::path& directory);

}  // namespace vorn::files
