// Dates and times in the ISO 8601 form of the modern page and the entry index.
#ifndef VITRINE_ISO_TIME_H_
#define VITRINE_ISO_TIME_H_

#include <cstdint>
#include <string>

#include "lib/platform/folder.h"
#include "lib/platform/process.h"

// The local time of a packed last-write time; its weekday is left 0.
platform::LocalTime Unpacked(PackedDateTime t);

// "2026-12-24 19:22": date and minute, as a visitor reads them.
std::string IsoMinute(const platform::LocalTime& t);

// "2026-12-24T19:22:06+01:00": the local time with the zone's offset `offset` (seconds ahead of
// UTC), as <time datetime> takes it.
std::string IsoWithOffset(const platform::LocalTime& t, int offset);

// "2026-12-24T18:22:06Z": the same moment in UTC.
std::string IsoUtc(const platform::LocalTime& t, int offset);

// "2026-12-24T18:22:06Z": the moment `seconds` after 1970-01-01T00:00:00Z, in any year.
std::string IsoUtc(std::int64_t seconds);

#endif  // VITRINE_ISO_TIME_H_
