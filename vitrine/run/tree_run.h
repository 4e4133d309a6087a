// A tree run (-Tree): the page, and on request the checksum list, of the current folder and of
// every folder below it, each page linked to its subfolders' pages and to its parent's.
//
// The tree is walked first, in a fixed order (depth first, names in byte order), keeping only what
// each folder's run needs before it starts: its place, its settings and the names of its
// subfolders' pages. Hidden and excluded folders are neither listed nor entered, a link to a
// folder is listed but never entered, and a folder reached twice (a bind mount) is entered once.
// The folders are then listed on a fixed number of workers at once, and their console lines come
// out in the walk's order, so the pages, lists and console are the same for every number of
// threads.
#ifndef VITRINE_TREE_RUN_H_
#define VITRINE_TREE_RUN_H_

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/concurrency/descriptor_budget.h"
#include "lib/ini_file/ini_file.h"
#include "lib/platform/folder.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/listing/folder_run.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/run/run_report.h"
#include "vitrine/run/settings.h"

// The searches of a tree's walk.
struct TreeFolderScan;
class TreeScanAhead;

// What the run of one folder of the tree came to.
struct TreeFolderOutcome {
  FolderLines lines;
  bool failed = false;
  // With a tree list, the lines of its entries there, in its listing's order.
  std::vector<GatheredLine> tree_lines;
  std::vector<FeedItem> newest;     // for the tree's feed
  std::vector<SearchEntry> search;  // for the tree's search index
};

struct TreeTotals {
  std::int64_t folders = 0;  // folders listed
  std::int64_t files = 0;    // entries listed on their pages
  std::int64_t bytes = 0;    // of the listed files
  std::int64_t failed = 0;   // folders that could not be listed or whose page could not be written
};

class TreeRun {
 public:
  // A run over `top` and the folders below it with `options`, starting from the configuration
  // found for the run, shown as `config_path`. Both outlive the run.
  TreeRun(const VitrineOptions& options, const IniFile& configuration, std::string config_path,
          const platform::Folder& top);
  ~TreeRun();
  TreeRun(const TreeRun&) = delete;
  TreeRun& operator=(const TreeRun&) = delete;

  // Walks the tree and settles each folder's settings; nothing is written. Empty, or why the run
  // cannot be made: a page or index name with a folder part, or none at all.
  std::string Walk();

  // Lists every folder walked, writes each folder's console lines in the walk's order as soon as
  // they are there (on a terminal, with a progress line below them) and gives the totals.
  TreeTotals Run();
  // The same for the folders whose `selected` is true (by their place in the walk) alone.
  TreeTotals Run(const std::vector<bool>& selected);

  // Takes from `before`, an earlier run over the same tree, what its folders gave the tree's feed
  // and search index, for each folder of the same path that this run will not list: so a run of
  // the folders that changed alone still writes them whole.
  void CarryListedFrom(const TreeRun& before);

  // From now on, once *stop is true, no folder's run starts: those under way finish, the rest
  // are left as they are.
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }

  // The folders walked, the top first: each one's path from the top ("" for the top, else each
  // name followed by "/"), its identity, and its settings (none when the walk could not take it
  // in).
  std::size_t FolderCount() const;
  const std::string& PathOf(std::size_t index) const;
  const platform::FileIdentity& IdentityOf(std::size_t index) const;
  const VitrineSettings* SettingsOf(std::size_t index) const;
  // True when the folder `index` would get the same page links and rows beyond its own entries
  // as the folder `other_index` of `other`: its trail, its parent row and its subfolders' rows.
  bool SamePlace(std::size_t index, const TreeRun& other, std::size_t other_index) const;

 private:
  struct Planned;
  struct Ahead;
  // Takes in `folder` and the folders below it; `scanned`, when given, is its search under way.
  void Enter(const platform::Folder& folder, std::size_t index, ConfigLayers& layers, std::string* problem,
             std::future<TreeFolderScan>* scanned);
  IniFilePtr OwnConfiguration(const platform::Folder& folder, std::size_t index);
  std::shared_ptr<const VitrineSettings> SettleSettings(const platform::Folder& folder, std::size_t index,
                                                        const IniFile* own, ConfigLayers& layers, std::string* problem);
  TreeFolderOutcome ListPlanned(std::size_t index, unsigned digest_threads, TreeTotals* counts);
  PageLinks LinksOf(std::size_t index) const;
  // Puts a file of the whole tree (the feed, the search index) in place at the top, unless one
  // vitrine did not write stands there (`state`); false when it fails, as told.
  bool WriteTreeOutput(const std::string& name, OutputState state, const std::string& text) const;
  // Ends the tree's lists once every folder is listed; the old ones stay when one failed.
  void EndTreeLists(TreeTotals* totals);
  // The files of the whole tree at its top (the feed, the search index), written only when
  // every folder of it has been listed.
  void WriteTreeOutputs(TreeTotals* totals);

  const VitrineOptions options_;
  const IniFile& configuration_;
  std::string config_path_;
  const platform::Folder& top_;
  std::vector<Planned> folders_;
  // The folders taken in so far, by device and inode: a folder reached a second time (a bind
  // mount) is found at once, whatever the size of the tree.
  struct IdentityHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
      return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
    }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, IdentityHash> entered_;
  std::unique_ptr<TreeScanAhead> scan_ahead_;  // during the walk
  // Subfolders opened and searched ahead of the walk, across all its levels: each holds a
  // descriptor, so a tree deep or wide holds no more of them than this.
  DescriptorBudget folders_ahead_{64};
  std::size_t looks_held_ = 0;     // entries of the walk kept for the folders' listings
  std::uint64_t bytes_total_ = 0;  // of the files the walk saw, for the progress line
  std::atomic<std::uint64_t> bytes_listed_{0};
  const std::atomic<bool>* stop_ = nullptr;
  // With TreeList=Yes, during Run: the top folder's lists, which every folder's lines join.
  std::unique_ptr<ChecksumLists> tree_lists_;
};

#endif  // VITRINE_TREE_RUN_H_
