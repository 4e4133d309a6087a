// One listing run over one folder: the page that lists the folder's entries and, when the run
// writes them, their lines of the checksum lists.
#ifndef VITRINE_FOLDER_RUN_H_
#define VITRINE_FOLDER_RUN_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/descript/descript.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/listing/entry_digests.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/listing/listing_order.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/run/settings.h"

// What the listing decides for each entry, once, before the first line is written.
enum class EntryPlan : std::uint8_t {
  kSkipped,             // excluded: no line
  kListed,              // a line without a checksum
  kListedWithChecksum,  // a line with the checksum of the file
};

// The plan of `entry`. With `checksums` (no -NoMD5) every listed entry has a checksum except
// folders and the files this run replaces (`rewritten`: the checksum lists it writes, the
// configuration file and the page, under any name that leads to them): a checksum of them now
// would be wrong by the end of the run.
EntryPlan PlanEntry(const SearchRecord& entry, const Exclusions& exclusions, bool checksums, bool rewritten);

// True when `name` is one of the files a run of `settings` writes or rewrites by its name: the
// page, the index, any checksum list (by their exact names) and descript.ion. Such a file gets no
// checksum, whoever wrote it last: another run at the same time may be replacing it.
bool IsRunOutput(const VitrineSettings& settings, std::string_view name);

// True when `folder` has a file that a run of `settings` puts a checksum line for: one that is
// not hidden, not excluded, not an output of the run and not its configuration.
bool AnythingToList(const platform::Folder& folder, const VitrineSettings& settings);

struct ListingCounts {
  std::int32_t entries_seen = 0;   // found in the folder, the new page included
  std::int32_t entries_added = 0;  // listed on the page
  std::int64_t total_bytes = 0;    // of the listed files
};

enum class RunFailure {
  kNone,
  kIncludeNotFound,   // an include file of a text block is missing
  kIncludeNotOpened,  // an include file cannot be opened
  kIncludeOutsideTree,  // a subfolder's configuration names an include file outside the tree
  kPageNotMade,       // the page cannot be created, or not written whole to standard output
  kPageNotPlaced,     // the complete page file cannot be written or put in place
  kDescriptionsBroken,  // descript.ion fails while it is read: the run-time error stop
};

struct FolderRunResult {
  RunFailure failure = RunFailure::kNone;
  std::string file;  // the include file, or the page's name
  int error = 0;     // with kPageNotMade and kPageNotPlaced: the errno
  StoreFailure descriptions;  // with kDescriptionsBroken
  ListingCounts counts;
  bool Done() const { return failure == RunFailure::kNone; }
};

class LookedEntries;

// A subfolder whose page a tree run writes.
struct SubfolderPage {
  std::string link;           // its page, relative to this one
  PackedDateTime time = 0;    // the newest of the files below it, as its row shows
  std::int64_t time_s = 0;    // the same in seconds since 1970 (UTC), as the index gives it
};

// Where a folder stands in a tree run: what its page links to beyond its own entries. A folder's
// row shows the time of the newest file below it, not the folder's own, which every page put in
// place in it would move, and with it its neighbours' pages, run after run.
struct TreePlace {
  std::vector<PathStep> trail;           // from the top folder to this one
  // From the top, each name followed by "/"; empty for the top: how the folder's files are named
  // to a person, and where the includes of a subfolder's own configuration must stay.
  std::string path;
  std::optional<PackedDateTime> parent;  // the time of the parent row; none on the top page
  std::string parent_link;               // the parent's page, relative to this one
  // The subfolders whose pages this run writes, by their names as spelled on disk.
  std::map<std::string, SubfolderPage, std::less<>> subfolders;
  // Bytes of the files listed so far, added to as each is listed, for the run's progress line.
  std::atomic<std::uint64_t>* bytes_listed = nullptr;
  const platform::Folder* top = nullptr;  // the top of the tree
  // The folder's entries as the walk looked at them, with ListedFolder::SearchAttributes(true),
  // when it has them: a listing of folders and files then looks at none of them again.
  const LookedEntries* looked = nullptr;
};

class FolderRun {
 public:
  // A run of `settings` over `folder`, with the lines of each open list of `checksum_lists`; all
  // three must outlive the run, and so must `place`, given for a folder of a tree run. Every file
  // of the run is reached through `folder`, and once for every digest the page and the lists take
  // of it.
  FolderRun(const VitrineSettings& settings, const ListedFolder& folder, ChecksumLists& checksum_lists,
            const TreePlace* place = nullptr);

  // Writes the page through `writer`: the head, one line per listed entry in the configured order,
  // the end. The page replaces the old one only when the run is done; on a failure it is dropped,
  // the old page stays, and the result tells which file failed and why.
  FolderRunResult Run(PageWriter& writer);

 private:
  void ListEntries(PageFile& page, PageWriter& writer);
  void ListEntriesAsLooked(PageFile& page, PageWriter& writer);
  // `digest` is null for an entry listed without a checksum.
  void AddEntry(PageFile& page, PageWriter& writer, const SearchRecord& entry, const FileDigest* digest);
  bool NewPageInFolder() const;
  bool PageChecksums() const { return !settings_.options.no_md5; }
  // True for an output of the run, by its name, while the run writes lists: no list may name one,
  // also when another run has just replaced it and its identity is new.
  bool ListsRewritten(std::string_view name) const {
    return !checksum_lists_.Open().Empty() && IsRunOutput(settings_, name);
  }
  std::vector<platform::FileIdentity> RewrittenFiles() const;

  const VitrineSettings& settings_;
  const ListedFolder& folder_;
  ChecksumLists& checksum_lists_;
  const TreePlace* place_;
  DescriptionIndex descriptions_;
  EntryDigests digests_;
  ListingCounts counts_;
};

#endif  // VITRINE_FOLDER_RUN_H_
