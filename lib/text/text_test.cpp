#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedText, KeepsFirstBytesOnAssignJoinAndInsert) {
  std::string long_text(300, 'x');
  Str255 assigned(long_text);
  EXPECT_EQ(assigned.size(), 255u);

  Str255 joined(std::string(250, 'a'));
  joined += "bcdefgh";
  EXPECT_EQ(joined.size(), 255u);
  // 250 characters leave room for five more, so g and h are dropped.
  EXPECT_EQ(joined.view().substr(250), "bcdef");

  Str255 inserted(std::string(254, 'a'));
  inserted.Insert(1, "XYZ");
  // One a, XYZ and 251 of the 253 remaining a's make 255; the last two fall off the end.
  EXPECT_EQ(inserted.size(), 255u);
  EXPECT_EQ(inserted.view().substr(0, 5), "aXYZa");
  EXPECT_EQ(inserted[254], 'a');

  Str80 field(std::string(100, 'q'));
  EXPECT_EQ(field.size(), 80u);
  Str80 from_long(assigned);
  EXPECT_EQ(from_long.size(), 80u);

  Str255 erased("abcdef");
  erased.Erase(1, 2);
  EXPECT_EQ(erased, "adef");
  EXPECT_EQ(Join("a", Str255("b"), std::string("c")), "abc");
}

TEST(TextRoutines, Trimming) {
  const std::string hard(1, static_cast<char>(255));
  // The tab stops the leading trim, while TrimTrailing below removes tabs as well.
  EXPECT_EQ(TrimLeading(Str255("  \tx ")), "\tx ");
  EXPECT_EQ(TrimLeading(Str255(hard + " x")), "x");
  EXPECT_EQ(TrimLeading(Str255("   ")), "");
  EXPECT_EQ(TrimTrailing(Str255(" x \t" + hard + " ")), " x");
  EXPECT_EQ(RemoveSpaces(Str255(" a b  c ")), "abc");
}

TEST(TextRoutines, Alignment) {
  EXPECT_EQ(AlignRight(Str255("abc"), 5), "  abc");
  EXPECT_EQ(AlignRight(Str255("abcdef"), 3), "abc");
  EXPECT_EQ(AlignLeft(Str255("abc"), 5), "abc  ");
  EXPECT_EQ(AlignLeft(Str255("abcdef"), 3), "abc");
  EXPECT_EQ(AlignRight(Str255("x"), 0), "");
}

TEST(TextRoutines, UpperCase) {
  EXPECT_EQ(UpperChar('a'), 'A');
  EXPECT_EQ(UpperChar(static_cast<char>(0x81)), static_cast<char>(0x9A));
  EXPECT_EQ(UpperChar(static_cast<char>(0x84)), static_cast<char>(0x8E));
  EXPECT_EQ(UpperChar(static_cast<char>(0x94)), static_cast<char>(0x99));
  EXPECT_EQ(UpperChar(static_cast<char>(0xFC)), static_cast<char>(0xFC));  // Windows letters stay
  EXPECT_EQ(UpperText(Str255("Read me.txt")), "READ ME.TXT");
}

TEST(TextRoutines, ThousandsText) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {
      {0, "  0"},
      {5, "  5"},
      {999, "999"},
      {1000, "1.000"},
      {1234567, "1.234.567"},
      {-1234, "-1234"},
      {-5, " -5"},
      {5368709120LL, "5.368.709.120"},
      {100000, "100.000"},
      {12345, "12.345"},
  };
  for (const Case& c : cases) EXPECT_EQ(ThousandsText(c.n), c.text) << c.n;
}

TEST(TextRoutines, HexAndDecimal) {
  EXPECT_EQ(HexText(10, 2), "0A");
  EXPECT_EQ(HexText(0x32, 2), "32");
  EXPECT_EQ(HexText(0x1234, 2), "34");
  // 32 bits fill eight digits, so a request for ten puts two zeros in front.
  EXPECT_EQ(HexText(0xABCDEF01, 10), "00ABCDEF01");
  EXPECT_EQ(HexText(5, 0), "");
  EXPECT_EQ(DecimalText(-7), "-7");
  EXPECT_EQ(ZeroPadded(9, 2), "09");
  EXPECT_EQ(ZeroPadded(123, 2), "123");
  // The magnitude of INT64_MIN does not fit in int64_t, so this fails if the negation is ever done
  // in the signed type.
  EXPECT_EQ(DecimalText(INT64_MIN), "-9223372036854775808");
}

TEST(TextRoutines, DayOrdinal) {
  // The suffix depends on the whole number and not on its last digit, so 21 gives 21th.
  struct Case {
    int day;
    const char* text;
  } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
               {13, "13th"}, {21, "21th"}, {22, "22th"}, {23, "23th"}, {31, "31th"}};
  for (const Case& c : cases) EXPECT_EQ(DayOrdinal(c.day), c.text);
}

TEST(TextRoutines, LongDateAndClock) {
  platform::LocalTime t;
  t.year = 2006;
  t.month = 1;
  t.day = 9;
  // LongDateText takes the weekday from this field and does not work it out from the date; 1
  // selects Monday, since Sunday is 0.
  t.weekday = 1;
  t.hour = 9;
  t.minute = 5;
  EXPECT_EQ(LongDateText(t), "Monday, the 9th of January 2006");
  EXPECT_EQ(ClockText(t), "09:05");
}

TEST(Text, Headline) {
  Str255 line = Headline(Str255("Options"));
  EXPECT_EQ(line, "----=[ Options ]=-" + std::string(60, '-'));
  EXPECT_EQ(line.size(), 78u);
  std::string long_text(80, 'x');
  EXPECT_EQ(Headline(Str255(long_text)), "----=[ " + long_text + " ]=-");
}

TEST(Text, MinimumAndMaximum) {
  EXPECT_EQ(Minimum(-3, 2), -3);
  EXPECT_EQ(Maximum(-3, 2), 2);
}

}  // namespace
