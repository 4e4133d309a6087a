// The line of one folder entry on the page: date, size, the checksum picture link, the name link,
// the archive marker and the description.
#ifndef VITRINE_ENTRY_LINE_H_
#define VITRINE_ENTRY_LINE_H_

#include "vitrine/listing.h"

// True when ExcludedNames holds `name` (entries 1 to 51, upper-cased): the entry is not listed.
bool IsExcluded(const ListingRun& run, const Str255& name);

// Lists run.current_entry unless ExcludedNames holds its name: adds its size to the total,
// shows the progress text, writes its page line and, with -md5sum, its checksum list line.
void AddEntry(ListingRun& run);

#endif  // VITRINE_ENTRY_LINE_H_
