// Which kind of file a name is, told by its extension alone, for the icon the modern page shows
// beside it: a visitor sees at a glance which entries are archives, disc images or checksum lists.
#ifndef VITRINE_FILE_KINDS_H_
#define VITRINE_FILE_KINDS_H_

#include <string_view>

#include "vitrine/page/page_words.h"

// The kind of the file `name` (no folder part), by its last extension without regard to case, or
// by the whole name for the checksum lists that have none (SHA256SUMS); kOther for the rest.
FileKind KindOfFile(std::string_view name);

#endif  // VITRINE_FILE_KINDS_H_
