// The dates and times a person reads on the page, in the list of the last run and in a new
// configuration file: day.month.year and hour:minute:second.
#ifndef LIB_DATES_DATES_H_
#define LIB_DATES_DATES_H_

#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

// Today's date "09.01.2006" and the current time "09:05:06" (seconds in steps of two).
Str255 DateText();
Str255 TimeText();
Str255 DateText(const platform::LocalTime& t);
Str255 TimeText(const platform::LocalTime& t);

// A packed date and time as day.month.year (09.01.2006) and hour:minute:second (09:05:06).
Str255 PackedDateText(PackedDateTime t);
// Kept for the behaviour, which names it beside the date; no program calls it: the page shows a
// file's date alone.
Str255 PackedTimeText(PackedDateTime t);

#endif  // LIB_DATES_DATES_H_
