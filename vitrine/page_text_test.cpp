/*
 * Checks by tables of input and expected bytes how text reaches a page: which characters become
 * references, which bytes stay, and how a description ending in the marker bytes 04 C2 is broken
 * into lines. One byte that is not valid UTF-8 changes how the whole text is read, so several rows
 * mix both encodings or cut a sequence short.
 */
#include "vitrine/page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;
  const char* page;
};

TEST(PageText, Utf8AsCharacterReferencesAnyOtherTextAsItsBytes) {
  // A literal is split after an escape when a hex digit follows: \x80 and 5 written together would
  // be read as one longer escape.
  const Case cases[] = {
      {"", ""},
      {"plain <b>ASCII</b> & more", "plain <b>ASCII</b> & more"},
      {"<h2>Café downloads – €5</h2>", "<h2>Caf&#233; downloads &#8211; &#8364;5</h2>"},
      {"日本語 😀", "&#26085;&#26412;&#35486; &#128512;"},
      {"Caf\xE9 \x80" "5", "Caf\xE9 \x80" "5"},                 // code page 1252
      {"Caf\xC3\xA9 and caf\xE9", "Caf\xC3\xA9 and caf\xE9"},   // mixed: not UTF-8 as a whole
      {"cut \xE2\x82", "cut \xE2\x82"},
      {"\xEF\xBB\xBF" "BOM", "&#65279;BOM"},                       // only a file's start is a mark
      {"line\\none", "line\\none"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageText(c.text), c.page) << c.text;
}

TEST(PageDescription, MultiLineEntriesAsLines) {
  const Case cases[] = {
      {"one line\x04\xC2", "one line"},
      {"line one\\nline two\\n\\nfour\x04\xC2", "line one<br>line two<br><br>four"},
      {"Gr\xFC\xDF" "e\\n\x80\x04\xC2", "Gr\xFC\xDF" "e<br>\x80"},
      {"Größe\\n€\x04\xC2", "Gr&#246;&#223;e<br>&#8364;"},
      {"C:\\new\\notes", "C:\\new\\notes"},                   // no marker: the text as it is
      {"ends in \x04", "ends in \x04"},
      {"\x04\xC2", ""},
      {"A <i>small</i> file", "A <i>small</i> file"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageDescription(c.text), c.page) << c.text;
  std::string long_entry;
  for (int i = 0; i < 100; ++i) long_entry += "zeile\\n";
  // The entry has 700 bytes before its marker, and the result 900, as the two bytes of \n grow to
  // the four of <br>.
  long_entry += "\x04\xC2";
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "zeile<br>";
  EXPECT_EQ(PageDescription(long_entry), expected);
}

TEST(PageText, AsUtf8ReadsAnyOtherTextAsCodePage1252) {
  // In the cut row E2 and 82 count as two characters, which become C3 A2 and E2 80 9A.
  const Case cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"Caf\xE9 \x80" "5", "Caf\xC3\xA9 \xE2\x82\xAC" "5"},
      {"Caf\xC3\xA9 and caf\xE9", "Caf\xC3\x83\xC2\xA9 and caf\xC3\xA9"},  // not UTF-8 as a whole
      {"cut \xE2\x82", "cut \xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsUtf8(c.text), c.page) << c.text;
}

TEST(PageDescription, LinesOfMultiLineEntries) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(DescriptionLines("one line"), Lines{"one line"});
  EXPECT_EQ(DescriptionLines("C:\\new"), Lines{"C:\\new"});
  // The parentheses keep the macro from splitting its argument at the commas inside the braces.
  EXPECT_EQ(DescriptionLines("one\\ntwo\\n\\nfour\x04\xC2"), (Lines{"one", "two", "", "four"}));
  // A marker alone gives one empty line, not an empty list.
  EXPECT_EQ(DescriptionLines("\x04\xC2"), Lines{""});
}

}  // namespace
