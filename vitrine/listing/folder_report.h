// What the listing of one folder tells a person on its way. The listing gives names bare, as the
// folder spells them; the report names them (from the top of a tree, where the same name may be in
// many folders), quotes them for the terminal, and decides the words and the order of the lines.
#ifndef VITRINE_FOLDER_REPORT_H_
#define VITRINE_FOLDER_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/descript/descript.h"
#include "lib/platform/folder.h"
#include "vitrine/listing/listing_order.h"
#include "vitrine/outputs/feed.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/outputs/search_index.h"

struct ListingCounts {
  std::int32_t entries_seen = 0;   // found in the folder, the new page included
  std::int32_t entries_added = 0;  // listed on the page
  std::int64_t total_bytes = 0;    // of the listed files
};

enum class RunFailure {
  kNone,
  kIncludeNotFound,     // an include file of a text block is missing
  kIncludeNotOpened,    // an include file cannot be opened
  kIncludeOutsideTree,  // a subfolder's configuration names an include file outside the tree
  kPageNotMade,         // the page cannot be created, or not written whole to standard output
  kPageNotPlaced,       // the complete page file cannot be written or put in place
  kDescriptionsBroken,  // descript.ion fails while it is read: the run-time error stop
  kFeedNotPlaced,       // the page is in place, but the feed cannot be written or put in place
};

struct FolderRunResult {
  RunFailure failure = RunFailure::kNone;
  std::string file;           // the include file, or the page's name
  int error = 0;              // with kPageNotMade and kPageNotPlaced: the errno
  StoreFailure descriptions;  // with kDescriptionsBroken
  ListingCounts counts;
  // With a feed, the folder's newest files, their paths from the top and links from the folder;
  // in a tree run of modern pages with a search index, every listed entry for it.
  std::vector<FeedItem> newest;
  std::vector<SearchEntry> search;
  bool Done() const { return failure == RunFailure::kNone; }
};

// Why a folder's listing stopped before its page was in place; what was written is dropped.
struct ListingFailure {
  enum class Step {
    kListsNotStarted,  // a checksum list could not be started (`lists`)
    kIndexNotMade,     // the index `file` could not be created (`error`)
    kIndexNotPlaced,   // the complete index `file` could not be put in place (`error`): the page is
    kPage,             // the page's run failed (`run`)
  } step = Step::kPage;
  std::string file;
  int error = 0;
  StoreFailure lists;
  FolderRunResult run;
};

class FolderReport {
 public:
  virtual ~FolderReport() = default;
  // The listing starts in earnest: the folder's own page is vitrine's to write.
  virtual void ListingStarts() {}
  // The output `name` of the folder stays as it is, in the `state` it was found in.
  virtual void LeftAsItIs(std::string_view name, OutputState state) = 0;
  // The cache file of the folder is not the user's alone (a DigestCache note, not empty).
  virtual void CacheFileNote(std::string_view note) = 0;
  // `entry` is being listed on the page: its line (and any line on its checksum) comes next.
  virtual void ListingEntry(const SearchRecord& entry) = 0;
  // The file `name` gets no checksum: it could not be read whole (`error`, as DigestReasonText
  // tells it).
  virtual void NoChecksum(std::string_view name, int error) = 0;
  // The listing failed; its outputs are dropped and the old ones stay.
  virtual void Failed(const ListingFailure& failure) = 0;
};

#endif  // VITRINE_FOLDER_REPORT_H_
