#include <gtest/gtest.h>

#include <string>

#include "lib/text/text.h"

namespace {

TEST(TerminalCells, CountsWhatTheTerminalShows) {
  struct Case {
    const char* text;
    std::size_t cells;
  } cases[] = {
      {"", 0},
      {"readme.txt", 10},
      {"Ærø naïve – €5", 14},
      {"日本語.txt", 10},
      {"नमस्ते.txt", 8},
      {"ｆｕｌｌ", 8},
      {"😀 ok", 5},
      {"e\u0301te\u0301", 3},         // decomposed accents, as copied from some systems
      {"a\u200Db\uFEFFc\u00AD", 4},   // zero width joiner and no-break space take none; soft hyphen one
      {"한국\u1100\u1161\u11A8", 6},  // a syllable of conjoining jamo takes two cells
      {"\x1b[31mred\x07", 9},         // control characters and stray bytes: one "?" each
      {"bad \xC3( \xE2\x82", 9},
      {"\u0085\u009B", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalCells(c.text), c.cells) << c.text;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "名";
  EXPECT_EQ(TerminalCells(twenty), 40u);
}

// Tests never run with a terminal on standard output: the name keeps its bytes there.
TEST(ConsoleName, RedirectedOutputKeepsTheBytes) {
  const std::string name("a\x1b]0;title\x07\xC3\xA9\xFF");
  EXPECT_EQ(ConsoleName(name), name);
}

}  // namespace
