/*
 * Checks that a clock reading and its packed counterpart give the same text.
 */
#include "lib/dates/dates.h"

#include <gtest/gtest.h>

namespace {

TEST(Dates, DayMonthYearAndClock) {
  platform::LocalTime t;
  t.year = 2006;
  t.month = 1;
  t.day = 9;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  EXPECT_EQ(DateText(t), "09.01.2006");
  EXPECT_EQ(TimeText(t), "09:05:06");  // seconds in steps of two
  t.second = 58;
  EXPECT_EQ(TimeText(t), "09:05:58");
  // The low five bits hold half the seconds, so 3 reads back as 06.
  PackedDateTime packed = (26u << 25) | (1u << 21) | (9u << 16) | (9u << 11) | (5u << 5) | 3u;
  EXPECT_EQ(PackedDateText(packed), "09.01.2006");
  EXPECT_EQ(PackedTimeText(packed), "09:05:06");
}

}  // namespace
