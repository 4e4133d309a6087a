// The configured text blocks of the page: head lines, text before the listing, text at the end.
#ifndef VITRINE_TEXT_BLOCKS_H_
#define VITRINE_TEXT_BLOCKS_H_

#include <string>

#include "vitrine/page/page_writer.h"
#include "vitrine/run/settings.h"

// Why a block could not be read whole.
enum class IncludeProblem {
  kNone,
  kNotFound,     // the include file is missing
  kNotOpened,    // it is there but cannot be opened for reading
  kOutsideTree,  // a confined value names a file outside the tree, or the way to it is a link
};

struct TextBlockResult {
  TextBlock block;
  IncludeProblem problem = IncludeProblem::kNone;
  std::string file;  // the include file of the problem
};

// Where the folder of a tree run stands: the top of the tree and the folder's path from it (each
// name followed by "/", empty for the top).
struct IncludeScope {
  const platform::Folder* top = nullptr;
  std::string path;
};

// The lines of a block's values in key order: a value without its leading blanks, or, for a value
// that begins with "INCLUDE=" in any case, the non-empty lines of the file it names in `folder` (a UTF-8
// byte-order mark dropped, each line cut to 255 bytes); empty values give no line. An include file
// that is missing or cannot be opened ends the block with that problem; one that fails part-way
// gives the lines read until then. A value marked in `confined` (set by a subfolder's own
// configuration) may name only a file of the tree of `scope`, reached from its top without
// following a link and without leaving it; without a scope it names none. A missing include file
// named by a value marked in `inherited` (taken from a configuration above the folder's own) is
// skipped.
TextBlockResult ReadTextBlock(const TextBlockValues& values, const platform::Folder& folder,
                              const ConfinedValues& confined = {}, const IncludeScope* scope = nullptr,
                              const ConfinedValues& inherited = {});

#endif  // VITRINE_TEXT_BLOCKS_H_
