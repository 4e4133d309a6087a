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

#include "lib/ini_file/ini_file.h"
#include "lib/platform/folder.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/listing/folder_run.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/run/settings.h"

// The page style the settings ask for. The modern page links each checksum list that this run
// writes or the folder has.
std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const ListedFolder& folder,
                                           const ChecksumLists& checksum_lists);

// The searches of a tree's walk.
struct TreeFolderScan;
class TreeScanAhead;

// What the run of one folder of the tree came to.
struct TreeFolderOutcome {
  std::string console;  // its console lines, its summary line last
  std::string errors;   // its lines for standard error
  bool failed = false;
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
  TreeFolderOutcome ListFolder(std::size_t index, unsigned digest_threads, TreeTotals* counts);
  TreePlace PlaceOf(std::size_t index) const;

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
  std::size_t folders_ahead_ = 0;          // subfolders opened ahead of the walk
  std::size_t looks_held_ = 0;             // entries of the walk kept for the folders' listings
  std::uint64_t bytes_total_ = 0;  // of the files the walk saw, for the progress line
  std::atomic<std::uint64_t> bytes_listed_{0};
  const std::atomic<bool>* stop_ = nullptr;
};

#endif  // VITRINE_TREE_RUN_H_
