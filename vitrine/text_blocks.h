// The configured text blocks of the page: head lines, text before the listing, text at the end.
#ifndef VITRINE_TEXT_BLOCKS_H_
#define VITRINE_TEXT_BLOCKS_H_

#include <string_view>

#include "lib/text/text.h"
#include "vitrine/listing.h"

// Writes the page line of one configuration key: the value after a tab, or, for a value that
// begins with "INCLUDE=" in any case, the lines of the file it names, each after two blanks. A
// missing or unreadable include file is a fatal error.
void WriteConfigLine(ListingRun& run, const Str255& key);

// WriteConfigLine for the 16 keys of a block: `prefix` followed by 0 to 9, then A to F.
void WriteConfigBlock(ListingRun& run, std::string_view prefix);

#endif  // VITRINE_TEXT_BLOCKS_H_
