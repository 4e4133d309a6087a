// The checksums of the listed entries.
//
// Every entry is known before the first line is written, so the files are read on a pool of
// worker threads in the listing's order while this thread writes the lines, and each line takes
// the next result: the page, the list and the console are the same for every number of threads.
// The key Threads of [vitrine] sets the pool size. A file whose identity has not changed since an
// earlier run is not read again: its digest comes from the folder's digest cache, unless the
// option -NoCache or the key Cache=No bypasses the cache.
#ifndef VITRINE_ENTRY_DIGESTS_H_
#define VITRINE_ENTRY_DIGESTS_H_

#include <optional>

#include "lib/md5/md5.h"
#include "vitrine/listing.h"
#include "vitrine/listing_order.h"

// Starts reading the files of the entries that will be listed with a checksum, in `entries`'
// order (the listing's). Without -NoMD5 every listed entry has one, except folders, the checksum
// list and the configuration file, which this run replaces at its end, so that a checksum of them
// now would be wrong by then.
void StartEntryDigests(ListingRun& run, const ListingEntries& entries);

// The checksum of the entry being listed, if it has one. A file that cannot be read whole has
// none either: the console gets a line naming it and the reason, and the run goes on.
std::optional<TMD5Digest> EntryDigest(ListingRun& run, const SearchRecord& entry);

// Ends the reading and keeps this run's digests in the cache.
void FinishEntryDigests(ListingRun& run);

#endif  // VITRINE_ENTRY_DIGESTS_H_
