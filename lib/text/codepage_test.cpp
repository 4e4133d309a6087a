#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/text/text.h"

namespace {

Str255 Byte(int b) { return Str255(std::string(1, static_cast<char>(b))); }

int At(const Str255& text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// The console-to-Windows table for 128 to 255 as it is published for this system, row by row.
const char* const kUpperRows[8] = {
    "C7 FC E9 E2 E4 E0 E5 E7 EA EB E8 EF EE EC C4 C5", "C9 E6 C6 F4 F6 F2 FB F9 FF D6 DC A2 A3 A5 50 83",
    "E1 ED F3 FA F1 D1 AA BA BF AC AC BD BC A1 AB BB", "A6 A6 A6 A6 A6 A6 A6 2B 2B A6 A6 2B 2B 2B 2B 2B",
    "2B 2D 2D 2B 2D 2B A6 A6 2B 2B 2D 2D A6 2D 2B 2D", "2D 2D 2D 2B 2B 2B 2B 2B 2B 2B 2B A6 5F A6 A6 AF",
    "61 DF 47 70 53 73 B5 74 46 54 4F 64 38 66 65 6E", "3D B1 3D 3D 28 29 F7 98 B0 B7 B7 76 6E B2 A6 A0",
};

std::vector<int> ExpectedOemToAnsi() {
  std::vector<int> table(256);
  for (int i = 0; i < 128; ++i) table[i] = i == '\'' ? '"' : i;
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 16; ++col) {
      table[128 + row * 16 + col] = std::stoi(std::string(kUpperRows[row] + col * 3, 2), nullptr, 16);
    }
  }
  return table;
}

// The code points of a UTF-8 text, for checking what the terminal receives.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<std::uint8_t>(utf8[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) value = (value << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    out += value;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

TEST(OemToAnsiText, EveryByteFollowsTheTable) {
  std::vector<int> expected = ExpectedOemToAnsi();
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  Str255 converted = OemToAnsiText(Str255(all));
  ASSERT_EQ(converted.size(), 255u);
  for (int b = 1; b < 256; ++b) {
    int want = b <= 32 ? b : expected[b];
    EXPECT_EQ(At(converted, static_cast<std::size_t>(b - 1)), want) << "byte " << b;
  }
  EXPECT_EQ(At(OemToAnsiText(Byte(0)), 0), 0);
}

TEST(OemToAnsiText, LengthAndTypicalTexts) {
  EXPECT_EQ(OemToAnsiText(Str255()), "");
  EXPECT_EQ(OemToAnsiText("it's\ta \"test\"\r"), "it\"s\ta \"test\"\r");
  EXPECT_EQ(OemToAnsiText("Gr\x94\xE1" "e \x81" "ber \x8E\x99\x9A"), "Gr\xF6\xDF" "e \xFC" "ber \xC4\xD6\xDC");
  EXPECT_EQ(OemToAnsiText("\x9E\xE2\xFB\xFF"), "PGv\xA0");
  Str255 full(std::string(255, '\xB3'));
  EXPECT_EQ(OemToAnsiText(full), std::string(255, '\xA6'));
}

TEST(OemToAnsiText, TwiceIsNotOnce) {
  Str255 once = OemToAnsiText(Byte(0x81));
  EXPECT_EQ(At(once, 0), 0xFC);
  EXPECT_EQ(At(OemToAnsiText(once), 0), 0x6E);
}

TEST(AnsiToOemText, EveryByteTheTableCanGiveBackComesBack) {
  std::vector<int> table = ExpectedOemToAnsi();
  for (int ansi = 0; ansi < 256; ++ansi) {
    std::vector<int> sources;
    for (int oem = 32; oem < 256; ++oem) {
      if (table[oem] == ansi) sources.push_back(oem);
    }
    int oem = At(AnsiToOemText(Byte(ansi)), 0);
    if (ansi <= 32 || sources.empty()) {
      EXPECT_EQ(oem, ansi) << "byte " << ansi;
    } else {
      EXPECT_EQ(At(OemToAnsiText(Byte(oem)), 0), ansi) << "byte " << ansi;
    }
    if (sources.size() == 1) {
      EXPECT_EQ(oem, sources[0]) << "byte " << ansi;
    }
  }
}

TEST(AnsiToOemText, StoredDescriptionSurvivesAcceptingItUnchanged) {
  Str255 stored("Gr\xF6\xDF" "e \xFC" "ber 100\xB0 P+_- \xA6 \xAC \xB7 \x83\t\"x\"");
  EXPECT_EQ(OemToAnsiText(AnsiToOemText(stored)), stored);
  EXPECT_EQ(AnsiToOemText("\xE4\xF6\xFC\xC4\xD6\xDC\xDF\xA0"), "\x84\x94\x81\x8E\x99\x9A\xE1\xFF");
  // Several console bytes map to these; the field shows the one drawn alike where there is one.
  EXPECT_EQ(AnsiToOemText("\xAC\xB7\"+aP"), "\xAA\xFA\"+aP");
  // Nothing maps to an apostrophe or a copyright sign: they stay, and are stored changed later.
  EXPECT_EQ(AnsiToOemText("it's \xA9"), "it's \xA9");
}

// Code page 437 from 128 to 255 as it is published.
const char kCp437Upper[] =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

TEST(Cp437, UpperHalfShownAndTypedAsThePublishedCharacters) {
  std::u32string published = CodePoints(kCp437Upper);
  ASSERT_EQ(published.size(), 128u);
  for (int b = 128; b < 256; ++b) {
    std::u32string shown = CodePoints(Cp437ToUtf8(std::string(1, static_cast<char>(b))));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], published[b - 128]) << "byte " << b;
    char typed = 0;
    ASSERT_TRUE(UnicodeToCp437(published[b - 128], &typed)) << "byte " << b;
    EXPECT_EQ(static_cast<std::uint8_t>(typed), b);
  }
}

TEST(Cp437, NoByteReachesTheTerminalAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    std::u32string shown = CodePoints(Cp437ToUtf8(std::string(1, static_cast<char>(b))));
    ASSERT_EQ(shown.size(), 1u) << "byte " << b;
    EXPECT_FALSE(shown[0] < 0x20 || (shown[0] >= 0x7F && shown[0] < 0xA0)) << "byte " << b;
  }
  EXPECT_EQ(Cp437ToUtf8(std::string("\0\x01\x07\x7F", 4)), " ☺•⌂");
  EXPECT_EQ(Cp437ToUtf8("plain text"), "plain text");
}

TEST(Cp437, TypedCharacters) {
  struct Case {
    char32_t code_point;
    bool has_byte;
    int byte;
  } cases[] = {
      {U'a', true, 'a'}, {U'\r', true, 13},  {U'é', true, 0x82}, {U'ß', true, 0xE1}, {U'\u00A0', true, 0xFF},
      {U'€', false, 0},  {U'☺', false, 0},  {U'⌂', false, 0},   {U'À', false, 0},   {U'日', false, 0},
  };
  for (const Case& c : cases) {
    char byte = 0;
    EXPECT_EQ(UnicodeToCp437(c.code_point, &byte), c.has_byte) << static_cast<std::uint32_t>(c.code_point);
    if (c.has_byte) {
      EXPECT_EQ(static_cast<std::uint8_t>(byte), c.byte);
    }
  }
}

TEST(Cp1252ToUtf8, ShowsTheWindowsCharactersAndNeutralisesControls) {
  EXPECT_EQ(Cp1252ToUtf8("Gr\xF6\xDF" "e \xFC" "ber"), "Größe über");
  EXPECT_EQ(Cp1252ToUtf8("\x80\x85\x99\x9F\xA0\xFF"), "€…™Ÿ\u00A0ÿ");
  EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "?????");
  EXPECT_EQ(Cp1252ToUtf8("a\tb\x1b[31m\x7F\r"), "a\tb?[31m??");
}

TEST(Utf8ToCp1252, NamesWithAndWithoutAWindowsForm) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"Müsli-Größe", "M\xFCsli-Gr\xF6\xDF" "e"},
      {"€ Œuvre – “x”", "\x80 \x8Cuvre \x96 \x93x\x94"},
      {"日本 Ω", "?? ?"},
      {"\u0081\u00A0", "?\xA0"},
      {"bad \xC3( \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82", "bad ?( ?? ??? ???? ??"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "ä";
  EXPECT_EQ(Utf8ToCp1252(long_name), std::string(200, '\xE4'));
  EXPECT_EQ(Utf8ToCp1252(long_name + long_name).size(), 255u);
}

}  // namespace
