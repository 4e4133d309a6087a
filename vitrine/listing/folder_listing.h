// The listing of one folder, the same for a run over one folder and for each folder of a tree:
// its page (through the style its settings ask for), its index and its lines of the checksum
// lists, each put in place only when it is complete.
#ifndef VITRINE_FOLDER_LISTING_H_
#define VITRINE_FOLDER_LISTING_H_

#include <vector>

#include "lib/platform/folder.h"
#include "vitrine/listing/folder_report.h"
#include "vitrine/listing/folder_run.h"
#include "vitrine/outputs/checksum_list.h"

struct FolderListing {
  enum class Outcome {
    kListed,      // the page and the index are in place, the lists' lines all added
    kLeftAsItIs,  // a page vitrine did not write stands there: the folder is left alone
    kFailed,      // told to the report; the old outputs stay
  } outcome = Outcome::kListed;
  ListingCounts counts;  // with kListed
  // With kListed, what the folder gives the tree's feed and search index (FolderRunResult).
  std::vector<FeedItem> newest;
  std::vector<SearchEntry> search;
};

// Lists `folder` by `plan`, reached through this handle, starting the checksum lists the plan's
// options ask for in `checksum_lists` (which the caller ends or abandons: a kFailed listing has
// abandoned them), and tells `report` on its way.
FolderListing ListFolder(const FolderPlan& plan, platform::Folder folder, ChecksumLists& checksum_lists,
                         FolderReport& report);

#endif  // VITRINE_FOLDER_LISTING_H_
