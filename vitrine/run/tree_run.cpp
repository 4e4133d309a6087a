#include "vitrine/run/tree_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "lib/digests/pool.h"
#include "lib/platform/console.h"
#include "lib/platform/ownership.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"
#include "lib/platform/thread.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "vitrine/page/classic_page.h"
#include "vitrine/listing/listing_work.h"
#include "vitrine/outputs/entry_index.h"
#include "vitrine/run/ignore_file.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/modern_page.h"
#include "vitrine/outputs/own_files.h"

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

std::string Grouped(std::uint64_t number) {
  const std::string text = ThousandsText(static_cast<std::int64_t>(number)).str();
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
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

// Subfolders opened and searched ahead of the walk, across all its levels: each holds a
// descriptor, so a tree deep or wide holds no more of them than this.
constexpr std::size_t kFoldersAhead = 64;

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
  explicit TreeScanAhead(unsigned threads) : most_(std::min<std::size_t>(threads, kFoldersAhead)) {}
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

std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const ListedFolder& folder,
                                           const ChecksumLists& checksum_lists) {
  if (settings.style == PageStyle::kClassic) {
    return std::make_unique<ClassicPage>(settings.checksum, *settings.code_page);
  }
  ModernPageSetup setup;
  setup.code_page = settings.code_page;
  setup.language = settings.language;
  setup.checksums = !settings.options.no_md5;
  setup.checksum = settings.checksum;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const ChecksumListKind& list = ChecksumListOf(algorithm);
    if (checksum_lists.Open().Has(algorithm) ||
        folder.Handle().KindOfExactly(list.name) == platform::Folder::ExactKind::kFile) {
      setup.checksum_lists.push_back({std::string(list.name), list.tool});
    }
  }
  setup.order = settings.order;
  setup.folders = settings.options.list_folders;
  return std::make_unique<ModernPage>(std::move(setup));
}

struct TreeRun::Planned {
  std::string path;  // from the top, each name followed by "/"; empty for the top
  std::string name;  // the folder's own name
  std::size_t parent = kNoParent;
  std::size_t depth = 0;
  platform::FileIdentity identity;
  PackedDateTime time = 0;  // the newest file below it; the folder's own when it has none
  std::int64_t time_s = 0;  // the same in seconds since 1970 (UTC), for the index
  std::shared_ptr<const VitrineSettings> settings;
  std::map<std::string, SubfolderPage, std::less<>> subfolders;
  std::string problem;  // why the walk could not take it in; its run then only tells so
  std::string note;     // a line its run tells first
  std::vector<std::string> told;  // lines on its configuration and ignore file, for standard error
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

void TreeRun::Enter(const platform::Folder& folder, std::size_t index, ConfigLayers& layers, std::string* problem,
                    std::future<TreeFolderScan>* scanned) {
  platform::FileIdentity identity;
  if (int error = folder.Identify(&identity); error != 0) {
    folders_[index].problem = "cannot be read (" + platform::ErrorText(error) + ")";
    return;
  }
  folders_[index].identity = identity;

  // A folder's own configuration counts for it and the folders below it; the one found for the
  // run is not read twice.
  IniFilePtr own;
  platform::FileIdentity own_identity;
  platform::FileIdentity run_identity;
  if (folder.IsRegularFile(kConfigName) && folder.Identify(kConfigName, &own_identity) == 0 &&
      !(configuration_.Identify(&run_identity) == 0 && run_identity.device == own_identity.device &&
        run_identity.inode == own_identity.inode)) {
    const std::string distrust = DistrustOf(folder, kConfigName);
    if (!distrust.empty()) {
      folders_[index].note =
          "Note: " + ConsoleName(folders_[index].path + std::string(kConfigName)) + " " + distrust + ", it is not read";
    } else {
      int read_error = 0;
      own = IniFile::Init(folder, std::string(kConfigName), "vitrine", "vitrine", &read_error);
      if (read_error != 0) {
        folders_[index].problem = std::string(kConfigName) + " cannot be read (" + LoadErrorText(read_error) + ")";
        return;
      }
      folders_[index].told = ConfigurationProblems(*own, folders_[index].path + std::string(kConfigName), true);
      layers.push_back(own.get());
    }
  }
  // Settings are large (every text block's values): a folder without a configuration of its own
  // shares its parent's.
  const std::size_t parent = folders_[index].parent;
  std::shared_ptr<const VitrineSettings> settings;
  if (!own && parent != kNoParent) {
    settings = folders_[parent].settings;
  } else {
    VitrineOptions options = options_;
    options.list_folders = true;
    settings = std::make_shared<const VitrineSettings>(ReadSettings(options, layers, config_path_));
  }
  if (own) layers.pop_back();
  const std::string path = folders_[index].path;
  // The ignore files of the folders above count here too, all but their rules for their own folder.
  std::vector<ExclusionRule> rules =
      parent != kNoParent ? InheritedRules(folders_[parent].settings->exclusions.ignored) : std::vector<ExclusionRule>();
  if (folder.IsRegularFile(kIgnoreFileName)) {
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
  if (!problem->empty()) return;
  // Outputs under one name would destroy each other: the whole run is refused for the top's
  // settings; a folder whose own configuration makes them is refused with its subtree, its
  // neighbours go on.
  if (const std::string clash = OutputClash(*settings); !clash.empty()) {
    if (index == 0) {
      *problem = clash;
    } else {
      folders_[index].problem = clash + " (in " + std::string(kConfigName) + ")";
    }
    return;
  }
  folders_[index].settings = settings;
  entered_.emplace(std::make_pair(identity.device, identity.inode), index);

  if (!scan_ahead_) scan_ahead_ = std::make_unique<TreeScanAhead>(DigestThreadsFor(settings->threads));
  std::vector<std::string> subfolders;
  PackedDateTime newest = 0;
  std::int64_t newest_s = 0;
  TreeFolderScan scan = scanned != nullptr ? scanned->get() : ScanFolder(folder);
  // What the runs write themselves moves no folder's time: else a run would find its own lists
  // and pages newer than the last run's rows, and every rerun would rewrite the parents' pages.
  const auto own_output = [&](const std::string& name) {
    if (name == settings->page_name || name == settings->json_name) return true;
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      if (options_.checksum_lists.Has(algorithm) && name == ChecksumListOf(algorithm).name) return true;
    }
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
    while (opened < subfolders.size() && (ahead.empty() || folders_ahead_ < kFoldersAhead)) {
      auto next = std::make_unique<Ahead>();
      next->handle = folder.OpenSubfolder(subfolders[opened], &next->error);
      if (next->error == 0) next->scan = scan_ahead_->Start(next->handle);
      ahead.push_back(std::move(next));
      ++folders_ahead_;
      ++opened;
    }
  };
  for (const std::string& name : subfolders) {
    open_ahead();
    const std::unique_ptr<Ahead> opened_sub = std::move(ahead.front());
    ahead.pop_front();
    --folders_ahead_;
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
      planned.path = path + name + "/";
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
    SubfolderPage page{LinkTarget(name) + "/" + LinkTarget(folders_[target].settings->page_name),
                       folders_[target].time, folders_[target].time_s};
    newest = std::max(newest, page.time);
    newest_s = std::max(newest_s, page.time_s);
    folders_[index].subfolders[name] = std::move(page);
  }
  folders_ahead_ -= ahead.size();
  ahead.clear();
  if (own) layers.pop_back();
  folders_[index].time = newest != 0 ? newest : own_time;
  folders_[index].time_s = newest != 0 ? newest_s : own_time_s;
}

TreePlace TreeRun::PlaceOf(std::size_t index) const {
  TreePlace place;
  const Planned& folder = folders_[index];
  std::vector<std::size_t> way;
  for (std::size_t at = index; at != kNoParent; at = folders_[at].parent) way.push_back(at);
  std::reverse(way.begin(), way.end());
  for (std::size_t at : way) {
    PathStep step;
    step.name = folders_[at].name;
    if (at != index) {
      for (std::size_t up = folders_[at].depth; up < folder.depth; ++up) step.link += "../";
      step.link += LinkTarget(folders_[at].settings->page_name);
    }
    place.trail.push_back(std::move(step));
  }
  place.path = folder.path;
  if (folder.parent != kNoParent) {
    place.parent = folders_[folder.parent].time;
    place.parent_link = "../" + LinkTarget(folders_[folder.parent].settings->page_name);
  }
  place.subfolders = folder.subfolders;
  return place;
}

namespace {

// Why a folder's run failed, for its line.
std::string FailureText(const FolderRunResult& result) {
  switch (result.failure) {
    case RunFailure::kIncludeNotFound:
      return "Include file " + result.file + " not found!";
    case RunFailure::kIncludeOutsideTree:
      return "Include file " + result.file + " is not inside the tree";
    case RunFailure::kIncludeNotOpened:
      return "Can not open include file " + result.file;
    case RunFailure::kPageNotMade:
      return "Can not create " + result.file + " (" + platform::ErrorText(result.error) + ")";
    case RunFailure::kPageNotPlaced:
      return "Can not put " + result.file + " in place (" + platform::ErrorText(result.error) + "), the old page stays";
    case RunFailure::kDescriptionsBroken:
      return result.descriptions.Text();
    case RunFailure::kNone:
      break;
  }
  return std::string();
}

}  // namespace

TreeFolderOutcome TreeRun::ListFolder(std::size_t index, unsigned digest_threads, TreeTotals* counts) {
  TreeFolderOutcome outcome;
  const Planned& planned = folders_[index];
  platform::ConsoleCapture capture(&outcome.console, &outcome.errors);
  const auto fail = [&](const std::string& reason) {
    // The reason may name files of the folder too.
    platform::ConsoleWriteLine(ConsoleName("ERROR: " + Shown(planned.path) + ": " + reason));
    outcome.failed = true;
    return outcome;
  };
  if (!planned.note.empty()) platform::ConsoleWriteLine(planned.note);
  for (const std::string& line : planned.told) platform::ErrorWriteLine(line);
  if (!planned.problem.empty()) return fail(planned.problem);

  int error = 0;
  platform::Folder handle = top_.OpenFolder(planned.path.empty() ? "." : planned.path, &error);
  if (!handle.IsOpen()) return fail("cannot be opened (" + platform::ErrorText(error) + ")");
  platform::FileIdentity identity;
  if (handle.Identify(&identity) != 0 || identity.device != planned.identity.device ||
      identity.inode != planned.identity.inode) {
    return fail("was moved or replaced during the run");
  }
  VitrineSettings settings = *planned.settings;
  settings.threads = static_cast<std::int32_t>(digest_threads);

  // A hand-written page stays, and with it the whole folder; its parent links it all the same.
  const OutputState page_state = PageState(handle, settings.page_name);
  if (page_state == OutputState::kLink || (page_state == OutputState::kForeign && !options_.force)) {
    platform::ConsoleWriteLine(LeftAsItIs(planned.path + settings.page_name, page_state));
    return outcome;
  }
  // The folder's checksum lists, made here alone for every list the folder gets.
  ChecksumLists checksum_lists;
  if (!options_.checksum_lists.Empty()) {
    const ListStart how{options_.force, AnythingToList(handle, settings)};
    const StoreFailure failure = checksum_lists.Start(handle, options_.checksum_lists, planned.path, how);
    if (failure.Failed()) return fail(failure.Text());
  }
  const ListedFolder folder(std::move(handle));
  const std::unique_ptr<PageWriter> style = MakePageWriter(settings, folder, checksum_lists);
  EntryIndex index_file;
  IndexedPage indexed(*style, index_file);
  bool indexing = !settings.json_name.empty();
  if (indexing) {
    const OutputState state = IndexState(folder.Handle(), settings.json_name);
    if (state == OutputState::kLink || (state == OutputState::kForeign && !options_.force)) {
      platform::ConsoleWriteLine(LeftAsItIs(planned.path + settings.json_name, state));
      indexing = false;
    }
  }
  if (indexing) {
    if (int index_error = index_file.Create(folder.Handle(), settings.json_name, *settings.code_page);
        index_error != 0) {
      checksum_lists.Abandon();
      return fail("Can not create " + settings.json_name + " (" + platform::ErrorText(index_error) + ")");
    }
  }
  TreePlace place = PlaceOf(index);
  place.bytes_listed = &bytes_listed_;
  place.top = &top_;
  place.looked = planned.looked.get();
  const FolderRunResult result = FolderRun(settings, folder, checksum_lists, &place)
                                     .Run(indexing ? static_cast<PageWriter&>(indexed) : *style);
  // Only the walk's thread and this folder's run reach its looks.
  folders_[index].looked.reset();
  if (!result.Done()) {
    index_file.Abandon();
    checksum_lists.Abandon();
    return fail(FailureText(result));
  }
  if (indexing) {
    if (int index_error = index_file.Close(); index_error != 0) {
      checksum_lists.Abandon();
      return fail("Can not put " + settings.json_name + " in place (" + platform::ErrorText(index_error) +
                  "), the old index stays");
    }
  }
  // ChecksumList::End tells its own failure on the console.
  if (checksum_lists.End() != 0) outcome.failed = true;
  platform::ConsoleNoteLine(ConsoleName(planned.path + settings.page_name) + ": " +
                            DecimalText(result.counts.entries_added).str() +
                             " from " + DecimalText(result.counts.entries_seen).str() + " files processed! " +
                             ThousandsText(result.counts.total_bytes).str() + " bytes.");
  counts->folders = 1;
  counts->files = result.counts.entries_added;
  counts->bytes = result.counts.total_bytes;
  return outcome;
}

namespace {

// The progress line: folders done of all, bytes of the listed files, rate and time left.
void ShowTreeProgress(std::size_t done, std::size_t total, std::uint64_t bytes, std::uint64_t bytes_total,
                      double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  std::string line = "Folders " + DecimalText(static_cast<std::int64_t>(done)).str() + " of " +
                     DecimalText(static_cast<std::int64_t>(total)).str() + ", " +
                     Grouped(bytes) + " of " +
                     Grouped(bytes_total) + " bytes, " +
                     DecimalText(static_cast<std::int64_t>(rate / 1e6)).str() + " MB/s";
  if (rate > 0 && bytes_total > bytes) {
    const auto left = static_cast<std::int64_t>(static_cast<double>(bytes_total - bytes) / rate);
    line += ", " + DecimalText(left / 60).str() + ":" + (left % 60 < 10 ? "0" : "") + DecimalText(left % 60).str() +
            " left";
  }
  platform::ConsoleWrite(line);
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWrite("\r");
  platform::ConsoleFlush();
}

}  // namespace

std::size_t TreeRun::FolderCount() const { return folders_.size(); }

const std::string& TreeRun::PathOf(std::size_t index) const { return folders_[index].path; }

const platform::FileIdentity& TreeRun::IdentityOf(std::size_t index) const { return folders_[index].identity; }

const VitrineSettings* TreeRun::SettingsOf(std::size_t index) const { return folders_[index].settings.get(); }

bool TreeRun::SamePlace(std::size_t index, const TreeRun& other, std::size_t other_index) const {
  const TreePlace mine = PlaceOf(index);
  const TreePlace theirs = other.PlaceOf(other_index);
  const auto same_step = [](const PathStep& a, const PathStep& b) { return a.name == b.name && a.link == b.link; };
  const auto same_subfolder = [](const auto& a, const auto& b) {
    return a.first == b.first && a.second.link == b.second.link && a.second.time == b.second.time &&
           a.second.time_s == b.second.time_s;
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
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (i < selected.size() && selected[i]) chosen.push_back(i);
  }
  const std::size_t count = chosen.size();
  if (count == 0) return totals;
  const unsigned threads = DigestThreadsFor(folders_[0].settings->threads);
  // Threads is the whole run's: each worker reads its folder's files with its share of them.
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  const unsigned digest_threads = std::max(1u, threads / workers);

  struct Slot {
    std::optional<TreeFolderOutcome> outcome;
    TreeTotals counts;
  };
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  const auto work = [&](bool on_worker) {
    // Each folder opens and closes a few hundred files at most: in a table of open files of its
    // own, a worker does not wait on the others' opens and closes, which took a sixth of a run.
    if (on_worker) platform::UnshareDescriptorTable();
    // A page, an index and lists in each folder: their renames reach the disk together at the end.
    const platform::DurableTogether durable;
    for (std::size_t i = next++; i < count; i = next++) {
      TreeTotals counts;
      TreeFolderOutcome outcome;
      if (stop_ == nullptr || !stop_->load()) outcome = ListFolder(chosen[i], digest_threads, &counts);
      std::lock_guard<std::mutex> lock(mutex);
      slots[i].outcome = std::move(outcome);
      slots[i].counts = counts;
      ready.notify_all();
    }
  };
  // A worker the system refuses is one fewer; with none at all the folders are listed here, one
  // after the other, before their lines are shown.
  std::vector<platform::Thread> pool;
  for (unsigned i = 0; i < workers; ++i) {
    platform::Thread worker;
    if (!worker.Start([&work] { work(true); })) break;
    pool.push_back(std::move(worker));
  }
  if (pool.empty()) work(false);

  const bool terminal = platform::ConsoleIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    TreeFolderOutcome outcome;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!slots[i].outcome) {
        if (!terminal) {
          ready.wait(lock);
          continue;
        }
        ready.wait_for(lock, std::chrono::milliseconds(250));
        if (slots[i].outcome) break;
        lock.unlock();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        ShowTreeProgress(i, count, bytes_listed_.load(), bytes_total_, seconds.count());
        lock.lock();
      }
      outcome = std::move(*slots[i].outcome);
      slots[i].outcome.reset();
      totals.folders += slots[i].counts.folders;
      totals.files += slots[i].counts.files;
      totals.bytes += slots[i].counts.bytes;
    }
    if (outcome.failed) ++totals.failed;
    platform::ConsoleClearToEndOfLine();
    platform::ConsoleWrite(outcome.console);
    if (!outcome.errors.empty()) {
      std::string_view errors(outcome.errors);
      if (errors.ends_with(platform::kConsoleLineEnd)) errors.remove_suffix(platform::kConsoleLineEnd.size());
      platform::ErrorWriteLine(errors);
    }
    if (terminal) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      ShowTreeProgress(i + 1, count, bytes_listed_.load(), bytes_total_, seconds.count());
    }
  }
  for (platform::Thread& worker : pool) worker.Join();
  // The looks of the folders not chosen are of no use to a later run: they are old by then.
  for (Planned& folder : folders_) folder.looked.reset();
  return totals;
}
