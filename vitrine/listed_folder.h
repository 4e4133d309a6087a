// The folder a run lists: today the current folder. The run reaches the folder's entries only
// through this object, so that a run can be handed a folder opened once.
#ifndef VITRINE_LISTED_FOLDER_H_
#define VITRINE_LISTED_FOLDER_H_

#include <string_view>

#include "lib/descript/descript.h"
#include "vitrine/listing_order.h"

class ListedFolder {
 public:
  // The entries of the folder as the search delivers them, "." and ".." left out: files, and
  // folders too when `with_folders`; hidden entries never.
  ListingEntries Entries(bool with_folders) const;

  // True when the folder holds an entry `name` (found case-blind).
  bool Holds(std::string_view name) const;

  // True when the entry `name` is the very file at `path` (links followed).
  bool IsFile(std::string_view name, std::string_view path) const;

  // The folder's descriptions, read once: nothing writes descript.ion while the folder is
  // listed. One that cannot be read is told on the console, and the index is empty.
  DescriptionIndex Descriptions() const;
};

#endif  // VITRINE_LISTED_FOLDER_H_
