#include "lib/digests/cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "lib/platform/ownership.h"

std::string DigestCache::PathFor(const platform::FileIdentity& folder_identity) {
  std::string home = platform::CacheHome();
  if (home.empty()) return home;
  char name[40];
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(folder_identity.device),
                static_cast<unsigned long long>(folder_identity.inode));
  return home + "/vitrine/" + name;
}

bool ChangeTimeMovesWithEveryWrite(std::uint64_t file_system_type) {
  // The magic numbers of statfs(2).
  constexpr std::uint64_t kTypes[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // Btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // F2FS
      0x2FC12FC1,  // ZFS
      0x6969,      // NFS
  };
  return std::find(std::begin(kTypes), std::end(kTypes), file_system_type) != std::end(kTypes);
}

std::optional<std::int64_t> DigestCache::SettlingNanoseconds() {
  std::optional<std::int64_t> window;
  if (const std::optional<std::string> seconds = platform::GetEnv("VITRINE_WRITEBACK_SECONDS")) {
    if (*seconds == "off") return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(seconds->c_str(), &end, 10);
    if (!seconds->empty() && *end == '\0' && value >= 0 && value < 1'000'000'000) {
      window = static_cast<std::int64_t>(value) * 1'000'000'000;
    }
  }
  if (!window) window = platform::MappedWriteWindowNanoseconds();
  if (!window) return std::nullopt;
  return std::max(*window, kDefaultGranularityNs);
}

std::unique_ptr<DigestCache> DigestCache::Open(const platform::Folder& folder, std::string_view folder_path,
                                               std::optional<std::int64_t> settle_ns,
                                               std::optional<std::uint64_t> file_system_type) {
  std::unique_ptr<DigestCache> cache(new DigestCache());
  cache->folder_path_ = std::string(folder_path);
  if (!settle_ns) settle_ns = SettlingNanoseconds();
  // Without writeback a mapped page may stay writable for ever: no time tells that a file is
  // settled, and every file is read.
  if (!settle_ns) return cache;
  cache->settle_ns_ = *settle_ns;
  // Entries recorded before the settling time was what it is now, or by an older run, must not
  // answer for a file that may still be changing either.
  cache->trusted_before_ns_ = platform::WallClockNanoseconds() - *settle_ns;
  if (folder.Identify(".", &cache->folder_identity_) != 0) return cache;
  if (!file_system_type) {
    std::uint64_t type = 0;
    if (platform::FileSystemType(folder, &type) != 0) return cache;
    file_system_type = type;
  }
  if (!ChangeTimeMovesWithEveryWrite(*file_system_type)) return cache;
  cache->path_ = PathFor(cache->folder_identity_);
  if (cache->path_.empty()) return cache;
  cache->Attach();
  if (!cache->IsAttached()) return cache;
  if (!cache->Load()) {
    // Whatever is there is not ours to trust; it is replaced at the next save.
    cache->loaded_.clear();
    cache->parsed_.offsets.clear();
    cache->changed_ = true;
  }
  cache->IndexLoaded();
  const std::size_t count = cache->parsed_.offsets.size();
  cache->use_ = std::make_unique<std::atomic<Use>[]>(count);
  for (std::size_t i = 0; i < count; ++i) cache->use_[i].store(Use::kUnused, std::memory_order_relaxed);
  return cache;
}

namespace {

// Why the cache `entry` of `folder`, shown as `path`, is not to be trusted: only the user may
// have written what the cache holds, and a folder that others can write lets them put a file of
// their own in it. Empty when it is the user's alone; *foreign tells whether it is not (also when
// it cannot be looked at).
std::string Untrusted(const platform::Folder& folder, std::string_view entry, const std::string& path,
                      bool* foreign) {
  *foreign = true;
  platform::Ownership ownership;
  if (platform::OwnershipOf(folder, entry, &ownership) != 0) return std::string();
  if (!ownership.owned_by_user) return "The digest cache is not used: " + path + " belongs to another user";
  if ((ownership.permissions & 022) != 0) return "The digest cache is not used: others can write " + path;
  *foreign = false;
  return std::string();
}

}  // namespace

std::string DigestCache::FolderNote() {
  const std::string home = platform::CacheHome();
  if (home.empty()) return std::string();
  const std::string path = home + "/vitrine";
  // A folder that is not there yet is made the user's alone.
  if (!platform::EntryExists(path)) return std::string();
  int error = 0;
  const platform::Folder folder = platform::Folder::Open(path, &error);
  if (!folder.IsOpen()) return std::string();
  bool foreign = false;
  return Untrusted(folder, ".", path, &foreign);
}

void DigestCache::Attach() {
  const std::size_t slash = path_.rfind('/');
  const std::string folder_path = path_.substr(0, slash);
  const std::string name = path_.substr(slash + 1);
  const bool made = !platform::EntryExists(folder_path);
  if (platform::MakeFolders(folder_path) != 0) return;
  int error = 0;
  cache_folder_ = platform::Folder::Open(folder_path, &error);
  if (!cache_folder_.IsOpen()) return;
  if (made) platform::SetPermissions(cache_folder_, ".", 0700);
  bool foreign = false;
  note_ = Untrusted(cache_folder_, ".", folder_path, &foreign);
  if (foreign) return;
  if (lock_.TryLock(cache_folder_, name) != 0) return;
  note_ = Untrusted(cache_folder_, name, path_, &foreign);
  if (foreign) {
    note_of_file_ = !note_.empty();
    lock_.Unlock();
    return;
  }
  // A file made under any umask, or kept from an earlier one, is the user's to read alone.
  platform::Ownership ownership;
  if (platform::OwnershipOf(cache_folder_, name, &ownership) == 0 && ownership.permissions != 0600) {
    platform::SetPermissions(cache_folder_, name, 0600);
  }
}

DigestCache::~DigestCache() = default;

bool DigestCache::Load() {
  if (lock_.ReadAll(&loaded_) != 0 || !ParseCache(loaded_, &parsed_)) return false;
  const CacheHeader& header = parsed_.header;
  // A folder that was removed and whose inode came back for another one is told by its path,
  // where both runs had one.
  return header.folder_device == folder_identity_.device && header.folder_inode == folder_identity_.inode &&
         (header.folder_path.empty() || folder_path_.empty() || header.folder_path == folder_path_);
}

namespace {

std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash ^ (hash >> 29);
}

}  // namespace

// Every file of a listing is looked up, in the folder's order: a table by the names' hashes
// finds each with a look at one record or two, where a search of the sorted records would
// touch some twenty spread over the whole file.
void DigestCache::IndexLoaded() {
  const std::vector<std::uint32_t>& offsets = parsed_.offsets;
  std::size_t size = 1;
  while (size < 2 * offsets.size()) size *= 2;
  index_.assign(offsets.empty() ? 0 : size, 0);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::size_t slot = NameHash(CacheRecordName(loaded_, offsets[i])) & (size - 1);
    while (index_[slot] != 0) slot = (slot + 1) & (size - 1);
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

long DigestCache::FindLoaded(std::string_view name) const {
  if (index_.empty()) return -1;
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = NameHash(name) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t i = index_[slot] - 1;
    if (CacheRecordName(loaded_, parsed_.offsets[i]) == name) return static_cast<long>(i);
  }
  return -1;
}

bool DigestCache::Trusted(const CacheRecord& record, const platform::FileIdentity& identity) const {
  // A file on another device than the folder (a file system mounted below it) may lie on one
  // whose times do not tell a change; the record's device is the folder's.
  return record.identity == identity && identity.modified_ns < trusted_before_ns_ &&
         identity.changed_ns < trusted_before_ns_;
}

bool DigestCache::Settled(const platform::FileIdentity& identity, std::int64_t taken_ns) const {
  const std::int64_t settled = taken_ns - settle_ns_;
  return identity.modified_ns < settled && identity.changed_ns < settled;
}

bool DigestCache::Recorded(std::string_view name, CacheRecord* record) const {
  const long index = FindLoaded(name);
  if (index < 0) return false;
  *record = CacheRecordAt(loaded_, parsed_.offsets[static_cast<std::size_t>(index)], folder_identity_.device);
  return true;
}

bool DigestCache::Find(std::string_view name, const platform::FileIdentity& identity, DigestSet wanted,
                       DigestValues* digests) const {
  const long index = FindLoaded(name);
  if (index < 0) return false;
  const CacheRecord record = CacheRecordAt(loaded_, parsed_.offsets[static_cast<std::size_t>(index)], folder_identity_.device);
  if (!Trusted(record, identity) || !record.digests.Algorithms().Covers(wanted)) return false;
  // Only what was asked: the answer must not depend on what earlier runs happened to record.
  if (wanted.Empty()) {
    *digests = record.digests;
  } else {
    *digests = DigestValues();
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      if (wanted.Has(algorithm)) digests->Set(record.digests.Of(algorithm));
    }
  }
  // A digest recorded for the same name in this run stays the one that is saved.
  Use unused = Use::kUnused;
  use_[static_cast<std::size_t>(index)].compare_exchange_strong(unused, Use::kKept, std::memory_order_relaxed);
  return true;
}

void DigestCache::Record(std::string_view name, const platform::FileIdentity& identity, std::int64_t taken_ns,
                         const DigestValues& digests) {
  if (!IsAttached() || name.size() > kMaxCacheName || digests.Algorithms().Empty() ||
      identity.device != folder_identity_.device) {
    return;
  }
  CacheRecord record{name, identity, digests};
  const long index = FindLoaded(name);
  if (index >= 0) {
    const CacheRecord loaded = CacheRecordAt(loaded_, parsed_.offsets[static_cast<std::size_t>(index)], folder_identity_.device);
    if (Trusted(loaded, identity)) {
      for (DigestAlgorithm algorithm : kDigestAlgorithms) {
        if (record.digests.Of(algorithm).size == 0) record.digests.Set(loaded.digests.Of(algorithm));
      }
    }
    use_[static_cast<std::size_t>(index)].store(Use::kReplaced, std::memory_order_relaxed);
    changed_ = true;
  }
  // Digests of a file changed within the settling time of its read are never trusted: there is
  // no use in keeping them.
  if (!Settled(identity, taken_ns)) return;
  // Past offsets of 32 bits the file could not be read back; what does not fit is read again
  // next time.
  if (recorded_.size() > std::numeric_limits<std::uint32_t>::max()) return;
  recorded_offsets_.push_back(static_cast<std::uint32_t>(recorded_.size()));
  AppendCacheRecord(record, &recorded_);
  changed_ = true;
}

void DigestCache::Reserve(std::size_t files, std::size_t name_bytes, DigestSet algorithms) {
  if (!IsAttached()) return;
  recorded_offsets_.reserve(files);
  recorded_.reserve(files * CacheRecordSize(0, algorithms) + name_bytes);
}

int DigestCache::Save(const platform::Folder& folder) {
  if (!IsAttached()) return 0;
  const std::vector<std::uint32_t>& offsets = parsed_.offsets;
  // A loaded entry this run did not ask for stays while its file is there as it was.
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (use_[i].load(std::memory_order_relaxed) != Use::kUnused) continue;
    platform::FileIdentity now;
    const CacheRecord record = CacheRecordAt(loaded_, offsets[i], folder_identity_.device);
    if (folder.Identify(record.name, &now) == 0 && now == record.identity) {
      use_[i].store(Use::kKept, std::memory_order_relaxed);
    } else {
      changed_ = true;
    }
  }
  if (!changed_) return 0;

  // The new entries in name order, the last digests of a name recorded twice winning: sorted in
  // place, with no second list of a million offsets.
  auto name_of = [this](std::uint32_t offset) { return CacheRecordName(recorded_, offset); };
  std::vector<std::uint32_t>& fresh = recorded_offsets_;
  std::sort(fresh.begin(), fresh.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto order = name_of(a) <=> name_of(b);
    return order != 0 ? order < 0 : a < b;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (i + 1 < fresh.size() && name_of(fresh[i]) == name_of(fresh[i + 1])) continue;
    fresh[kept++] = fresh[i];
  }
  fresh.resize(kept);
  std::size_t count = fresh.size();
  for (std::size_t i = 0; i < offsets.size(); ++i) count += use_[i].load(std::memory_order_relaxed) == Use::kKept ? 1 : 0;

  // The cache only saves reading: a cache lost in a crash costs one run's reads, and one left
  // damaged fails its seal and is ignored, so it is not synced. Over a tree of 1,000 folders of
  // empty files a first run took half as long again with a sync of each cache file and of the
  // cache folder.
  platform::ReplacementFile out;
  out.WithoutSync();
  if (int error = out.Open(cache_folder_, path_.substr(path_.rfind('/') + 1)); error != 0) return error;
  const CacheHeader header{folder_identity_.device, folder_identity_.inode, folder_path_};
  CacheWriter writer(header, static_cast<std::uint32_t>(count));
  int error = 0;
  auto flush = [&](std::size_t at_least) {
    if (writer.PendingSize() >= at_least && error == 0) error = out.Write(writer.TakeBytes());
  };
  std::size_t old_index = 0;
  std::size_t new_index = 0;
  for (;;) {
    while (old_index < offsets.size() && use_[old_index].load(std::memory_order_relaxed) != Use::kKept) ++old_index;
    const bool old_left = old_index < offsets.size();
    const bool new_left = new_index < fresh.size();
    if (!old_left && !new_left) break;
    if (new_left && (!old_left || name_of(fresh[new_index]) < CacheRecordName(loaded_, offsets[old_index]))) {
      writer.Add(CacheRecordAt(recorded_, fresh[new_index++], folder_identity_.device));
    } else {
      writer.Add(CacheRecordAt(loaded_, offsets[old_index++], folder_identity_.device));
    }
    flush(64 * 1024);
  }
  writer.Finish();
  flush(0);
  if (error != 0) return error;
  error = out.Commit();
  if (error == 0) changed_ = false;
  return error;
}

FileDigest ReadMissingDigests(const platform::Folder& folder, std::string_view name, DigestSet algorithms,
                              const DigestCache* cache, std::span<std::uint8_t> buffer,
                              platform::FileIdentity* identity, std::int64_t* taken_ns, bool* read) {
  *read = false;
  // The clock first: a write after this moment gives the file a time that the cache distrusts.
  *taken_ns = platform::WallClockNanoseconds();
  int error = 0;
  platform::File file = folder.OpenRead(name, identity, &error);
  if (!file.IsOpen()) return FileDigest{DigestValues(), error};
  *read = true;
  DigestValues known;
  DigestSet to_take = algorithms;
  if (cache != nullptr && cache->Find(name, *identity, DigestSet(), &known)) to_take = to_take.Without(known.Algorithms());
  FileDigest digest = ReadDigests(file, *identity, to_take, buffer);
  if (digest.error != 0) return digest;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm) && !to_take.Has(algorithm)) digest.digests.Set(known.Of(algorithm));
  }
  return digest;
}
