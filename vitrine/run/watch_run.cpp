#include "vitrine/run/watch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/process.h"
#include "lib/platform/watch.h"
#include "lib/text/text.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/run/config_location.h"
#include "vitrine/run/pass.h"
#include "vitrine/run/tree_run.h"

namespace {

constexpr std::string_view kConfigName = "VITRINE.INI";
constexpr std::string_view kDescriptions = "DESCRIPT.ION";

// A stream of changes that never pauses still gets a run this many quiet intervals after its first
// change: a log written every half second must not keep the page old for ever.
constexpr int kLongestWaitInIntervals = 10;

using Clock = std::chrono::steady_clock;

// The names of the files the runs write in every folder they list, upper-cased, besides the page
// and the index (which are excluded names).
std::vector<std::string> OwnNames(const VitrineOptions& options) {
  std::vector<std::string> names{std::string(kConfigName)};
  if (options.checksum_lists.Empty()) return names;
  names.emplace_back(kDescriptions);
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (options.checksum_lists.Has(algorithm)) names.push_back(UpperName(ChecksumListOf(algorithm).name));
  }
  return names;
}

// A folder watched: where the last walk found it, the settings it was listed with, and its own
// files as the last run of it left them.
struct Watched {
  std::string path;  // from the top: empty, or each name followed by "/"
  platform::FileIdentity identity;
  const VitrineSettings* settings = nullptr;  // none when the walk could not take it in
  std::map<std::string, std::optional<platform::FileIdentity>, std::less<>> own;
};

class Watcher {
 public:
  Watcher(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config)
      : options_(options), current_(current), config_(config) {}

  int Run();

 private:
  // A pass over what changed (every folder when `complete_`): the exit code of a watch that has to
  // end, else nullopt.
  std::optional<int> Pass();
  std::optional<int> FolderPass();
  std::optional<int> TreePass();
  std::vector<bool> Choose(const TreeRun& walked);
  // Watches exactly the folders of `wanted`, keeping the watches of those already watched.
  std::optional<int> WatchFolders(std::vector<Watched> wanted);
  void Remember(Watched& folder) const;
  // Takes in what came; true when any of it bears on a run.
  bool Absorb(const std::vector<platform::FolderChange>& changes);
  bool Moved(const Watched& folder, std::string_view name) const;
  // True for the name the kernel gives a file made without one ("#" and its inode), which every
  // replacement starts as: such a file is no entry of the folder.
  bool Unnamed(const Watched& folder, std::string_view name) const;
  int DelayMs() const;
  // Where a run started now would not list the folder watched with the configuration the watch
  // began with (the folder deleted, moved or replaced, the configuration gone): the exit code
  // of the watch, which ends as such a run would, with its message; else nullopt.
  std::optional<int> Ended() const;

  const VitrineOptions& options_;
  const platform::Folder& current_;
  const ConfigLocation& config_;
  std::string start_path_;  // where the watch was started, as the folder's path was then
  platform::StopSignals stop_;
  platform::FolderWatch watch_;
  std::optional<platform::FileIdentity> cache_folder_;
  std::map<int, Watched> watched_;   // by watch
  VitrineSettings folder_settings_;  // without -Tree: the settings of the last run
  ::TreePass tree_;                  // with -Tree: the last walk, which the settings belong to
  bool complete_ = true;
  bool gone_ = false;              // the top folder went
  std::set<std::string> changed_;  // the paths of the folders to list again
  std::set<std::string> listed_;   // the paths of the folders the pass under way lists
  // The paths of the folders that a pass after the first found new: what changed in one between
  // its listing and its watch told nothing, so the next pass lists it once more.
  std::set<std::string> taken_in_;
};

int Watcher::DelayMs() const {
  if (!options_.tree) return folder_settings_.watch_delay_ms;
  const VitrineSettings* top = tree_.tree && tree_.tree->FolderCount() > 0 ? tree_.tree->SettingsOf(0) : nullptr;
  return top != nullptr ? top->watch_delay_ms : VitrineSettings().watch_delay_ms;
}

std::optional<int> Watcher::Ended() const {
  if (current_.Deleted()) {
    ReportFatalError("The current folder has been deleted, aborting!");
    return kExitFailed;
  }
  const auto same = [](const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  };
  platform::FileIdentity held;
  platform::FileIdentity there;
  int error = 0;
  const platform::Folder at_path = platform::Folder::Open(start_path_, &error);
  if (start_path_.empty() || current_.Identify(&held) != 0 || !at_path.IsOpen() || at_path.Identify(&there) != 0 ||
      !same(held, there)) {
    ReportFatalError("The folder watched was moved or replaced, aborting!");
    return kExitFailed;
  }
  // A configuration rewritten (an editor's save replaces the file) is the same one; one that
  // went would leave the next run with an empty configuration, or another file's.
  const ConfigLocation now = FindConfigFile(current_, "vitrine.ini");
  if (!now.found) {
    ReportFatalError("vitrine.ini: INI file not found, aborting!");
    return kExitFailed;
  }
  if (now.in_folder != config_.in_folder || now.name != config_.name) {
    ReportFatalError("vitrine.ini was moved, " + ConsoleName(now.shown) + " is another, aborting!");
    return kExitFailed;
  }
  return std::nullopt;
}

int Watcher::Run() {
  start_path_ = current_.DisplayPath();
  if (const int error = watch_.Open(); error != 0) {
    TellLine("ERROR: Can not watch for changes (" + platform::ErrorText(error) + ")" +
             (error == EMFILE
                  ? ", the kernel's limit " + std::string(platform::FolderWatch::kInstanceLimit) + " is reached"
                  : std::string()) +
             ", aborting!");
    return error == EMFILE ? kExitWatchLimitReached : kExitFailed;
  }
  // The digest cache is written by every run; should it lie inside the tree, its folder is not
  // watched.
  if (const std::string cache = platform::CacheHome(); !cache.empty()) {
    int error = 0;
    const platform::Folder folder = platform::Folder::Open(cache + "/vitrine", &error);
    platform::FileIdentity identity;
    if (folder.IsOpen() && folder.Identify(&identity) == 0) cache_folder_ = identity;
  }
  if (const std::optional<int> end = Pass()) return *end;
  TellNote("Watching " + DecimalText(static_cast<std::int64_t>(watched_.size())).str() +
           (watched_.size() == 1 ? " folder" : " folders") +
           " for changes; SIGTERM, SIGINT (Ctrl+C) or SIGHUP ends the watch.");
  platform::ConsoleFlush();
  std::vector<platform::FolderChange> changes;
  for (;;) {
    // Folders a pass took in are due again without a change, after the same quiet interval.
    if (changed_.empty()) {
      changes.clear();
      if (watch_.Wait(-1, stop_, &changes) == platform::FolderWatch::Woken::kStopped) break;
      if (!Absorb(changes)) continue;
    }
    const auto first = Clock::now();
    const auto latest =
        first + std::chrono::milliseconds(static_cast<std::int64_t>(DelayMs()) * kLongestWaitInIntervals);
    auto quiet_until = first + std::chrono::milliseconds(DelayMs());
    bool stopped = false;
    for (;;) {
      const auto until = std::min(quiet_until, latest);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      changes.clear();
      const platform::FolderWatch::Woken woken = watch_.Wait(static_cast<int>(left), stop_, &changes);
      if (woken == platform::FolderWatch::Woken::kStopped) {
        stopped = true;
        break;
      }
      if (woken == platform::FolderWatch::Woken::kChanges && Absorb(changes)) {
        quiet_until = Clock::now() + std::chrono::milliseconds(DelayMs());
      }
    }
    if (stopped) break;
    if (const std::optional<int> end = Ended()) return *end;
    if (gone_) {
      TellLine("ERROR: The folder watched has gone, aborting!");
      return kExitFailed;
    }
    if (const std::optional<int> end = Pass()) return *end;
    if (stop_.Requested()) break;
  }
  TellNote("Watch ended.");
  platform::ConsoleFlush();
  return kExitDone;
}

std::optional<int> Watcher::Pass() {
  listed_.clear();
  // The top's configuration is written back by every run.
  listed_.insert(std::string());
  const std::optional<int> end = options_.tree ? TreePass() : FolderPass();
  complete_ = false;
  changed_.clear();
  changed_.swap(taken_in_);
  platform::ConsoleFlush();
  return end;
}

std::optional<int> Watcher::FolderPass() {
  int error = 0;
  platform::Folder folder = current_.OpenFolder(".", &error);
  if (!folder.IsOpen()) {
    TellLine("ERROR: The folder watched cannot be opened (" + platform::ErrorText(error) + "), aborting!");
    return kExitFailed;
  }
  ChecksumLists checksum_lists;
  ListFolderPass(options_, std::move(folder), config_, checksum_lists, &folder_settings_);
  Watched top;
  top.settings = &folder_settings_;
  if (current_.Identify(&top.identity) != 0) return std::nullopt;
  std::vector<Watched> wanted;
  wanted.push_back(std::move(top));
  return WatchFolders(std::move(wanted));
}

std::vector<bool> Watcher::Choose(const TreeRun& walked) {
  std::vector<bool> chosen(walked.FolderCount(), true);
  const TreeRun* before = tree_.tree.get();
  if (complete_ || before == nullptr) {
    for (std::size_t i = 0; i < walked.FolderCount(); ++i) listed_.insert(walked.PathOf(i));
    return chosen;
  }
  std::map<std::string_view, std::size_t> earlier;
  for (std::size_t i = 0; i < before->FolderCount(); ++i) earlier.emplace(before->PathOf(i), i);
  for (std::size_t i = 0; i < walked.FolderCount(); ++i) {
    const auto was = earlier.find(walked.PathOf(i));
    // A folder's page shows its parent's and subfolders' rows too: when those moved, it is
    // written again, even where nothing in the folder itself changed.
    chosen[i] = was == earlier.end() || changed_.contains(walked.PathOf(i)) ||
                before->SettingsOf(was->second) == nullptr || !walked.SamePlace(i, *before, was->second);
    if (chosen[i]) listed_.insert(walked.PathOf(i));
  }
  return chosen;
}

std::optional<int> Watcher::TreePass() {
  ::TreePass pass = ListTreePass(
      options_, current_, config_, [this](const TreeRun& walked) { return Choose(walked); }, &stop_.Flag(),
      tree_.tree.get());
  if (!pass.tree) return std::nullopt;
  std::vector<Watched> wanted;
  for (std::size_t i = 0; i < pass.tree->FolderCount(); ++i) {
    if (pass.tree->IdentityOf(i).inode == 0) continue;  // never opened
    Watched folder;
    folder.path = pass.tree->PathOf(i);
    folder.identity = pass.tree->IdentityOf(i);
    folder.settings = pass.tree->SettingsOf(i);
    wanted.push_back(std::move(folder));
  }
  // The walk that refused the run (a page name with a folder part) still tells where to look.
  const std::optional<int> end = WatchFolders(std::move(wanted));
  tree_ = std::move(pass);
  return end;
}

void Watcher::Remember(Watched& folder) const {
  int error = 0;
  const platform::Folder handle = current_.OpenFolder(folder.path.empty() ? "." : folder.path, &error);
  // The names the last run gave the lists.
  for (const std::string& name : OwnNames(options_)) {
    platform::FileIdentity identity;
    if (handle.IsOpen() && handle.Identify(name, &identity) == 0) {
      folder.own[name] = identity;
    } else {
      folder.own[name] = std::nullopt;
    }
  }
}

std::optional<int> Watcher::WatchFolders(std::vector<Watched> wanted) {
  const auto same = [](const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::map<int, Watched>::iterator> by_identity;
  for (auto entry = watched_.begin(); entry != watched_.end(); ++entry) {
    by_identity.emplace(std::make_pair(entry->second.identity.device, entry->second.identity.inode), entry);
  }
  std::map<int, Watched> kept;
  for (Watched& folder : wanted) {
    if (cache_folder_ && same(folder.identity, *cache_folder_)) continue;
    const auto found = by_identity.find({folder.identity.device, folder.identity.inode});
    const auto known = found != by_identity.end() ? found->second : watched_.end();
    // The run just made left the own files of the folders it listed as they are now; the others
    // are as an earlier run left them.
    if (listed_.contains(folder.path) || known == watched_.end()) {
      Remember(folder);
    } else {
      folder.own = std::move(known->second.own);
    }
    if (known != watched_.end()) {
      const int id = known->first;
      by_identity.erase(found);
      watched_.erase(known);
      kept.emplace(id, std::move(folder));
      continue;
    }
    int error = 0;
    const platform::Folder handle = current_.OpenFolder(folder.path.empty() ? "." : folder.path, &error);
    if (!handle.IsOpen()) continue;  // gone since the walk: its parent's change tells
    platform::FileIdentity identity;
    if (handle.Identify(&identity) != 0 || !same(identity, folder.identity)) continue;
    const int id = watch_.Add(handle, &error);
    if (id < 0) {
      for (const auto& [old_id, old] : watched_) watch_.Remove(old_id);
      const std::string shown = ConsoleName(folder.path.empty() ? "./" : folder.path);
      if (error == ENOSPC) {
        TellLine("ERROR: Can not watch " + shown + ": the kernel's limit " +
                 std::string(platform::FolderWatch::kWatchLimit) + " of inotify watches is reached, aborting!");
        platform::ConsoleFlush();
        return kExitWatchLimitReached;
      }
      TellLine("ERROR: Can not watch " + shown + " (" + platform::ErrorText(error) + ")");
      continue;
    }
    if (!complete_) taken_in_.insert(folder.path);
    kept.emplace(id, std::move(folder));
  }
  for (const auto& [id, old] : watched_) watch_.Remove(id);
  watched_ = std::move(kept);
  return std::nullopt;
}

bool Watcher::Unnamed(const Watched& folder, std::string_view name) const {
  if (name.size() < 2 || name.front() != '#' || name.find_first_not_of("0123456789", 1) != std::string_view::npos) {
    return false;
  }
  int error = 0;
  const platform::Folder handle = current_.OpenFolder(folder.path.empty() ? "." : folder.path, &error);
  return handle.IsOpen() && !handle.Exists(name);
}

bool Watcher::Moved(const Watched& folder, std::string_view name) const {
  const auto left = folder.own.find(UpperName(name));
  if (left == folder.own.end()) return true;
  int error = 0;
  const platform::Folder handle = current_.OpenFolder(folder.path.empty() ? "." : folder.path, &error);
  platform::FileIdentity identity;
  const bool there = handle.IsOpen() && handle.Identify(name, &identity) == 0;
  return there != left->second.has_value() || (there && !(identity == *left->second));
}

bool Watcher::Absorb(const std::vector<platform::FolderChange>& changes) {
  bool bears = false;
  for (const platform::FolderChange& change : changes) {
    if (change.overflow) {
      complete_ = true;
      bears = true;
      continue;
    }
    const auto found = watched_.find(change.watch);
    if (found == watched_.end()) continue;
    const Watched& folder = found->second;
    if (change.moved) {
      // Only the top's move ends the watch; a subfolder moved is a change of its parents.
      if (folder.path.empty()) bears = true;
      continue;
    }
    if (change.gone) {
      // Its parent's change of the entry tells the tree; the top has nothing above it.
      if (folder.path.empty()) {
        gone_ = true;
        bears = true;
      }
      watched_.erase(found);
      continue;
    }
    if (change.name.empty() || Unnamed(folder, change.name)) continue;
    ChangeBearing bearing = ChangeBearing::kListing;
    if (folder.settings != nullptr) {
      bearing = BearingOf(change.name, change.folder, *folder.settings);
      // The tree's search index at the top is written by the run, after every page.
      if (options_.tree && folder.path.empty() && folder.settings->style == PageStyle::kModern &&
          change.name == folder.settings->search_name) {
        bearing = ChangeBearing::kNone;
      }
    } else if (change.name.front() == '.') {
      bearing = ChangeBearing::kNone;
    }
    switch (bearing) {
      case ChangeBearing::kNone:
        continue;
      case ChangeBearing::kOwnFile:
        if (!Moved(folder, change.name)) continue;
        break;
      case ChangeBearing::kConfiguration:
        if (!Moved(folder, change.name)) continue;
        complete_ = true;
        break;
      case ChangeBearing::kListing:
        break;
    }
    changed_.insert(folder.path);
    bears = true;
  }
  return bears;
}

}  // namespace

ChangeBearing BearingOf(std::string_view name, bool folder, const VitrineSettings& settings) {
  // Hidden names are never listed, and a replacement is made under one.
  if (name.empty() || name.front() == '.') return ChangeBearing::kNone;
  if (IsExcluded(settings.exclusions, name, folder)) return ChangeBearing::kNone;
  if (folder) return settings.options.list_folders ? ChangeBearing::kListing : ChangeBearing::kNone;
  const std::string upper = UpperName(name);
  if (upper == kConfigName) return ChangeBearing::kConfiguration;
  for (const std::string& own : OwnNames(settings.options)) {
    if (upper == own) return ChangeBearing::kOwnFile;
  }
  return ChangeBearing::kListing;
}

int Watch(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config) {
  Watcher watcher(options, current, config);
  return watcher.Run();
}
