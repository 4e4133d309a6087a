#include "vitrine/page/link_text.h"

#include <gtest/gtest.h>

#include <string>

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

struct PieceCase {
  char byte;
  const char* target;
  const char* text;
};

TEST(LinkTextTest, MarkupAndUrlCharactersOfNames) {
  const PieceCase cases[] = {
      {'a', "a", "a"},         {'Z', "Z", "Z"},         {'7', "7", "7"},      {'-', "-", "-"},
      {'.', ".", "."},         {'_', "_", "_"},         {'~', "~", "~"},      {'!', "!", "!"},
      {'\'', "'", "'"},        {'(', "(", "("},         {'+', "+", "+"},      {'=', "=", "="},
      {'&', "&amp;", "&amp;"}, {'<', "%3C", "&lt;"},    {'>', "%3E", "&gt;"}, {'"', "%22", "&quot;"},
      {' ', "%20", " "},       {'#', "%23", "#"},       {'%', "%25", "%"},    {'?', "%3F", "?"},
      {':', "%3A", ":"},       {'@', "%40", "@"},       {'\\', "%5C", "\\"},  {'\t', "%09", "?"},
      {'\xC3', "%C3", "\xC3"}, {'\xFF', "%FF", "\xFF"}, {'\x01', "%01", "?"}, {'\r', "%0D", "?"},
      {'\n', "%0A", "?"},      {'\x7F', "%7F", "?"},
  };
  for (const PieceCase& c : cases) {
    EXPECT_EQ(LinkTargetPiece(c.byte).view(), c.target) << "byte " << int(static_cast<unsigned char>(c.byte));
    std::size_t pos = 0;
    EXPECT_EQ(LinkTextPiece(std::string_view(&c.byte, 1), &pos).view(), c.text)
        << "byte " << int(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(pos, 1u);
  }
}

// The whole link text of a name, piece by piece.
std::string LinkText(std::string_view name) {
  std::string text;
  for (std::size_t pos = 0; pos < name.size();) text += LinkTextPiece(name, &pos).view();
  return text;
}

TEST(LinkTextTest, UnicodeCharactersOfNamesAsCharacterReferences) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"m\xC3\xBCsli.txt", "m&#252;sli.txt"},             // two bytes
      {"\xE2\x82\xAC & <x>", "&#8364; &amp; &lt;x&gt;"},  // three bytes, among markup
      {"\xF0\x9F\x98\x80", "&#128512;"},                  // four bytes
      {"bad\xC3(.txt", "bad\xC3(.txt"},                   // cut short: the byte alone
      {"\xC0\xAF", "\xC0\xAF"},                           // overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(LinkText(c.name), c.text) << c.name;
}

// What a browser does with an href: character references first, then percent decoding.
std::string BrowserRequest(const std::string& href) {
  std::string unescaped;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href.compare(i, 5, "&amp;") == 0) {
      unescaped += '&';
      i += 4;
    } else {
      unescaped += href[i];
    }
  }
  std::string decoded;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    if (unescaped[i] == '%' && i + 2 < unescaped.size()) {
      decoded += static_cast<char>(std::stoi(unescaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += unescaped[i];
    }
  }
  return decoded;
}

TEST(LinkTextTest, EveryByteLeadsBackToItselfAndLeavesTheAttribute) {
  for (int b = 1; b < 256; ++b) {
    char c = static_cast<char>(b);
    std::string piece(LinkTargetPiece(c).view());
    EXPECT_EQ(BrowserRequest(piece), std::string(1, c)) << "byte " << b;
    // Nothing of a target can end the attribute, open a tag or start a fragment or query.
    EXPECT_EQ(piece.find_first_of("\"<> #?:/\\"), std::string::npos) << "byte " << b;
    // Only printable ASCII reaches the page.
    for (char p : piece) EXPECT_TRUE(p > ' ' && p < 0x7F) << "byte " << b;
    std::size_t pos = 0;
    std::string text(LinkTextPiece(std::string_view(&c, 1), &pos).view());
    if (text.size() > 1) {
      EXPECT_EQ(text.front(), '&') << "byte " << b;
    } else {
      EXPECT_EQ(text.find_first_of("\"<>&"), std::string::npos) << "byte " << b;
    }
  }
}


// The whole-name forms are the pieces of every byte, fast path or not.
TEST(LinkTextTest, WholeNamesAreTheirPieces) {
  const std::string names[] = {"",
                               "plain.txt",
                               "a b&c<d>\"e\".zip",
                               "caf\xC3\xA9 \xE6\x97\xA5.txt",
                               "bad\xFF\xC3utf8",
                               std::string("nul\0tab\t", 8),
                               "~!$'()*+,;=:@#%?"};
  for (const std::string& name : names) {
    std::string target;
    for (char c : name) target += LinkTargetPiece(c).view();
    std::string text;
    for (std::size_t pos = 0; pos < name.size();) text += LinkTextPiece(name, &pos).view();
    EXPECT_EQ(LinkTarget(name), target) << name;
    EXPECT_EQ(LinkText(name), text) << name;
  }
}

}  // namespace
// clang-format on
