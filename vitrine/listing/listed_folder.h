// The folder a run lists, held open: the run reaches the folder's entries, and every file it reads
// or writes there, only through this handle, so that what becomes of the path to the folder while
// it runs (a parent renamed, swapped for a link, or one that cannot be searched) changes nothing.
#ifndef VITRINE_LISTED_FOLDER_H_
#define VITRINE_LISTED_FOLDER_H_

#include <string_view>

#include "lib/descript/descript.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "vitrine/listing/listing_order.h"

class ListedFolder {
 public:
  explicit ListedFolder(platform::Folder folder) : folder_(std::move(folder)) {}

  // The open folder, for the files of the run.
  const platform::Folder& Handle() const { return folder_; }

  // The attributes a search of the folder takes: files, and folders too when `with_folders`;
  // hidden entries never.
  static std::uint8_t SearchAttributes(bool with_folders);

  // The entries of the folder as the search delivers them, "." and ".." left out: files, and
  // folders too when `with_folders`; hidden entries never.
  ListingEntries Entries(bool with_folders) const;

  // True when the folder holds an entry `name` (found case-blind).
  bool Holds(std::string_view name) const;

  // True when `path` (relative to the folder, or absolute) names an entry of this very folder.
  bool InFolder(std::string_view path) const;

  // True when the entry `name` is the file `identity` tells (links followed): the same device and
  // inode.
  bool IsFile(std::string_view name, const platform::FileIdentity& identity) const;

  // The folder's descriptions, read once: nothing writes descript.ion while the folder is
  // listed. One that cannot be opened is told on the console, and the index is empty; one that
  // fails while it is read gives *failure.
  DescriptionIndex Descriptions(StoreFailure* failure) const;

 private:
  platform::Folder folder_;
};

#endif  // VITRINE_LISTED_FOLDER_H_
