#include "vitrine/run/tree_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "lib/concurrency/ordered_window.h"
#include "lib/digests/pool.h"
#include "lib/platform/console.h"
#include "lib/platform/ownership.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"
#include "lib/platform/thread.h"
#include "lib/text/text.h"
#include "vitrine/listing/listing_work.h"
#include "vitrine/outputs/entry_index.h"
#include "vitrine/run/ignore_file.h"
#include "vitrine/page/link_text.h"
#include "vitrine/listing/folder_listing.h"
#include "vitrine/run/run_report.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/readme_block.h"

namespace {

constexpr std::string_view kConfigName = "vitrine.ini";
constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// A page of a tree run stands in its folder: a name with a folder part would put it elsewhere,
// and its links would lead nowhere.
std::string PlainNameProblem(std::string_view key, const std::string& name, const std::string& folder) {
  if (name.empty()) return "with -Tree the key " + std::string(key) + " must name a file (in " + folder + ")";
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    return "with -Tree the key " + std::string(key) + " must be a plain name, not " + name + " (in " + folder + ")";
  }
  return std::string();
}

std::string Shown(const std::string& path) { return path.empty() ? "./" : path; }

// Why a subfolder's own configuration is not to be trusted with the run: one that another user
// may have written could publish any file the runner can read, or take files off the page. Only
// the runner's own files and root's count, and only when no one else may write them. Empty when
// it may be read.
std::string DistrustOf(const platform::Folder& folder, std::string_view name) {
  platform::Ownership ownership;
  if (int error = platform::OwnershipOf(folder, name, &ownership); error != 0) {
    return "cannot be checked (" + platform::ErrorText(error) + ")";
  }
  if (ownership.link) return "is a symbolic link";
  if (!ownership.owned_by_user && !ownership.owned_by_root) return "belongs to another user";
  if ((ownership.permissions & 022) != 0) return "may be written by other users";
  return std::string();
}

}  // namespace

// What the walk takes from the search of one folder: its own time and every entry but "." and
// "..", before the folder's exclusions, which its configuration may add to, are applied.
struct TreeFolderScan {
  PackedDateTime own_time = 0;
  std::int64_t own_time_s = 0;
  std::vector<platform::FolderEntry> entries;
  // The same with their identities, for the folder's listing, which then looks at none of them.
  std::unique_ptr<LookedEntries> looked = std::make_unique<LookedEntries>();
};

static TreeFolderScan ScanFolder(const platform::Folder& folder) {
  TreeFolderScan scan;
  // As a listing of folders searches, so that the folder's listing can take what it found.
  platform::FolderSearch search(folder, {}, ListedFolder::SearchAttributes(true));
  platform::FolderEntry found;
  platform::FileIdentity identity;
  while (search.Next(found, &identity)) {
    if (found.name == ".") {
      scan.own_time = found.time;
      scan.own_time_s = found.modified_s;
    }
    if (found.name == "." || found.name == "..") continue;
    scan.looked->Add(found, identity);
    scan.entries.push_back(std::move(found));
  }
  return scan;
}

namespace {

// The entries whose looks the walk keeps for the listings of their folders, some 60 bytes each:
// a tree of two million files spares that many looks for 120 MB at most; the folders of a bigger
// one beyond them are looked at again.
constexpr std::size_t kMostLooksHeld = 2000000;

}  // namespace

// A look at each entry of a tree of a million files is most of a walk: the folders the walk will
// enter next are searched on workers while it settles the ones before them. The walk itself stays
// in its order, so what it makes of the tree does not depend on the number of workers.
class TreeScanAhead {
 public:
  // Workers are started as the folders come, up to `threads` and never more than the folders
  // held open ahead: a tree of four folders has no work for more. Where the system gives no
  // thread at all, each folder is searched when it is asked for.
  TreeScanAhead(unsigned threads, std::size_t folders_ahead) : most_(std::min<std::size_t>(threads, folders_ahead)) {}
  ~TreeScanAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (platform::Thread& worker : workers_) worker.Join();
  }
  TreeScanAhead(const TreeScanAhead&) = delete;
  TreeScanAhead& operator=(const TreeScanAhead&) = delete;

  // The search of `folder`, which stays open until the result is there.
  std::future<TreeFolderScan> Start(const platform::Folder& folder) {
    Job job{&folder, {}};
    std::future<TreeFolderScan> result = job.promise.get_future();
    bool another = false;
    {
      // A worker counts as idle from its start, so that a burst of folders starts one each.
      std::lock_guard<std::mutex> lock(mutex_);
      another = idle_ <= jobs_.size() && workers_.size() < most_ && !refused_;
      if (another) ++idle_;
    }
    if (another) {
      platform::Thread worker;
      if (worker.Start([this] { Work(); })) {
        workers_.push_back(std::move(worker));
      } else {
        refused_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        --idle_;
      }
    }
    if (workers_.empty()) {
      job.promise.set_value(ScanFolder(folder));
      return result;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return result;
  }

 private:
  struct Job {
    const platform::Folder* folder;
    std::promise<TreeFolderScan> promise;
  };
  void Work() {
    for (bool first = true;; first = false) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!first) ++idle_;
        wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job.promise.set_value(ScanFolder(*job.folder));
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool closing_ = false;
  std::size_t idle_ = 0;  // workers waiting for a job
  // Only the walk's thread starts workers and looks at these.
  std::size_t most_;
  bool refused_ = false;
  std::vector<platform::Thread> workers_;
};

// A subfolder opened ahead of the walk's visit, its search under way.
struct TreeRun::Ahead {
  platform::Folder handle;
  int error = 0;
  std::future<TreeFolderScan> scan;
  ~Ahead() {
    if (scan.valid()) scan.wait();  // the worker still reads through the handle
  }
};

struct TreeRun::Planned {
  std::string path;  // from the top, each name followed by "/"; empty for the top
  std::string name;  // the folder's own name
  std::size_t parent = kNoParent;
  std::size_t depth = 0;
  platform::FileIdentity identity;
  PackedDateTime time = 0;  // the newest file below it; the folder's own when it has none
  std::int64_t time_s = 0;  // the same in seconds since 1970 (UTC), for the index
  // The files and folders below it that the pages list, the run's own outputs aside: a page
  // that moves nothing else moves no parent's row.
  FolderContent content;
  std::shared_ptr<const VitrineSettings> settings;
  std::map<std::string, SubfolderPage, std::less<>> subfolders;
  std::string problem;            // why the walk could not take it in; its run then only tells so
  std::string note;               // a line its run tells first
  std::vector<std::string> told;  // lines on its configuration and ignore file, for standard error
  bool own_config = false;        // it has a vitrine.ini of its own that the run reads
  // What its listing gave the tree's feed (links from the folder) and search index; `listed`
  // once its run has been, in this run or, carried over, in an earlier one (a run that failed
  // gives nothing).
  bool listed = false;
  std::vector<FeedItem> newest;
  std::vector<SearchEntry> search;
  std::unique_ptr<LookedEntries> looked;  // its entries as the walk found them, until it is listed
};

TreeRun::TreeRun(const VitrineOptions& options, const IniFile& configuration, std::string config_path,
                 const platform::Folder& top)
    : options_(options), configuration_(configuration), config_path_(std::move(config_path)), top_(top) {}

TreeRun::~TreeRun() = default;

std::string TreeRun::Walk() {
  folders_.clear();
  entered_.clear();
  looks_held_ = 0;
  Planned top;
  top.name = top_.Name();
  if (top.name.empty()) top.name = ".";
  folders_.push_back(std::move(top));
  ConfigLayers layers{&configuration_};
  std::string problem;
  Enter(top_, 0, layers, &problem, nullptr);
  scan_ahead_.reset();
  return problem;
}

// A folder's own configuration counts for it and the folders below it; the one found for the
// run is not read twice.
IniFilePtr TreeRun::OwnConfiguration(const platform::Folder& folder, std::size_t index) {
  IniFilePtr own;
  platform::FileIdentity own_identity;
  platform::FileIdentity run_identity;
  // By its exact name, as every file of vitrine's own: a folder without one is not read again to
  // look for other spellings.
  if (folder.ExistsExactly(kConfigName) && folder.IsRegularFile(kConfigName) &&
      folder.Identify(kConfigName, &own_identity) == 0 &&
      !(configuration_.Identify(&run_identity) == 0 && run_identity.device == own_identity.device &&
        run_identity.inode == own_identity.inode)) {
    const std::string distrust = DistrustOf(folder, kConfigName);
    if (!distrust.empty()) {
      folders_[index].note =
          "Note: " + folders_[index].path + std::string(kConfigName) + " " + distrust + ", it is not read";
    } else {
      int read_error = 0;
      own = IniFile::Init(folder, std::string(kConfigName), "vitrine", "vitrine", &read_error);
      if (read_error != 0) {
        folders_[index].problem = std::string(kConfigName) + " cannot be read (" + LoadErrorText(read_error) + ")";
        return nullptr;
      }
      folders_[index].told = ConfigurationProblems(*own, folders_[index].path + std::string(kConfigName), true);
      folders_[index].own_config = true;
    }
  }
  return own;
}

// The settings of the folder `index` by `layers` and its own configuration `own`, its ignore file
// read; none when the walk cannot take it in (its problem, or the run's, told in *problem).
std::shared_ptr<const VitrineSettings> TreeRun::SettleSettings(const platform::Folder& folder, std::size_t index,
                                                               const IniFile* own, ConfigLayers& layers,
                                                               std::string* problem) {
  // Settings are large (every text block's values): a folder without a configuration of its own
  // shares its parent's.
  const std::size_t parent = folders_[index].parent;
  // Which text blocks come from a configuration above the folder's own is settled here too: a
  // folder without one takes every block from above, and shares one marked copy with the chain of
  // such folders below it.
  std::shared_ptr<const VitrineSettings> settings;
  if (!own && parent != kNoParent) {
    settings = folders_[parent].settings;
    if (parent == 0 || folders_[parent].own_config) {
      auto marked = std::make_shared<VitrineSettings>(*settings);
      MarkAllInherited(marked.get());
      settings = std::move(marked);
    }
  } else {
    VitrineOptions options = options_;
    options.list_folders = true;
    if (own) layers.push_back(own);
    auto read = std::make_shared<VitrineSettings>(ReadSettings(options, layers, config_path_));
    if (own) layers.pop_back();
    // The top's blocks are its own, whichever configuration of the run set them.
    if (index == 0) {
      read->header_inherited.reset();
      read->text_before_inherited.reset();
      read->text_at_end_inherited.reset();
    }
    settings = std::move(read);
  }
  const std::string path = folders_[index].path;
  // The ignore files of the folders above count here too, all but their rules for their own folder.
  std::vector<ExclusionRule> rules = parent != kNoParent ? InheritedRules(folders_[parent].settings->exclusions.ignored)
                                                         : std::vector<ExclusionRule>();
  if (folder.ExistsExactly(kIgnoreFileName) && folder.IsRegularFile(kIgnoreFileName)) {
    const std::string shown = path + std::string(kIgnoreFileName);
    if (const std::string distrust = DistrustOf(folder, kIgnoreFileName); !distrust.empty()) {
      folders_[index].told.push_back("Note: " + shown + " " + distrust + ", it is not read");
    } else {
      ReadIgnoreFile(folder, shown, &rules, &folders_[index].told);
    }
  }
  if (rules != settings->exclusions.ignored) {
    auto own_rules = std::make_shared<VitrineSettings>(*settings);
    own_rules->exclusions.ignored = std::move(rules);
    settings = std::move(own_rules);
  }
  *problem = PlainNameProblem("output", settings->page_name, Shown(path));
  if (problem->empty() && !settings->json_name.empty()) {
    *problem = PlainNameProblem("Json", settings->json_name, Shown(path));
  }
  if (problem->empty() && !settings->feed_name.empty()) {
    *problem = PlainNameProblem("Feed", settings->feed_name, Shown(path));
  }
  if (problem->empty() && index == 0 && settings->style == PageStyle::kModern && !settings->search_name.empty()) {
    *problem = PlainNameProblem("Search", settings->search_name, Shown(path));
    // The index is written after the top's other files, and would take the place of one.
    const std::string search = UpperName(settings->search_name);
    for (const auto& [key, name] : {std::pair<std::string_view, std::string>{"output", settings->page_name},
                                    {"Json", settings->json_name},
                                    {"Feed", settings->feed_name},
                                    {"the descriptions", "descript.ion"},
                                    {"the configuration", "vitrine.ini"}}) {
      if (problem->empty() && UpperName(name) == search) {
        *problem = "the key Search and " + std::string(key.starts_with("the ") ? "" : "the key ") + std::string(key) +
                   " both name " + settings->search_name;
      }
    }
  }
  if (!problem->empty()) return nullptr;
  // Outputs under one name would destroy each other: the whole run is refused for the top's
  // settings; a folder whose own configuration makes them is refused with its subtree, its
  // neighbours go on.
  if (const std::string clash = OutputClash(*settings); !clash.empty()) {
    if (index == 0) {
      *problem = clash;
    } else {
      folders_[index].problem = clash + " (in " + std::string(kConfigName) + ")";
    }
    return nullptr;
  }
  return settings;
}

void TreeRun::Enter(const platform::Folder& folder, std::size_t index, ConfigLayers& layers, std::string* problem,
                    std::future<TreeFolderScan>* scanned) {
  platform::FileIdentity identity;
  if (int error = folder.Identify(&identity); error != 0) {
    folders_[index].problem = "cannot be read (" + platform::ErrorText(error) + ")";
    return;
  }
  folders_[index].identity = identity;
  const IniFilePtr own = OwnConfiguration(folder, index);
  if (!folders_[index].problem.empty()) return;
  const std::shared_ptr<const VitrineSettings> settings = SettleSettings(folder, index, own.get(), layers, problem);
  if (!settings) return;
  folders_[index].settings = settings;
  entered_.emplace(std::make_pair(identity.device, identity.inode), index);

  if (!scan_ahead_) scan_ahead_ = std::make_unique<TreeScanAhead>(settings->threads, folders_ahead_.Most());
  std::vector<std::string> subfolders;
  PackedDateTime newest = 0;
  std::int64_t newest_s = 0;
  TreeFolderScan scan = scanned != nullptr ? scanned->get() : ScanFolder(folder);
  // What the runs write themselves moves no folder's time: else a run would find its own lists
  // and pages newer than the last run's rows, and every rerun would rewrite the parents' pages.
  const auto own_output = [&](const std::string& name) {
    if (name == settings->page_name || name == settings->json_name || name == settings->feed_name) return true;
    if (index == 0 && name == settings->search_name) return true;
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      if (options_.checksum_lists.Has(algorithm) && name == ChecksumListOf(algorithm).name) return true;
    }
    if (!options_.checksum_lists.Empty() && IsListSignature(settings->signing, name)) return true;
    const std::string upper = UpperName(name);
    return upper == "VITRINE.INI" || upper == "DESCRIPT.ION";
  };
  for (platform::FolderEntry& found : scan.entries) {
    if (IsExcluded(settings->exclusions, found.name, (found.attributes & kAttrFolder) != 0)) continue;
    if ((found.attributes & kAttrFolder) != 0) {
      subfolders.push_back(std::move(found.name));
    } else {
      bytes_total_ += found.size;
      if (!own_output(found.name)) {
        newest = std::max(newest, found.time);
        newest_s = std::max(newest_s, found.modified_s);
        folders_[index].content.bytes += found.size;
        ++folders_[index].content.files;
      }
    }
  }
  const PackedDateTime own_time = scan.own_time;
  const std::int64_t own_time_s = scan.own_time_s;
  // Held until the folder is listed, within a bound: beyond it a folder's listing looks again.
  if (looks_held_ + scan.looked->size() <= kMostLooksHeld) {
    looks_held_ += scan.looked->size();
    scan.looked->Trim();
    folders_[index].looked = std::move(scan.looked);
  }
  scan = TreeFolderScan();
  std::sort(subfolders.begin(), subfolders.end());

  if (own) layers.push_back(own.get());
  // The subfolders are opened and searched ahead, within the walk's share of descriptors; the
  // next one is always opened, so a walk deeper than that share still goes on.
  std::deque<std::unique_ptr<Ahead>> ahead;
  std::size_t opened = 0;
  const auto open_ahead = [&] {
    while (opened < subfolders.size() && folders_ahead_.Take(ahead.empty())) {
      auto next = std::make_unique<Ahead>();
      next->handle = folder.OpenSubfolder(subfolders[opened], &next->error);
      if (next->error == 0) next->scan = scan_ahead_->Start(next->handle);
      ahead.push_back(std::move(next));
      ++opened;
    }
  };
  for (const std::string& name : subfolders) {
    open_ahead();
    const std::unique_ptr<Ahead> opened_sub = std::move(ahead.front());
    ahead.pop_front();
    folders_ahead_.Give();
    const int error = opened_sub->error;
    const platform::Folder& sub = opened_sub->handle;
    if (error == ELOOP) continue;  // a link: listed, never entered
    std::size_t target = kNoParent;
    platform::FileIdentity sub_identity;
    if (error == 0 && sub.Identify(&sub_identity) == 0) {
      const auto seen = entered_.find({sub_identity.device, sub_identity.inode});
      if (seen != entered_.end()) target = seen->second;
    }
    if (target == kNoParent) {
      Planned planned;
      planned.path = folders_[index].path + name + "/";
      planned.name = name;
      planned.parent = index;
      planned.depth = folders_[index].depth + 1;
      const std::size_t child = folders_.size();
      folders_.push_back(std::move(planned));
      if (error != 0) {
        folders_[child].problem = "cannot be opened (" + platform::ErrorText(error) + ")";
        continue;
      }
      Enter(sub, child, layers, problem, &opened_sub->scan);
      if (!problem->empty()) break;
      if (!folders_[child].settings) continue;
      target = child;
    }
    // A folder reached a second time (a bind mount) links to the page written where it was entered.
    const FolderContent& below = folders_[target].content;
    SubfolderPage page{
        LinkTarget(name) + "/" +
            (settings->folder_links_slash ? std::string() : LinkTarget(folders_[target].settings->page_name)),
        folders_[target].time, folders_[target].time_s, below};
    FolderContent& content = folders_[index].content;
    content.bytes += below.bytes;
    content.files += below.files;
    content.folders += below.folders + 1;
    newest = std::max(newest, page.time);
    newest_s = std::max(newest_s, page.time_s);
    folders_[index].subfolders[name] = std::move(page);
  }
  folders_ahead_.Give(ahead.size());
  ahead.clear();
  if (own) layers.pop_back();
  folders_[index].time = newest != 0 ? newest : own_time;
  folders_[index].time_s = newest != 0 ? newest_s : own_time_s;
}

PageLinks TreeRun::LinksOf(std::size_t index) const {
  PageLinks place;
  const Planned& folder = folders_[index];
  std::vector<std::size_t> way;
  for (std::size_t at = index; at != kNoParent; at = folders_[at].parent) way.push_back(at);
  std::reverse(way.begin(), way.end());
  // Links to the folders' pages by their names, or to the folders themselves ("../") for a
  // server that answers a folder with its page.
  const bool slash = folder.settings && folder.settings->folder_links_slash;
  const auto page_of = [&](std::size_t at) {
    return slash ? std::string() : LinkTarget(folders_[at].settings->page_name);
  };
  for (std::size_t at : way) {
    PathStep step;
    step.name = folders_[at].name;
    if (at != index) {
      for (std::size_t up = folders_[at].depth; up < folder.depth; ++up) step.link += "../";
      step.link += page_of(at);
    }
    place.trail.push_back(std::move(step));
  }
  if (folder.parent != kNoParent) {
    place.parent = folders_[folder.parent].time;
    place.parent_link = "../" + page_of(folder.parent);
  }
  place.subfolders = folder.subfolders;
  const VitrineSettings& top = *folders_[0].settings;
  if (top.style == PageStyle::kModern && !top.search_name.empty()) {
    for (std::size_t up = 0; up < folder.depth; ++up) place.search_index += "../";
    place.search_index += LinkTarget(top.search_name);
  }
  return place;
}

namespace {

// A folder's path from the top in link form, each name followed by "/".
std::string LinkPath(std::string_view path) {
  std::string link;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = path.find('/', start);
    link += LinkTarget(path.substr(start, end - start)) + "/";
    start = end + 1;
  }
  return link;
}

}  // namespace

TreeFolderOutcome TreeRun::ListPlanned(std::size_t index, unsigned digest_threads, TreeTotals* counts) {
  TreeFolderOutcome outcome;
  const Planned& planned = folders_[index];
  TreeFolderReport report(planned.path, &bytes_listed_);
  const auto fail = [&](const std::string& reason) {
    report.Failed(reason);
    outcome.failed = true;
    outcome.lines = report.TakeLines();
    return outcome;
  };
  report.Told(planned.note, planned.told);
  if (!planned.problem.empty()) return fail(planned.problem);

  int error = 0;
  platform::Folder handle = top_.OpenFolder(planned.path.empty() ? "." : planned.path, &error);
  if (!handle.IsOpen()) return fail("cannot be opened (" + platform::ErrorText(error) + ")");
  platform::FileIdentity identity;
  if (handle.Identify(&identity) != 0 || identity.device != planned.identity.device ||
      identity.inode != planned.identity.inode) {
    return fail("was moved or replaced during the run");
  }
  const VitrineSettings& settings = *planned.settings;
  // The files the folder shows as its README and header are its own, as is the search index,
  // which stands at the top and is no entry of it.
  ShownFiles shown = ChooseShownFiles(handle, settings);
  PageLinks links = LinksOf(index);
  if (index == 0 && !links.search_index.empty()) shown.left_out.push_back(settings.search_name);
  // The folder's checksum lists, made here alone for every list the folder gets. With a tree
  // list the top's lists are the tree's, which the run ends once every folder has added its
  // lines; the other folders give theirs with their outcome.
  const bool tree_top = tree_lists_ != nullptr && index == 0;
  ChecksumLists own_lists;
  ChecksumLists& checksum_lists = tree_top ? *tree_lists_ : own_lists;
  FolderPlan plan{settings, digest_threads, planned.path, &top_, std::move(links)};
  plan.looked = planned.looked.get();
  plan.shown = std::move(shown);
  if (tree_top) {
    plan.lists = FolderPlan::Lists::kTreeTop;
  } else if (tree_lists_ != nullptr) {
    checksum_lists.Gather(options_.checksum_lists, planned.path);
    if (!settings.folder_lists) plan.lists = FolderPlan::Lists::kInTreeList;
  }
  FolderListing listing = ListFolder(plan, std::move(handle), checksum_lists, report);
  // Only the walk's thread and this folder's run reach its looks.
  folders_[index].looked.reset();
  outcome.failed = report.HasFailed();
  if (listing.outcome == FolderListing::Outcome::kListed) {
    // ChecksumList::End tells its own failure on the console.
    if (!tree_top && checksum_lists.End() != 0) outcome.failed = true;
    outcome.tree_lines = checksum_lists.TakeGathered();
    outcome.newest = std::move(listing.newest);
    outcome.search = std::move(listing.search);
    report.Listed(settings.page_name, listing.counts);
    counts->folders = 1;
    counts->files = listing.counts.entries_added;
    counts->bytes = listing.counts.total_bytes;
  }
  outcome.lines = report.TakeLines();
  return outcome;
}

std::size_t TreeRun::FolderCount() const { return folders_.size(); }

const std::string& TreeRun::PathOf(std::size_t index) const { return folders_[index].path; }

const platform::FileIdentity& TreeRun::IdentityOf(std::size_t index) const { return folders_[index].identity; }

const VitrineSettings* TreeRun::SettingsOf(std::size_t index) const { return folders_[index].settings.get(); }

bool TreeRun::SamePlace(std::size_t index, const TreeRun& other, std::size_t other_index) const {
  const PageLinks mine = LinksOf(index);
  const PageLinks theirs = other.LinksOf(other_index);
  const auto same_step = [](const PathStep& a, const PathStep& b) { return a.name == b.name && a.link == b.link; };
  const auto same_subfolder = [](const auto& a, const auto& b) {
    return a.first == b.first && a.second.link == b.second.link && a.second.time == b.second.time &&
           a.second.time_s == b.second.time_s && a.second.below.bytes == b.second.below.bytes &&
           a.second.below.files == b.second.below.files && a.second.below.folders == b.second.below.folders;
  };
  return mine.parent == theirs.parent && mine.parent_link == theirs.parent_link &&
         std::equal(mine.trail.begin(), mine.trail.end(), theirs.trail.begin(), theirs.trail.end(), same_step) &&
         std::equal(mine.subfolders.begin(), mine.subfolders.end(), theirs.subfolders.begin(), theirs.subfolders.end(),
                    same_subfolder);
}

TreeTotals TreeRun::Run() { return Run(std::vector<bool>(folders_.size(), true)); }

TreeTotals TreeRun::Run(const std::vector<bool>& selected) {
  TreeTotals totals;
  std::vector<std::size_t> chosen;
  // A tree list names the files of every folder: it is made by a run of them all.
  const bool tree_list =
      !folders_.empty() && folders_[0].settings && folders_[0].settings->tree_list && !options_.checksum_lists.Empty();
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (tree_list || (i < selected.size() && selected[i])) chosen.push_back(i);
  }
  if (tree_list) tree_lists_ = std::make_unique<ChecksumLists>();
  const std::size_t count = chosen.size();
  if (count == 0) return totals;
  const unsigned threads = folders_[0].settings->threads;
  // Threads is the whole run's: each worker reads its folder's files with its share of them.
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  const unsigned digest_threads = std::max(1u, threads / workers);

  // The folders are listed on the workers of an ordered window, their lines shown here in the
  // walk's order, with the progress line moving while the next folder is still under way. A
  // worker the system refuses is one fewer; with none the folders are listed here, each shown as
  // soon as it is done.
  struct Listed {
    TreeFolderOutcome outcome;
    TreeTotals counts;
  };
  // What a worker holds while it lists folders.
  struct Worker {
    explicit Worker(bool on_worker) {
      // Each folder opens and closes a few hundred files at most: in a table of open files of its
      // own, a worker does not wait on the others' opens and closes, which took a sixth of a run.
      if (on_worker) platform::UnshareDescriptorTable();
    }
    // A page, an index and lists in each folder: their renames reach the disk together at the end.
    platform::DurableTogether durable;
  };
  // The tree's lists, begun by the top's listing on a worker, are ended on this thread: their
  // files must then stay in the one table of open files.
  const bool own_tables = !tree_lists_;
  OrderedWindow<Listed, Worker> window(
      count, [own_tables](bool on_worker) { return std::make_unique<Worker>(on_worker && own_tables); },
      [&](std::size_t i, Worker&, Listed* listed) {
        if (stop_ == nullptr || !stop_->load())
          listed->outcome = ListPlanned(chosen[i], digest_threads, &listed->counts);
      });
  // A folder's result is a few lines: the window holds as many as there are folders, up to a
  // bound that keeps a run of a thousand threads within some megabytes.
  constexpr std::size_t kMostAheadPerWorker = 256;
  window.Start(workers, 0, std::min(kMostAheadPerWorker, (count + workers - 1) / workers), 1);
  TreeReport report(count, bytes_total_, bytes_listed_);
  const std::function<void()> progress = [&] { report.Progress(report.Shown()); };
  for (std::size_t i = 0; i < count; ++i) {
    Listed listed = report.ShowsProgress() ? window.Take(i, std::chrono::milliseconds(250), progress) : window.Take(i);
    totals.folders += listed.counts.folders;
    totals.files += listed.counts.files;
    totals.bytes += listed.counts.bytes;
    if (listed.outcome.failed) ++totals.failed;
    // In the walk's order, whatever the number of threads.
    if (tree_lists_) {
      for (const GatheredLine& line : listed.outcome.tree_lines) tree_lists_->Add(line.digests, line.path);
    }
    Planned& planned = folders_[chosen[i]];
    planned.listed = true;
    planned.newest = std::move(listed.outcome.newest);
    planned.search = std::move(listed.outcome.search);
    report.Show(listed.outcome.lines);
  }
  EndTreeLists(&totals);
  WriteTreeOutputs(&totals);
  // The looks of the folders not chosen are of no use to a later run: they are old by then.
  for (Planned& folder : folders_) folder.looked.reset();
  return totals;
}

void TreeRun::EndTreeLists(TreeTotals* totals) {
  if (!tree_lists_) return;
  // A list that lacks a folder's files would no longer say what the tree holds: the old one stays.
  const bool stopped = stop_ != nullptr && stop_->load();
  if (totals->failed != 0 || stopped) {
    if (!tree_lists_->Open().Empty()) {
      TellLine("The tree's checksum lists were not replaced: not every folder was listed");
    }
    tree_lists_->Abandon();
  } else if (tree_lists_->End() != 0) {
    ++totals->failed;
  }
  tree_lists_.reset();
}

void TreeRun::WriteTreeOutputs(TreeTotals* totals) {
  // What covers the whole tree is written only when every folder of it has been listed, by this
  // run or by the one it carried from; a folder that failed adds nothing, as it lists nothing.
  const bool whole = std::all_of(folders_.begin(), folders_.end(), [](const Planned& folder) {
    return folder.listed || !folder.settings || !folder.problem.empty();
  });
  const VitrineSettings& top = *folders_[0].settings;
  NewestFiles newest(static_cast<std::size_t>(top.feed_entries));
  std::vector<SearchFolder> search;
  const bool searched = !LinksOf(0).search_index.empty();
  for (const Planned& planned : folders_) {
    if (!planned.listed) continue;
    const std::string link = LinkPath(planned.path);
    for (FeedItem item : planned.newest) {
      item.link = link + item.link;
      newest.Add(std::move(item));
    }
    if (searched) {
      search.push_back(SearchFolder{AsUtf8(planned.path, *top.code_page),
                                    PlainUrl(link + LinkTarget(planned.settings->page_name)), planned.search});
    }
  }
  if (whole && (stop_ == nullptr || !stop_->load())) {
    if (!top.feed_name.empty()) {
      FeedHead feed;
      feed.title = AsUtf8(top.title.empty() ? folders_[0].name : top.title, *top.code_page);
      feed.place = top.feed_name;
      feed.page_link = LinkTarget(top.page_name);
      feed.self_link = LinkTarget(top.feed_name);
      if (!WriteTreeOutput(top.feed_name, FeedState(top_, top.feed_name), AtomFeed(feed, newest.Take()))) {
        ++totals->failed;
      }
    }
    if (searched &&
        !WriteTreeOutput(top.search_name, SearchIndexState(top_, top.search_name), SearchIndexScript(search))) {
      ++totals->failed;
    }
  }
}

void TreeRun::CarryListedFrom(const TreeRun& before) {
  std::map<std::string_view, const Planned*> earlier;
  for (const Planned& folder : before.folders_) {
    if (folder.listed) earlier.emplace(folder.path, &folder);
  }
  for (Planned& folder : folders_) {
    const auto was = earlier.find(folder.path);
    if (folder.listed || !folder.settings || was == earlier.end()) continue;
    folder.listed = true;
    folder.newest = was->second->newest;
    folder.search = was->second->search;
  }
}

bool TreeRun::WriteTreeOutput(const std::string& name, OutputState state, const std::string& text) const {
  if (state == OutputState::kLink || (state == OutputState::kForeign && !options_.force)) {
    platform::ConsoleWriteLine(LeftAsItIs(name, state));
    return true;
  }
  if (const int error = WriteLikePage(top_, name, text); error != 0) {
    platform::ConsoleClearToEndOfLine();
    platform::ConsoleWriteLine(ConsoleName("ERROR: Can not put " + name + " in place (" + platform::ErrorText(error) +
                                           "), the old one stays"));
    return false;
  }
  return true;
}
