/*
 * Turns packed, local and epoch times into ISO 8601 text. Unpacked opens the packed form into a
 * LocalTime, which the other functions print as it is, with its offset or as UTC. Both UTC forms
 * end in the one that takes seconds since 1970, so the calendar is worked out in one place.
 */
#include "vitrine/outputs/iso_time.h"

#include <chrono>
#include <cstdlib>

#include "lib/text/text.h"

namespace {

std::string DateText(int year, int month, int day) {
  return ZeroPadded(year, 4).str() + "-" + ZeroPadded(month, 2).str() + "-" + ZeroPadded(day, 2).str();
}

std::string ClockSeconds(int hour, int minute, int second) {
  return ZeroPadded(hour, 2).str() + ":" + ZeroPadded(minute, 2).str() + ":" + ZeroPadded(second, 2).str();
}

}  // namespace

platform::LocalTime Unpacked(PackedDateTime t) {
  platform::LocalTime local;
  // Seven bits of year reach from 1980 to 2107.
  local.year = static_cast<int>(t >> 25) + 1980;
  local.month = static_cast<int>((t >> 21) & 0x0F);
  local.day = static_cast<int>((t >> 16) & 0x1F);
  local.hour = static_cast<int>((t >> 11) & 0x1F);
  local.minute = static_cast<int>((t >> 5) & 0x3F);
  // Five bits hold the second halved, so 3 means 6 and odd seconds cannot occur.
  local.second = static_cast<int>(t & 0x1F) * 2;
  return local;
}

std::string IsoMinute(const platform::LocalTime& t) {
  return DateText(t.year, t.month, t.day) + " " + ZeroPadded(t.hour, 2).str() + ":" + ZeroPadded(t.minute, 2).str();
}

std::string IsoWithOffset(const platform::LocalTime& t, int offset) {
  // The sign is written separately, so the division works on a positive number: -12600 gives 210
  // minutes and "-03:30".
  const int minutes = std::abs(offset) / 60;
  return DateText(t.year, t.month, t.day) + "T" + ClockSeconds(t.hour, t.minute, t.second) + (offset < 0 ? "-" : "+") +
         ZeroPadded(minutes / 60, 2).str() + ":" + ZeroPadded(minutes % 60, 2).str();
}

std::string IsoUtc(const platform::LocalTime& t, int offset) {
  using namespace std::chrono;
  const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} / static_cast<unsigned>(t.day)};
  // The offset is ahead of UTC and so is subtracted: 19:22:06 at 3600 becomes 18:22:06, and the
  // date moves along when midnight is crossed.
  const sys_seconds moment = day + hours{t.hour} + minutes{t.minute} + seconds{t.second} - seconds{offset};
  return IsoUtc(moment.time_since_epoch().count());
}

std::string IsoUtc(std::int64_t since_1970) {
  using namespace std::chrono;
  const sys_seconds moment{seconds{since_1970}};
  // Rounds down, not towards zero, so that times before 1970 keep a positive clock: -1 is
  // 1969-12-31T23:59:59Z.
  const sys_days utc_day = floor<days>(moment);
  const year_month_day date{utc_day};
  const hh_mm_ss clock{moment - utc_day};
  return DateText(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                  static_cast<int>(static_cast<unsigned>(date.day()))) +
         "T" +
         ClockSeconds(static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count())) +
         "Z";
}
