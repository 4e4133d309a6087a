#include "vitrine/page/page_text.h"

#include <gtest/gtest.h>

#include <string>

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

struct Case {
  const char* text;
  const char* page;
};

const CodePage& kCp1252 = CodePage::Default();

TEST(PageText, Utf8AsCharacterReferencesAnyOtherTextAsItsBytes) {
  const Case cases[] = {
      {"", ""},
      {"plain <b>ASCII</b> & more", "plain <b>ASCII</b> & more"},
      {"<h2>Café downloads – €5</h2>", "<h2>Caf&#233; downloads &#8211; &#8364;5</h2>"},
      {"日本語 😀", "&#26085;&#26412;&#35486; &#128512;"},
      {"<h2>हिन्दी</h2>", "<h2>&#2361;&#2367;&#2344;&#2381;&#2342;&#2368;</h2>"},
      {"Caf\xE9 \x80"
       "5",
       "Caf\xE9 \x80"
       "5"},                                                   // code page 1252
      {"Caf\xC3\xA9 and caf\xE9", "Caf\xC3\xA9 and caf\xE9"},  // mixed: not UTF-8 as a whole
      {"cut \xE2\x82", "cut \xE2\x82"},
      {"\xEF\xBB\xBF"
       "BOM",
       "&#65279;BOM"},  // only a file's start is a mark
      {"line\\none", "line\\none"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageText(c.text, kCp1252), c.page) << c.text;
}

TEST(PageDescription, MultiLineEntriesAsLines) {
  const Case cases[] = {
      {"one line\x04\xC2", "one line"},
      {"line one\\nline two\\n\\nfour\x04\xC2", "line one<br>line two<br><br>four"},
      {"Gr\xFC\xDF"
       "e\\n\x80\x04\xC2",
       "Gr\xFC\xDF"
       "e<br>\x80"},
      {"Größe\\n€\x04\xC2", "Gr&#246;&#223;e<br>&#8364;"},
      {"C:\\new\\notes", "C:\\new\\notes"},  // no marker: the text as it is
      {"ends in \x04", "ends in ?"},
      {"\x04\xC2", ""},
      {"A <i>small</i> file", "A <i>small</i> file"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageDescription(c.text, kCp1252), c.page) << c.text;
  std::string long_entry;
  for (int i = 0; i < 100; ++i) long_entry += "zeile\\n";
  long_entry += "\x04\xC2";
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "zeile<br>";
  EXPECT_EQ(PageDescription(long_entry, kCp1252), expected);
}

// A CR or LF in a description would break its line of the listing, a TAB its columns; configured
// text is the page's own and keeps its tabs and line ends.
TEST(PageDescription, ControlBytesShowAsQuestionMarksAndTabsAsBlanks) {
  const Case cases[] = {
      {"one\x01two\rthree\nfour", "one?two?three?four"},
      {"tab\tesc\x1B[31mdel\x7F", "tab esc?[31mdel?"},
      {"Description:\t\tA port\x0B", "Description:  A port?"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e\x1F",
       "Gr&#246;&#223;e?"},  // in UTF-8 text
      {"Gr\xF6\xDF"
       "e\x02",
       "Gr\xF6\xDF"
       "e?"},                                    // in code page 1252 text
      {"one\\ntwo\x01\x04\xC2", "one<br>two?"},  // in a multi-line entry
      {"\x80\x9F\xA0 ~", "\x80\x9F\xA0 ~"},      // bytes above 0x7F are text
  };
  for (const Case& c : cases) EXPECT_EQ(PageDescription(c.text, kCp1252), c.page) << c.text;
  EXPECT_EQ(PageText("<pre>\tcell\x01\r\n", kCp1252), "<pre>\tcell\x01\r\n");
}

TEST(PageText, AsUtf8ReadsAnyOtherTextAsCodePage1252) {
  const Case cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"Caf\xE9 \x80"
       "5",
       "Caf\xC3\xA9 \xE2\x82\xAC"
       "5"},
      {"Caf\xC3\xA9 and caf\xE9", "Caf\xC3\x83\xC2\xA9 and caf\xC3\xA9"},  // not UTF-8 as a whole
      {"cut \xE2\x82", "cut \xC3\xA2\xE2\x80\x9A"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsUtf8(c.text, kCp1252), c.page) << c.text;
}

// Each call carries its folder's code page: two folders of one run may have two.
TEST(PageText, EachCallUsesTheCodePageItIsGiven) {
  const CodePage* cp1251 = CodePage::Find(1251);
  ASSERT_NE(cp1251, nullptr);
  const std::string hello = "\xCF\xF0\xE8\xE2\xE5\xF2";
  EXPECT_EQ(PageDescription(hello, *cp1251), "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;");
  EXPECT_EQ(PageDescription(hello, kCp1252), hello);
  EXPECT_EQ(AsUtf8(hello, *cp1251), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(PageText(hello, *cp1251), PageDescription(hello, *cp1251));
}

TEST(PageDescription, LinesOfMultiLineEntries) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(DescriptionLines("one line"), Lines{"one line"});
  EXPECT_EQ(DescriptionLines("C:\\new"), Lines{"C:\\new"});
  EXPECT_EQ(DescriptionLines("one\\ntwo\\n\\nfour\x04\xC2"), (Lines{"one", "two", "", "four"}));
  EXPECT_EQ(DescriptionLines("\x04\xC2"), Lines{""});
  // Further lines of the entry, the first of them a multi-line form of its own.
  EXPECT_EQ(DescriptionLines("a\\nb\x04\xC2\n  more\n"), (Lines{"a", "b", "  more", ""}));
}

}  // namespace
// clang-format on
