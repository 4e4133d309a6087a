// The checksum list md5sums.md5: an empty first line, then one line per listed entry that has a
// checksum, the entry's digest, one blank and its name as the folder search spells it, each ended
// by CR LF. The list is written like the page, beside the old one, and replaces it only at the end
// of a completed run.
#ifndef VITRINE_CHECKSUM_LIST_H_
#define VITRINE_CHECKSUM_LIST_H_

#include <string_view>

#include "lib/md5/md5.h"
#include "lib/text/text.h"
#include "vitrine/listing.h"

inline constexpr std::string_view kChecksumListName = "md5sums.md5";

// True for the checksum list's own name, in any letter case.
bool IsChecksumList(const Str255& name);

// Starts the new list with its empty first line and describes it in descript.ion; the list
// stays open in `run`. Every failure is a bracketed note on the console line of the prologue;
// none stops the run.
void ChecksumListPrologue(ListingRun& run);

// Appends the line of one entry; lost without a message when the list is not open.
void WriteChecksumLine(ListingRun& run, const TMD5Digest& digest, const Str255& name);

// Puts the complete list in place of the old one; on a failure the old list stays, and the
// console says so.
void ChecksumListEnd(ListingRun& run);

#endif  // VITRINE_CHECKSUM_LIST_H_
