// The decoding step between a source file's bytes and the parser's UTF-8 text, with
// the built-in codecs (ISO-8859-1 and ASCII) that the C++ tests have. The Python tests
// compare the same step, with Python's codecs, against CPython's compile().

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/source_encoding/decode_source.h"
#include "common/source_encoding/encoding_declaration.h"

namespace se = vorn::source_encoding;

namespace {

// The header runs from the first byte through the line that declares the encoding. It is just the
// byte order mark when there is no declaration, and empty when there is neither.
struct Decoded {
  const char* name;
  std::string bytes;
  std::string text;      // what the parser gets
  std::string encoding;  // as the tokenizer normalises it
  std::string header;    // put back at the top of a rewritten file
};

// Offsets count bytes of the raw input from 0, byte order mark included, and end is one past the
// last. With the 3-byte mark and the 10 bytes before the name, latin-1 starts at 13 and ends at
// 20.
struct Refused {
  const char* name;
  std::string bytes;
  std::string message;  // CPython's
  uint32_t start;       // the declared name, or the byte that does not decode
  uint32_t end;
};

// Converts nothing: it marks at the call that the literal holds Latin-1 bytes. The literal must
// hold no NUL, since the string would end there.
std::string latin1(const char* text) { return text; }

}  // namespace

TEST(SourceEncoding, DecodesAsCompileDoes) {
  const Decoded cases[] = {
      {"plain", "x = 'caf\xC3\xA9'\n", "x = 'caf\xC3\xA9'\n", "utf-8", ""},
      {"byte order mark kept for the lexer", "\xEF\xBB\xBFx = 1\n", "\xEF\xBB\xBFx = 1\n", "utf-8", "\xEF\xBB\xBF"},
      {"latin-1 declared", latin1("# -*- coding: latin-1 -*-\nx = '\xE9'  # \xE9\n"),
       "# -*- coding: latin-1 -*-\nx = '\xC3\xA9'  # \xC3\xA9\n", "iso-8859-1", "# -*- coding: latin-1 -*-\n"},
      {"declared on line 2 after a comment",
       latin1("#!/usr/bin/env python\r\n# vim: set fileencoding=latin1 :\r\nx = '\xE9'\r\n"),
       "#!/usr/bin/env python\r\n# vim: set fileencoding=latin1 :\r\nx = '\xC3\xA9'\r\n", "latin1",
       "#!/usr/bin/env python\r\n# vim: set fileencoding=latin1 :\r\n"},
      {"lone carriage returns end lines", latin1("\r#coding=ISO_8859_1\rx = '\xE9'\r"),
       "\r#coding=ISO_8859_1\rx = '\xC3\xA9'\r", "iso-8859-1", "\r#coding=ISO_8859_1\r"},
      {"declared on line 3: ignored", latin1("#\n#\n# coding: latin-1\nx = '\xE9'\n"),
       latin1("#\n#\n# coding: latin-1\nx = '\xE9'\n"), "utf-8", ""},
      {"line 2 after code: ignored", "x = 1\n# coding: latin-1\n", "x = 1\n# coding: latin-1\n", "utf-8", ""},
      {"declaration after code on its line: ignored", "x = 1  # coding: latin-1\n", "x = 1  # coding: latin-1\n",
       "utf-8", ""},
      {"utf-8 spellings", "# coding: UTF_8\nx = 1\n", "# coding: UTF_8\nx = 1\n", "utf-8", "# coding: UTF_8\n"},
      {"the first match in the line counts", "# codingcoding= latin-1\n", "# codingcoding= latin-1\n", "iso-8859-1",
       "# codingcoding= latin-1\n"},
      {"byte order mark with utf-8-sig", "\xEF\xBB\xBF# coding: utf-8-sig\nx = 1\n",
       "\xEF\xBB\xBF# coding: utf-8-sig\nx = 1\n", "utf-8", "\xEF\xBB\xBF# coding: utf-8-sig\n"},
      {"NUL bytes are the parser's to report", std::string("# coding: nope\n\0", 16),
       std::string("# coding: nope\n\0", 16), "utf-8", ""},
  };
  for (const Decoded& c : cases) {
    auto decoded = se::decode_python_source(c.bytes);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().debug_rendering();
    EXPECT_EQ(decoded.value().text, c.text) << c.name;
    EXPECT_EQ(decoded.value().declaration.encoding, c.encoding) << c.name;
    EXPECT_EQ(decoded.value().header, c.header) << c.name;
  }
}

TEST(SourceEncoding, RefusesAsCompileDoes) {
  // After a byte order mark utf8 is refused, although is_utf8_encoding accepts it. In the ascii
  // row, 16 bytes of first line and 5 more up to the quote put the bad byte at 21.
  const Refused cases[] = {
      {"byte order mark with latin-1", "\xEF\xBB\xBF# coding: latin-1\nx = 1\n", "encoding problem: iso-8859-1 with BOM",
       13, 20},
      {"byte order mark with utf8 (not the tokenizer's spelling)", "\xEF\xBB\xBF\n# coding: utf8\n",
       "encoding problem: utf8 with BOM", 14, 18},
      {"unknown encoding", "# coding: foo-bar\nx = 1\n", "unknown encoding: foo-bar", 10, 17},
      {"undecodable byte", latin1("# coding: ascii\nx = '\xE9'\n"),
       "'ascii' codec can't decode byte 0xe9 in position 21: ordinal not in range(128)", 21, 22},
  };
  for (const Refused& c : cases) {
    auto decoded = se::decode_python_source(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().message, c.message) << c.name;
    EXPECT_EQ(decoded.error().range.start, c.start) << c.name;
    EXPECT_EQ(decoded.error().range.end, c.end) << c.name;
  }
}

TEST(SourceEncoding, Utf8Aliases) {
  // A suffix is accepted only after a dash: utf-8-anything passes, while utf-8x in the list below
  // does not.
  for (const char* name : {"utf-8", "UTF-8", "utf_8", "utf8", "U8", "utf-8-sig", "utf-8-anything", "cp65001"}) {
    EXPECT_TRUE(se::is_utf8_encoding(name)) << name;
  }
  for (const char* name : {"latin-1", "iso-8859-1", "utf-16", "utf-8x", "ascii"}) {
    EXPECT_FALSE(se::is_utf8_encoding(name)) << name;
  }
}

TEST(SourceEncoding, EncodesBackUnderTheHeader) {
  auto decoded = se::decode_python_source(latin1("#!/bin/python\n# coding: latin-1\nx = '\xE9'  # gone\n"));
  ASSERT_TRUE(decoded);
  // What the generator prints: no comments; a value from an escape may hold a character
  // latin-1 lacks, written back as an escape.
  auto bytes = se::encode_python_source("x = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'\n", decoded.value());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), latin1("#!/bin/python\n# coding: latin-1\nx = '\xE9\\u20ac\\U0001f600'\n"));

  auto with_bom = se::decode_python_source("\xEF\xBB\xBFx = 1  # c\n");
  ASSERT_TRUE(with_bom);
  // A header that is only the byte order mark goes straight before the code, with no line break
  // between them.
  EXPECT_EQ(se::encode_python_source("x = 1\n", with_bom.value()).value(), "\xEF\xBB\xBFx = 1\n");

  auto last_line = se::decode_python_source("# coding: latin-1");
  ASSERT_TRUE(last_line);
  // The declaration had no line end, so one is added; without it the code would become part of the
  // comment.
  EXPECT_EQ(se::encode_python_source("x = 1\n", last_line.value()).value(), "# coding: latin-1\nx = 1\n");
}
