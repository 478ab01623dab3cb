#pragma once

// Python's codecs as the codecs of source files (see source_codec.h).

namespace vorn::source_encoding {

// Installs codecs that convert through PyUnicode_Decode and PyUnicode_AsEncodedString,
// exactly as CPython decodes a declared source encoding. They take the interpreter lock
// themselves, so they may be called while it is released. Called by module init.
void install_host_source_codec();

}  // namespace vorn::source_encoding
