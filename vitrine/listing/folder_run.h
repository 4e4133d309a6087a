// One listing run over one folder: the page that lists the folder's entries and, when the run
// writes them, their lines of the checksum lists.
#ifndef VITRINE_FOLDER_RUN_H_
#define VITRINE_FOLDER_RUN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/descript/descript.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/outputs/feed.h"
#include "vitrine/outputs/search_index.h"
#include "vitrine/listing/entry_digests.h"
#include "vitrine/listing/folder_report.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/listing/listing_order.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/page/readme_block.h"
#include "vitrine/run/settings.h"

// What the listing decides for each entry, once, before the first line is written.
enum class EntryPlan : std::uint8_t {
  kSkipped,             // excluded: no line
  kListed,              // a line without a checksum
  kListedWithChecksum,  // a line with the checksum of the file
};

// The plan of `entry`, left out when `exclusions` exclude it or the page shows it (`shown`). With
// `checksums` (no -NoMD5) every listed entry has a checksum except folders and the files this run
// replaces (`rewritten`: the checksum lists it writes, the configuration file and the page, under
// any name that leads to them): a checksum of them now would be wrong by the end of the run.
EntryPlan PlanEntry(const SearchRecord& entry, const Exclusions& exclusions, const ShownFiles& shown, bool checksums,
                    bool rewritten);

// True when `name` is one of the files a run of `settings` writes or rewrites by its name: the
// page, the index, any checksum list (by their exact names) and descript.ion. Such a file gets no
// checksum, whoever wrote it last: another run at the same time may be replacing it.
bool IsRunOutput(const VitrineSettings& settings, std::string_view name);

// True when `folder` has a file that a run of `settings` puts a checksum line for: one that is
// not hidden, not excluded, not left out as `shown`, not an output of the run and not its
// configuration.
bool AnythingToList(const platform::Folder& folder, const VitrineSettings& settings, const ShownFiles& shown);

class LookedEntries;

// A subfolder whose page a tree run writes.
struct SubfolderPage {
  std::string link;         // its page, relative to this one
  PackedDateTime time = 0;  // the newest of the files below it, as its row shows
  std::int64_t time_s = 0;  // the same in seconds since 1970 (UTC), as the index gives it
  FolderContent below;      // what is below it, as its row shows
};

// What a folder's page links to beyond its own entries: the way from the top of a tree, the row
// of its parent, and its subfolders' pages. A folder's row shows the time of the newest file below
// it, not the folder's own, which every page put in place in it would move, and with it its
// neighbours' pages, run after run. Empty for a folder listed alone.
struct PageLinks {
  std::vector<PathStep> trail;           // from the top folder to this one
  std::optional<PackedDateTime> parent;  // the time of the parent row; none on the top page
  std::string parent_link;               // the parent's page, relative to this one
  // The subfolders whose pages this run writes, by their names as spelled on disk.
  std::map<std::string, SubfolderPage, std::less<>> subfolders;
  // The tree's search index relative to this page, in link form; empty when it has none.
  std::string search_index;
};

// What one folder's listing is given: the settings that hold for the folder (in a tree, shared
// with the folders that have no configuration of their own), its share of the run's threads (a
// tree lists several folders at once), its place among the folders listed, and what is the
// folder's alone.
struct FolderPlan {
  const VitrineSettings& settings;
  unsigned threads = 1;
  // From the top of a tree, each name followed by "/"; empty for the top or a folder listed
  // alone: how the folder's files are named to a person (its checksum lists' notes).
  std::string path;
  // The top of the tree, within which the includes of a subfolder's own configuration must stay;
  // none for a folder listed alone.
  const platform::Folder* top = nullptr;
  PageLinks links;
  // How the folder's checksum lists are made when the run writes lists.
  enum class Lists {
    kOwn,         // the folder's own, for the files it holds
    kTreeTop,     // the tree's lists at its top: begun even where the top itself holds no file
    kInTreeList,  // none: the tree's lists name its files, and a list of ours left here goes
  } lists = Lists::kOwn;
  // The folder's entries as the walk looked at them, with ListedFolder::SearchAttributes(true),
  // when it has them: a listing of folders and files then looks at none of them again.
  const LookedEntries* looked = nullptr;
  // The README and header file the folder's page shows, and the names its listing leaves out.
  ShownFiles shown = {};
};

struct LookedEntry;

class FolderRun {
 public:
  // A run of `plan` over `folder`, with the lines of each open list of `checksum_lists`, telling
  // `report`; all four must outlive the run. Every file of the run is reached through `folder`,
  // and once for every digest the page and the lists take of it.
  FolderRun(const FolderPlan& plan, const ListedFolder& folder, ChecksumLists& checksum_lists, FolderReport& report);

  // Writes the page through `writer`: the head, one line per listed entry in the configured order,
  // the end. The page replaces the old one only when the run is done; on a failure it is dropped,
  // the old page stays, and the result tells which file failed and why.
  FolderRunResult Run(PageWriter& writer);

 private:
  void ListEntries(PageFile& page, PageWriter& writer);
  void ListEntriesAsLooked(PageFile& page, PageWriter& writer);
  // `digest` is null for an entry listed without a checksum; `formatted`, when given, holds the
  // description and the line a worker made of the entry (ListingWork::Format).
  void AddEntry(PageFile& page, PageWriter& writer, const SearchRecord& entry, const FileDigest* digest,
                LookedEntry* formatted = nullptr);
  // The entry's description as the page takes it, and its page line: neither changes the run, so
  // workers make them.
  std::string DescriptionOf(std::string_view name) const;
  PageEntry LineOf(const SearchRecord& entry, const FileDigest* digest, std::string_view description) const;
  bool NewPageInFolder() const;
  int WriteFeed(const std::vector<FeedItem>& newest);
  bool PageChecksums() const { return !settings_.options.no_md5; }
  // True for an output of the run, by its name, while the run writes lists: no list may name one,
  // also when another run has just replaced it and its identity is new.
  bool ListsRewritten(std::string_view name) const {
    return !checksum_lists_.Wanted().Empty() && IsRunOutput(settings_, name);
  }
  std::vector<platform::FileIdentity> RewrittenFiles() const;
  // True for a name the listing leaves out: excluded, or shown by the page instead.
  bool LeftOut(std::string_view name, bool folder) const {
    return IsExcluded(settings_.exclusions, name, folder) || plan_.shown.LeavesOut(name);
  }

  const FolderPlan& plan_;
  const VitrineSettings& settings_;
  const ListedFolder& folder_;
  ChecksumLists& checksum_lists_;
  FolderReport& report_;
  DescriptionIndex descriptions_;
  EntryDigests digests_;
  ListingCounts counts_;
  std::optional<NewestFiles> newest_;
  std::vector<SearchEntry> search_;
};

#endif  // VITRINE_FOLDER_RUN_H_
