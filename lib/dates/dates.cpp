/*
 * Formats clock readings and packed bit fields as text, padding all but the year to two digits.
 */
#include "lib/dates/dates.h"

namespace {

Str255 TwoDigits(int n) { return ZeroPadded(n, 2); }

}  // namespace

Str255 DateText(const platform::LocalTime& t) {
  return Join(TwoDigits(t.day), ".", TwoDigits(t.month), ".", DecimalText(t.year));
}

Str255 TimeText(const platform::LocalTime& t) {
  // Integer division rounds odd seconds down, 7 to 6, matching the packed form.
  return Join(TwoDigits(t.hour), ":", TwoDigits(t.minute), ":", TwoDigits(t.second / 2 * 2));
}

Str255 DateText() { return DateText(platform::Now()); }
Str255 TimeText() { return TimeText(platform::Now()); }

Str255 PackedDateText(PackedDateTime t) {
  // Year bits count from 1980: 26 gives 2006.
  return Join(TwoDigits((t >> 16) & 0x1F), ".", TwoDigits((t >> 21) & 0x0F), ".", DecimalText(1980 + (t >> 25)));
}

Str255 PackedTimeText(PackedDateTime t) {
  return Join(TwoDigits((t >> 11) & 0x1F), ":", TwoDigits((t >> 5) & 0x3F), ":", TwoDigits((t & 0x1F) * 2));
}
