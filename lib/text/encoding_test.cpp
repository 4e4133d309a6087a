/*
 * Checks the detection of encodings, the code pages in both directions, and the console output
 * with the locale test behind it. Most tests run a table of rows through one function and print
 * the input of a row that fails. The code page tests use the real converters of the platform, and
 * the locale test changes the environment of the process. ConsoleText takes its locale answer as
 * an argument, so its rows do not depend on that environment.
 */
#include "lib/text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EncodingOf, TheFormsFilesComeIn) {
  struct Row {
    std::string content;
    TextEncoding encoding;
  };
  const Row rows[] = {
      {"", TextEncoding::kAscii},
      {"\"a.txt\" plain\r\n", TextEncoding::kAscii},
      {"\xEF\xBB\xBF\"a.txt\" plain\r\n", TextEncoding::kUtf8},  // a mark alone decides
      {"\"a.txt\" \xC3\xB8re \xE2\x82\xAC\r\n", TextEncoding::kUtf8},
      {"\"a.txt\" \xF8re \x80\r\n", TextEncoding::kLegacy},
      // One stray byte in a file of UTF-8 makes it no UTF-8; a cut character at the end too.
      {"\"a\" \xC3\xB8\r\n\"b\" \xF8\r\n", TextEncoding::kLegacy},
      {"\"a\" \xE2\x82", TextEncoding::kLegacy},
      {"\"a\" \xC0\xAF", TextEncoding::kLegacy},  // an overlong form
      // The end of another manager's multi-line entry is no text, at the end of a line only.
      {"\"a\" \xC3\xB8\\nx\x04\xC2\r\n\"b\" y\x04\xC2", TextEncoding::kUtf8},
      {"\"a\" one\\ntwo\x04\xC2\r\n", TextEncoding::kAscii},
      {"\"a\" \x04\xC2x\r\n", TextEncoding::kLegacy},
  };
  // In the last row 0xC2 is followed by "x", so it is neither the mark nor a valid character, and
  // the file counts as legacy. The cut E2 82 fails because its lead asks for three bytes and two
  // are left.
  for (const Row& row : rows) EXPECT_EQ(EncodingOf(row.content), row.encoding) << row.content;
}

TEST(CodePage, TheLegacyCodePagesThroughTheConverters) {
  struct Row {
    int number;
    unsigned char byte;
    char32_t character;
  };
  const Row rows[] = {
      {1252, 0x80, U'\u20AC'}, {1252, 0x96, U'\u2013'}, {1252, 0xF8, U'\u00F8'}, {1252, 0x81, 0},
      {1251, 0xC0, U'\u0410'}, {1251, 0xFF, U'\u044F'}, {1250, 0x8A, U'\u0160'}, {1250, 0xF8, U'\u0159'},
      {866, 0x80, U'\u0410'},  {866, 0xEF, U'\u044F'},  {437, 0x81, U'\u00FC'},  {437, 0xE1, U'\u00DF'},
  };
  for (const Row& row : rows) {
    const CodePage* page = CodePage::Find(row.number);
    // Only 1252 has a built-in table; the other numbers need the platform's converters, and
    // without them the test stops here before using a null page.
    ASSERT_NE(page, nullptr) << row.number;
    // The byte is widened to int so that the message prints its number and not a raw character.
    EXPECT_EQ(page->Character(row.byte), row.character) << row.number << " " << int{row.byte};
    char byte = 0;
    // A 0 marks an unassigned byte, which has no character to look up in the other direction.
    if (row.character != 0) {
      ASSERT_TRUE(page->Byte(row.character, &byte));
      EXPECT_EQ(static_cast<unsigned char>(byte), row.byte);
    }
  }
  EXPECT_EQ(CodePage::Find(0), nullptr);
  EXPECT_EQ(CodePage::Find(4711), nullptr);
  EXPECT_EQ(CodePage::Find(932), nullptr);  // two bytes for most characters
  // Equal pointers show that the second call got the stored page and not a new one.
  EXPECT_EQ(CodePage::Find(1251), CodePage::Find(1251));
}

TEST(CodePage, ToAndFromUtf8) {
  const CodePage& cp1252 = CodePage::Default();
  EXPECT_EQ(cp1252.ToUtf8("5 \x80 \x96 \xD8re", false), "5 \u20AC \u2013 \u00D8re");
  // Shown to a person, a control character or an unassigned byte is "?"; kept, the control stays.
  EXPECT_EQ(cp1252.ToUtf8("a\x1B\x81", true), "a??");
  EXPECT_EQ(cp1252.ToUtf8("a\x04\x81", false), "a\x04\uFFFD");

  std::string bytes;
  EXPECT_TRUE(cp1252.FromUtf8("\u00DCber \u20AC", &bytes));
  // Split after \xDC because "b" and "e" are hex digits and would be read as part of the escape.
  EXPECT_EQ(bytes,
            "\xDC"
            "ber \x80");
  char32_t missing = 0;
  EXPECT_FALSE(cp1252.FromUtf8("ok \u65E5\u672C", &bytes, &missing));
  // Conversion stops at the first character the page lacks, so U+672C after it is never reported.
  EXPECT_EQ(missing, U'\u65E5');
  EXPECT_FALSE(cp1252.FromUtf8("\xF8", &bytes));  // no UTF-8 at all
  std::string cyrillic;
  ASSERT_TRUE(CodePage::Find(1251)->FromUtf8("\u041F\u0440\u0438\u0432\u0435\u0442", &cyrillic));
  EXPECT_EQ(cyrillic, "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(ConsoleText, ConvertsOnlyForAUtf8Locale) {
  const CodePage& cp1252 = CodePage::Default();
  struct Row {
    std::string text;
    TextEncoding encoding;
    bool utf8_locale;
    bool terminal;
    std::string shown;
  };
  const Row rows[] = {
      {"\xF8 \x80", TextEncoding::kLegacy, true, false, "\u00F8 \u20AC"},  // a pipe in a UTF-8 locale
      {"\xF8 \x80", TextEncoding::kLegacy, true, true, "\u00F8 \u20AC"},
      {"\xF8 \x80", TextEncoding::kLegacy, false, false, "\xF8 \x80"},  // LC_ALL=C: the bytes
      {"\xF8\x1B]", TextEncoding::kLegacy, false, true, "\xF8?]"},
      {"\u00F8 \u65E5", TextEncoding::kUtf8, true, true, "\u00F8 \u65E5"},
      {"\u00F8\x1B\xFF\u0085", TextEncoding::kUtf8, true, true, "\u00F8???"},
      {"\u00F8\x1B", TextEncoding::kUtf8, true, false, "\u00F8\x1B"},
      {"\xF8\\nb\x04\xC2", TextEncoding::kLegacy, true, false, "\u00F8\\nb\x04\xC2"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ConsoleText(row.text, row.encoding, cp1252, row.utf8_locale, row.terminal), row.shown) << row.text;
  }
}

TEST(ConsoleLocaleIsUtf8, TheFirstLocaleVariableSetDecides) {
  struct Row {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Row rows[] = {
      {nullptr, nullptr, "C.UTF-8", true}, {nullptr, nullptr, "de_DE.utf8@euro", true},
      {"C", nullptr, "C.UTF-8", false},    {"", "en_US.UTF-8", "C", true},
      {nullptr, nullptr, nullptr, false},  {nullptr, nullptr, "de_DE.ISO-8859-1", false},
  };
  for (const Row& row : rows) {
    // Every row sets or removes all three variables, so nothing carries over from the row before
    // or from the shell that started the test.
    for (auto [name, value] : {std::pair{"LC_ALL", row.lc_all}, {"LC_CTYPE", row.lc_ctype}, {"LANG", row.lang}}) {
      // A null pointer means unset and "" means set but empty. The fourth row needs the
      // difference: its empty LC_ALL is passed over, LC_CTYPE decides, and LANG=C is not reached.
      if (value == nullptr) {
        unsetenv(name);
      } else {
        // The 1 lets setenv replace a value that is already there.
        setenv(name, value, 1);
      }
    }
    // Null pointers are printed as "-", since a null C string must not be streamed.
    EXPECT_EQ(ConsoleLocaleIsUtf8(), row.utf8) << (row.lc_all ? row.lc_all : "-") << " " << (row.lang ? row.lang : "-");
  }
}

}  // namespace
