// The search index of a tree of modern pages: every folder's names and descriptions in one
// script at the top, which a page's filter box loads when the visitor first types, through a
// <script> element, so that it works from file:// as over http:// (a fetch of a file:// address
// is refused by browsers).
//
// It calls vitrineSearch with one object: "v" the form (1); "f" the folders, each [its path from
// the top, each name followed by "/", UTF-8; its page, relative to the top, in link form]; "e" the
// entries, each [the folder's place in "f", the name (a folder's followed by "/"), the
// description, and, only for a name that is not UTF-8, its link relative to the folder]. An
// entry costs its name and description and about 12 bytes.
#ifndef VITRINE_SEARCH_INDEX_H_
#define VITRINE_SEARCH_INDEX_H_

#include <string>
#include <vector>

#include "lib/platform/folder.h"

struct SearchEntry {
  std::string name;         // UTF-8, a folder's followed by "/"
  std::string description;  // UTF-8, its lines joined by "\n"
  std::string link;         // relative to its folder, for a name that is not UTF-8; else empty
};

struct SearchFolder {
  std::string path;  // from the top, UTF-8, each name followed by "/"; empty for the top
  std::string page;  // its page relative to the top, in link form
  std::vector<SearchEntry> entries;
};

// The script of the index of `folders`, the top first.
std::string SearchIndexScript(const std::vector<SearchFolder>& folders);

// The first bytes of every index this program writes: what tells an index of ours.
inline constexpr std::string_view kSearchIndexStart = "vitrineSearch(";

#endif  // VITRINE_SEARCH_INDEX_H_
