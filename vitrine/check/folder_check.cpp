#include "vitrine/check/folder_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "lib/digests/checked_read.h"
#include "lib/digests/pool.h"
#include "lib/platform/file.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/check/checksum_list_reader.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/check/verified_store.h"

namespace {

constexpr std::array<std::string_view, kCheckOutcomeCount> kWords = {"OK",  "CHANGED",    "CORRUPT",  "MISSING",
                                                                     "NEW", "UNREADABLE", "MALFORMED"};

// A failed read in words; EIO, the disk's own report of damage, is named as such.
std::string ReasonText(int error) {
  std::string text = DigestReasonText(error).str();
  if (error == EIO) text += " (EIO)";
  return text;
}

// Whether a listed name stays inside its folder: a list is anybody's text, and a check reads
// what it names.
bool InsideFolder(std::string_view name) {
  if (name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// The whole of a list, or the errno (or kFileChangedWhileRead) why not: a list replaced while it
// is read is read whole from the file that was opened, and one written in place meanwhile is
// not taken at all.
int ReadList(const platform::Folder& folder, std::string_view name, std::string* text) {
  int error = 0;
  platform::FileIdentity at_open;
  platform::File file = folder.OpenRead(name, &at_open, &error);
  if (!file.IsOpen()) return error;
  char buffer[65536];
  for (;;) {
    const long got = file.Read(buffer, sizeof buffer, &error);
    if (got < 0) return error;
    if (got == 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
  }
  platform::FileIdentity after;
  if (const int identify_error = platform::Identify(file, &after); identify_error != 0) return identify_error;
  if (after.size != text->size() || after.size != at_open.size || after.modified_ns != at_open.modified_ns) {
    return kFileChangedWhileRead;
  }
  return 0;
}

}  // namespace

std::string_view OutcomeWord(CheckOutcome outcome) { return kWords[static_cast<std::size_t>(outcome)]; }

struct PlannedFile {
  std::string name;  // as listed, relative to the folder
  DigestSet algorithms;
  platform::FileIdentity identity;  // when planned
  int error = 0;                    // why it could not be looked at
  std::vector<std::size_t> entries;
  std::string digests;           // the listed digests, as the verified store keeps them
  std::int64_t verified_ns = 0;  // its last verification the store vouches for; 0: none
  bool due = true;               // read by this check
};

struct ListedEntry {
  std::size_t file;
  Digest digest;
};

struct FolderCheck::Planned {
  std::string path;
  std::vector<CheckResult> early;  // malformed lines and lists that could not be read
  std::vector<PlannedFile> files;
  std::vector<ListedEntry> entries;  // in the lists' order
  std::vector<CheckResult> news;
  std::unique_ptr<VerifiedStore> store;  // for a rolling scrub
};

FolderCheck::FolderCheck(unsigned threads, bool cached, std::int32_t check_every_days, std::int64_t now_ns)
    : threads_(threads), cached_(cached), check_every_days_(cached ? check_every_days : 0), now_ns_(now_ns) {}

FolderCheck::~FolderCheck() = default;

void FolderCheck::Plan(const platform::Folder& folder, std::string path, const Exclusions& exclusions) {
  Add(PlanFolder(folder, std::move(path), exclusions));
  Choose();
}

void FolderCheck::Plan(const platform::Folder& top, const std::vector<FolderToPlan>& folders) {
  std::vector<std::unique_ptr<Planned>> planned(folders.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < folders.size(); i = next++) {
      int error = 0;
      const platform::Folder folder = top.OpenFolder(folders[i].path.empty() ? "." : folders[i].path, &error);
      if (folder.IsOpen()) {
        planned[i] = PlanFolder(folder, folders[i].path, *folders[i].exclusions);
        continue;
      }
      planned[i] = std::make_unique<Planned>();
      planned[i]->path = folders[i].path;
      CheckResult unopened;
      unopened.outcome = CheckOutcome::kUnreadable;
      unopened.path = folders[i].path;
      unopened.reason = ReasonText(error);
      planned[i]->early.push_back(std::move(unopened));
    }
  };
  std::vector<std::thread> workers;
  const std::size_t wanted = std::min<std::size_t>(threads_, folders.size()) - (folders.empty() ? 0 : 1);
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // a thread refused is one worker fewer
    }
  }
  work();
  for (std::thread& worker : workers) worker.join();
  for (std::unique_ptr<Planned>& one : planned) Add(std::move(one));
  Choose();
}

void FolderCheck::Add(std::unique_ptr<Planned> planned) { folders_.push_back(std::move(planned)); }

void FolderCheck::Choose() {
  files_to_read_ = bytes_to_read_ = files_not_due_ = 0;
  std::uint64_t all_bytes = 0;
  std::vector<PlannedFile*> candidates;  // the files a trusted store may leave for later
  for (const auto& planned : folders_) {
    for (PlannedFile& file : planned->files) {
      if (file.error != 0) continue;
      all_bytes += file.identity.size;
      file.due = true;
      if (planned->store && planned->store->Trusted()) candidates.push_back(&file);
    }
  }
  if (check_every_days_ > 0) {
    constexpr std::int64_t kDayNs = 86'400'000'000'000;
    // The slice of a night, which the files not vouched for and then the oldest fill.
    const std::uint64_t slice = (all_bytes + check_every_days_ - 1) / static_cast<std::uint64_t>(check_every_days_);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PlannedFile* a, const PlannedFile* b) { return a->verified_ns < b->verified_ns; });
    std::uint64_t taken = 0;
    for (PlannedFile* file : candidates) {
      const bool stale = file->verified_ns == 0 || now_ns_ - file->verified_ns >= check_every_days_ * kDayNs;
      file->due = stale && taken < slice;
      if (file->due) taken += file->identity.size;
    }
  }
  for (const auto& planned : folders_) {
    for (const PlannedFile& file : planned->files) {
      if (file.error != 0) continue;
      if (!file.due) {
        ++files_not_due_;
        continue;
      }
      ++files_to_read_;
      bytes_to_read_ += file.identity.size;
    }
  }
}

std::unique_ptr<FolderCheck::Planned> FolderCheck::PlanFolder(const platform::Folder& folder, std::string path,
                                                              const Exclusions& exclusions) const {
  auto planned = std::make_unique<Planned>();
  planned->path = std::move(path);
  std::unordered_map<std::string, std::size_t> file_of;
  bool has_list = false;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const ChecksumListKind& kind = ChecksumListOf(algorithm);
    // The lists have exact names: a file that matches one only by case is another file.
    if (!folder.Exists(kind.name) || folder.Resolve(kind.name) != kind.name) continue;
    has_list = true;
    std::string text;
    if (const int error = ReadList(folder, kind.name, &text); error != 0) {
      CheckResult unread;
      unread.outcome = CheckOutcome::kUnreadable;
      unread.path = planned->path + std::string(kind.name);
      unread.reason = ReasonText(error);
      planned->early.push_back(std::move(unread));
      continue;
    }
    for (ListLine& line : ReadChecksumList(text, algorithm)) {
      if (line.kind != ListLineKind::kChecksum || !InsideFolder(line.checksum.name)) {
        CheckResult malformed;
        malformed.outcome = CheckOutcome::kMalformed;
        malformed.path = planned->path + std::string(kind.name);
        malformed.line = line.number;
        if (line.kind == ListLineKind::kChecksum) malformed.reason = "names a file outside the folder";
        planned->early.push_back(std::move(malformed));
        continue;
      }
      const auto [found, fresh] = file_of.try_emplace(line.checksum.name, planned->files.size());
      if (fresh) {
        planned->files.emplace_back();
        planned->files.back().name = line.checksum.name;
      }
      PlannedFile& file = planned->files[found->second];
      // The same digest in two lists is one check.
      const bool again = std::any_of(file.entries.begin(), file.entries.end(), [&](std::size_t entry) {
        return planned->entries[entry].digest == line.checksum.digest;
      });
      if (again) continue;
      file.algorithms = file.algorithms.With(line.checksum.digest.algorithm);
      file.entries.push_back(planned->entries.size());
      planned->entries.push_back(ListedEntry{found->second, line.checksum.digest});
    }
  }
  for (PlannedFile& file : planned->files) {
    file.error = folder.Identify(file.name, &file.identity);
    if (file.error == 0 && !file.identity.regular) file.error = EISDIR;
  }
  if (check_every_days_ > 0) {
    planned->store = std::make_unique<VerifiedStore>(VerifiedStore::Load(folder));
    for (PlannedFile& file : planned->files) {
      std::vector<std::string> digests;
      for (std::size_t entry : file.entries) digests.push_back(DigestText(planned->entries[entry].digest).str());
      std::sort(digests.begin(), digests.end());
      for (const std::string& digest : digests) file.digests += (file.digests.empty() ? "" : ",") + digest;
      if (file.error != 0) continue;
      if (const VerifiedRecord* record = planned->store->Find(file.name, file.identity, file.digests)) {
        file.verified_ns = record->verified_ns;
      }
    }
  }
  // A folder without a list was never published with checksums: its files are not news.
  if (has_list) {
    platform::FolderSearch search(
        folder,
        [&](std::string_view name) {
          return !file_of.contains(std::string(name)) && !IsChecksumList(name) && !IsAnyListSignature(name) &&
                 !IsExcluded(exclusions, name);
        },
        ListedFolder::SearchAttributes(false));
    platform::FolderEntry entry;
    while (search.Next(entry)) {
      // The configuration file is listed but has no checksum, since a run rewrites it.
      platform::FileIdentity identity;
      if (exclusions.config_file && folder.Identify(entry.name, &identity) == 0 &&
          identity.device == exclusions.config_file->device && identity.inode == exclusions.config_file->inode) {
        continue;
      }
      CheckResult news;
      news.outcome = CheckOutcome::kNew;
      news.path = planned->path + entry.name;
      news.size = entry.size;
      planned->news.push_back(std::move(news));
    }
  }
  return planned;
}

void FolderCheck::Verify(const platform::Folder& top, const std::function<void(std::uint64_t bytes)>& done,
                         const std::function<void(std::vector<CheckResult> results)>& folder_done) {
  // One pool for the files of each set of algorithms in the whole run, each file read once, for
  // its lists alone: a tree of small folders keeps every worker busy, where a pool per folder
  // would wait for each folder's last file.
  struct Place {
    std::size_t folder;
    std::size_t file;
  };
  std::vector<std::pair<DigestSet, std::vector<Place>>> groups;
  std::vector<std::size_t> left(folders_.size(), 0);  // files still to read, by folder
  std::vector<std::vector<FileDigest>> read(folders_.size());
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    const Planned& planned = *folders_[f];
    read[f].resize(planned.files.size());
    for (std::size_t i = 0; i < planned.files.size(); ++i) {
      if (planned.files[i].error != 0 || !planned.files[i].due) continue;
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.first == planned.files[i].algorithms; });
      if (group == groups.end()) group = groups.insert(groups.end(), {planned.files[i].algorithms, {}});
      group->second.push_back(Place{f, i});
      ++left[f];
    }
  }
  std::size_t next = 0;  // the first folder whose results are not given yet
  const auto give_finished = [&] {
    for (; next < folders_.size() && left[next] == 0; ++next) {
      if (folder_done) folder_done(Results(top, next, read[next]));
      read[next].clear();
    }
  };
  give_finished();
  for (const auto& [algorithms, members] : groups) {
    std::vector<std::string> names;
    names.reserve(members.size());
    for (const Place& place : members)
      names.push_back(folders_[place.folder]->path + folders_[place.folder]->files[place.file].name);
    // No cache answers here: a check reads every byte.
    DigestPool pool(top, std::move(names), algorithms, threads_);
    for (std::size_t k = 0; k < members.size(); ++k) {
      const Place& place = members[k];
      read[place.folder][place.file] = pool.Take(k);
      --left[place.folder];
      if (done) done(folders_[place.folder]->files[place.file].identity.size);
      give_finished();
    }
  }
}

std::vector<CheckResult> FolderCheck::Results(const platform::Folder& top, std::size_t index,
                                              const std::vector<FileDigest>& read) {
  Planned& planned = *folders_[index];
  std::vector<bool> good(planned.files.size(), true);  // every outcome of the file OK
  std::vector<CheckResult> results = planned.early;
  platform::Folder folder;  // opened for the first mismatch, with the cache
  std::unique_ptr<DigestCache> cache;
  bool cache_opened = false;
  for (const ListedEntry& entry : planned.entries) {
    const PlannedFile& file = planned.files[entry.file];
    if (file.error == 0 && !file.due) continue;
    CheckResult result;
    result.path = planned.path + file.name;
    result.algorithm = entry.digest.algorithm;
    result.listed = entry.digest;
    const FileDigest& digest = read[entry.file];
    if (file.error == ENOENT || file.error == ENOTDIR) {
      result.outcome = CheckOutcome::kMissing;
    } else if (file.error != 0) {
      result.outcome = CheckOutcome::kUnreadable;
      result.reason = ReasonText(file.error);
    } else if (digest.error == kFileSizeChanged || digest.error == kFileChangedWhileRead) {
      // Someone wrote it as it was read: a change, never damage.
      result.outcome = CheckOutcome::kChanged;
      result.size = file.identity.size;
      result.reason = ReasonText(digest.error);
    } else if (digest.error != 0) {
      result.outcome = CheckOutcome::kUnreadable;
      result.size = file.identity.size;
      result.reason = ReasonText(digest.error);
    } else {
      // The checked read found the size of the planning at the end of the read.
      result.actual = digest.digests.Of(entry.digest.algorithm);
      result.size = file.identity.size;
      if (result.actual == result.listed) {
        result.outcome = CheckOutcome::kOK;
      } else {
        // Only a mismatch needs the cache and the identity after the read; a check that finds
        // none opens nothing.
        if (!cache_opened) {
          cache_opened = true;
          int error = 0;
          folder = top.OpenFolder(planned.path.empty() ? "." : planned.path, &error);
          if (folder.IsOpen() && cached_) cache = DigestCache::Open(folder, "");
        }
        platform::FileIdentity after;
        CacheRecord record;
        const bool damaged = cache && folder.Identify(file.name, &after) == 0 && cache->Recorded(file.name, &record) &&
                             record.identity == after && record.digests.Of(entry.digest.algorithm).size != 0 &&
                             !(record.digests.Of(entry.digest.algorithm) == result.actual);
        result.outcome = damaged ? CheckOutcome::kCorrupt : CheckOutcome::kChanged;
      }
    }
    if (result.outcome != CheckOutcome::kOK) good[entry.file] = false;
    results.push_back(std::move(result));
  }
  results.insert(results.end(), planned.news.begin(), planned.news.end());
  if (planned.store) {
    for (std::size_t i = 0; i < planned.files.size(); ++i) {
      const PlannedFile& file = planned.files[i];
      if (file.error != 0 || !file.due) continue;
      // A file that is not OK is read first by the next check.
      if (good[i]) {
        planned.store->Set(file.name, VerifiedRecord{file.identity, now_ns_, file.digests});
      } else {
        planned.store->Remove(file.name);
      }
    }
    // Only the time a later check may save; a store that cannot be written costs that.
    planned.store->Save();
    planned.store.reset();
  }
  return results;
}
