// Folder-search masks: "*" any run of bytes, "?" one byte, compared without regard to case, and
// the folder search they select. Implemented in mask.cpp.
#ifndef LIB_TEXT_MASK_H_
#define LIB_TEXT_MASK_H_

#include <cstdint>
#include <string_view>

#include "lib/platform/folder.h"

// True when `name` matches `mask` case-blind (under UpperChar): "*" any run of bytes, "?" one
// byte, "*.*" and "*" every name.
bool MaskMatches(std::string_view mask, std::string_view name);

// The mask as the name filter of a folder search.
platform::NameFilter MaskFilter(std::string_view mask);

// The search for `pattern`, a mask with an optional folder part ("pub/*.zip", the folder
// resolved case-blind relative to the current one), over entries as FolderSearch delivers them.
// A folder that cannot be opened gives a search that finds nothing.
platform::FolderSearch MaskSearch(std::string_view pattern, std::uint8_t attribute_set);

#endif  // LIB_TEXT_MASK_H_
