/*
 * Checks the UTF-8 decoder, the apostrophe replacement and the conversions between code page 1252
 * and UTF-8. The expected characters come from a written-out table, not from the one in the code,
 * so a wrong entry there shows up. CodePoints turns UTF-8 into single characters for the
 * comparisons and itself relies on NextUtf8, whose failure cases are tested directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lib/text/text.h"

namespace {

// Code page 1252 from 128 to 255 as it is published; "?" in the five unassigned places.
const char kCp1252Upper[] =
    "€?‚ƒ„…†‡ˆ‰Š‹Œ?Ž??‘’“”•–—˜™š›œ?žŸ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿"
    "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ";

// The code points of a UTF-8 text, through the decoder under test elsewhere.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  // The loop has no step of its own, because NextUtf8 moves pos forward even when it fails.
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    EXPECT_TRUE(NextUtf8(utf8, &pos, &c));
    out += c;
  }
  return out;
}

// The three-byte forms start at U+0800 with the lead 0xE0 (Devanagari, Thai, Hebrew points...);
// below that the same lead is an overlong form.
TEST(NextUtf8, ThreeByteFormsFromTheFirstLead) {
  struct Case {
    const char* utf8;
    std::u32string code_points;
  } cases[] = {
      {"\xE0\xA0\x80", U"\u0800"},
      {"कि", U"\u0915\u093F"},
      {"\xE0\xBF\xBF\xE1\x80\x80", U"\u0FFF\u1000"},
      {"\xEF\xBF\xBD", U"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePoints(c.utf8), c.code_points) << c.utf8;
  const std::string overlong = "\xE0\x9F\xBF";  // U+07FF in three bytes
  std::size_t pos = 0;
  char32_t c = 0;
  EXPECT_FALSE(NextUtf8(overlong, &pos, &c));
  // Only the lead is consumed, so the two bytes after it are still to be examined.
  EXPECT_EQ(pos, 1u);
}

TEST(OemToAnsiText, OnlyTheApostropheChanges) {
  EXPECT_EQ(OemToAnsiText(Str255()), "");
  EXPECT_EQ(OemToAnsiText("it's\ta 'test'\r"), "it\"s\ta \"test\"\r");
  std::string bytes, expected;
  // Stopping at 254 gives 255 bytes, the longest text a Str255 takes; NUL is among them.
  for (int b = 0; b < 255; ++b) {
    bytes += static_cast<char>(b);
    expected += static_cast<char>(b == '\'' ? '"' : b);
  }
  EXPECT_EQ(OemToAnsiText(bytes), expected);
  EXPECT_EQ(OemToAnsiText(std::string(255, '\'')), std::string(255, '"'));
}

TEST(Cp1252, EveryCharacterTypedAndShownAsItsByte) {
  std::u32string published = CodePoints(kCp1252Upper);
  // Must stop the test on a mismatch, since the loop below indexes this text up to 127.
  ASSERT_EQ(published.size(), 128u);
  for (int b = 0; b < 256; ++b) {
    char32_t code_point = b < 128 ? static_cast<char32_t>(b) : published[b - 128];
    // A "?" in the upper half marks an unassigned byte; the real question mark is byte 63 and is
    // still tested.
    if (b >= 128 && code_point == U'?') continue;
    char typed = 0;
    ASSERT_TRUE(UnicodeToCp1252(code_point, &typed)) << "byte " << b;
    EXPECT_EQ(static_cast<std::uint8_t>(typed), b);
    // Control bytes and DEL are shown as "?", so only the others come back as themselves.
    if (b >= 32 && b != 127) {
      EXPECT_EQ(CodePoints(Cp1252ToUtf8(std::string(1, static_cast<char>(b)))), std::u32string(1, code_point)) << b;
    }
  }
}

TEST(Cp1252, CharactersItLacks) {
  for (char32_t c : {U'\u0080', U'\u0081', U'\u009F', U'Ω', U'ő', U'日', U'😀', U'\uFFFD', U'\u2028'}) {
    char typed = 'x';
    EXPECT_FALSE(UnicodeToCp1252(c, &typed)) << static_cast<std::uint32_t>(c);
  }
}

TEST(Cp1252ToUtf8, OneCellPerByteAndNoControlCharacter) {
  // The literal is split because a hex escape runs on through every hex digit: "\xDFe" would be
  // read as one escape.
  EXPECT_EQ(Cp1252ToUtf8("Gr\xF6\xDF"
                         "e \xFC"
                         "ber"),
            "Größe über");
  EXPECT_EQ(Cp1252ToUtf8("\x80\x85\x99\x9F\xA0\xFF"), "€…™Ÿ\u00A0ÿ");
  EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "?????");
  EXPECT_EQ(Cp1252ToUtf8("a\tb\x1b[31m\x7F\r"), "a?b?[31m??");
  // The length is given because the NUL would otherwise end the string at once.
  EXPECT_EQ(Cp1252ToUtf8(std::string("\0x", 2)), "?x");
}

TEST(Utf8ToCp1252, NamesWithAndWithoutAWindowsForm) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"Müsli-Größe",
       "M\xFCsli-Gr\xF6\xDF"
       "e"},
      {"€ Œuvre – “x”", "\x80 \x8Cuvre \x96 \x93x\x94"},
      {"日本 Ω", "?? ?"},
      {"कि.txt", "??.txt"},
      {"\u0081\u00A0", "?\xA0"},
      {"bad \xC3( \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82", "bad ?( ?? ??? ???? ??"},
  };
  // In the last row the surrogate ED A0 80 gives three "?" and the cut E2 82 two, one for each
  // byte; 日 is a whole character and gives one.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "ä";
  EXPECT_EQ(Utf8ToCp1252(long_name), std::string(200, '\xE4'));
  // The input is 800 bytes of UTF-8 for 400 characters; the limit of 255 counts the converted
  // bytes.
  EXPECT_EQ(Utf8ToCp1252(long_name + long_name).size(), 255u);
}

}  // namespace
