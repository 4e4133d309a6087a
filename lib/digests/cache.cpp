#include "lib/digests/cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "lib/platform/ownership.h"

namespace {

// What Record gathers before it goes to the new file: the writes are few, and a run over a
// million files holds no more of its records than this.
constexpr std::size_t kStreamBytes = 256 * 1024;
// The longest record: fixed fields, the longest name, a digest of every algorithm.
constexpr std::size_t kMaxRecordBytes = kMaxCacheName + 64 + kDigestAlgorithms.size() * (1 + 64);

// The name of a folder's cache file, and of the subfolder it is in: one of 256, chosen by a hash
// of the identity, so that the folders of a tree, whose inodes often follow each other, spread
// evenly over them.
std::string CacheName(const platform::FileIdentity& folder_identity) {
  char name[40];
  std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(folder_identity.device),
                static_cast<unsigned long long>(folder_identity.inode));
  return name;
}

std::string SubfolderName(const platform::FileIdentity& folder_identity) {
  const std::uint64_t mixed = (folder_identity.inode ^ (folder_identity.device << 32)) * 0x9E3779B97F4A7C15ull;
  char name[4];
  std::snprintf(name, sizeof name, "%02x", static_cast<unsigned>(mixed >> 56));
  return name;
}

}  // namespace

std::string DigestCache::PathFor(const platform::FileIdentity& folder_identity) {
  std::string home = platform::CacheHome();
  if (home.empty()) return home;
  return home + "/vitrine/" + SubfolderName(folder_identity) + "/" + CacheName(folder_identity);
}

std::string DigestCache::OldPathFor(const platform::FileIdentity& folder_identity) {
  std::string home = platform::CacheHome();
  if (home.empty()) return home;
  return home + "/vitrine/" + CacheName(folder_identity);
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
    cache->parsed_.end = 0;
    cache->changed_ = true;
  }
  const std::size_t count = cache->parsed_.offsets.size();
  cache->use_ = std::make_unique<std::atomic<Use>[]>(count);
  for (std::size_t i = 0; i < count; ++i) cache->use_[i].store(Use::kUnused, std::memory_order_relaxed);
  cache->IndexLoaded();
  return cache;
}

namespace {

// Why the cache `entry` of `folder`, shown as `path`, is not to be trusted: only the user may
// have written what the cache holds, and a folder that others can write lets them put a file of
// their own in it. Empty when it is the user's alone; *foreign tells whether it is not (also when
// it cannot be looked at).
std::string Untrusted(const platform::Folder& folder, std::string_view entry, const std::string& path, bool* foreign) {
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
  const std::size_t sub_slash = path_.rfind('/', slash - 1);
  const std::string top_path = path_.substr(0, sub_slash);
  const std::string sub_path = path_.substr(0, slash);
  const std::string sub_name = path_.substr(sub_slash + 1, slash - sub_slash - 1);
  const std::string name = path_.substr(slash + 1);
  int error = 0;
  platform::Folder top = platform::Folder::Open(top_path, &error);
  if (!top.IsOpen()) {
    if (platform::MakeFolders(top_path) != 0) return;
    top = platform::Folder::Open(top_path, &error);
    if (!top.IsOpen()) return;
    platform::SetPermissions(top, ".", 0700);
  }
  bool foreign = false;
  note_ = Untrusted(top, ".", top_path, &foreign);
  if (foreign) return;
  // The subfolder is taken only as a folder of its own, never through a link: one that leads
  // elsewhere is not the user's cache.
  cache_folder_ = top.OpenSubfolder(sub_name, &error);
  if (!cache_folder_.IsOpen() && error == ENOENT) {
    const bool made = top.MakeSubfolder(sub_name) == 0;
    cache_folder_ = top.OpenSubfolder(sub_name, &error);
    // Whatever the umask took from its mode.
    if (made && cache_folder_.IsOpen()) platform::SetPermissions(cache_folder_, ".", 0700);
  }
  if (!cache_folder_.IsOpen()) return;
  note_ = Untrusted(cache_folder_, ".", sub_path, &foreign);
  if (foreign) {
    note_of_file_ = !note_.empty();
    return;
  }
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
  TakeOverOldFiles(top);
}

void DigestCache::TakeOverOldFiles(const platform::Folder& top) {
  const std::string old_name = CacheName(folder_identity_);
  // The look is a cheap one that finds nothing, once every folder has been run once. It is made
  // by the exact name: a search for other spellings would read the whole old folder, which holds
  // a file for every folder ever listed, once for each folder of a tree.
  if (top.ExistsExactly(old_name)) {
    bool foreign = false;
    // Its digests are of another version, never read again; only a file of the user's own is
    // the user's to remove.
    if (Untrusted(top, old_name, std::string(), &foreign).empty() && !foreign) top.Remove(old_name);
  }
  // The record of each file's last verification lives beside the cache and moves with it; its
  // reader decides whether to trust it.
  const std::string verified = old_name + ".verified";
  if (top.ExistsExactly(verified) && !cache_folder_.ExistsExactly(verified)) {
    top.Rename(verified, cache_folder_, verified);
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
    const std::string_view name = CacheRecordName(loaded_, offsets[i]);
    std::size_t slot = NameHash(name) & (size - 1);
    for (; index_[slot] != 0; slot = (slot + 1) & (size - 1)) {
      const std::size_t earlier = index_[slot] - 1;
      if (CacheRecordName(loaded_, offsets[earlier]) != name) continue;
      // A name written again holds with its later record; the earlier one is not written back.
      use_[earlier].store(Use::kReplaced, std::memory_order_relaxed);
      changed_ = true;
      break;
    }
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
  const CacheRecord record =
      CacheRecordAt(loaded_, parsed_.offsets[static_cast<std::size_t>(index)], folder_identity_.device);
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
    const CacheRecord loaded =
        CacheRecordAt(loaded_, parsed_.offsets[static_cast<std::size_t>(index)], folder_identity_.device);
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
  AppendCacheRecord(record, &recorded_);
  changed_ = true;
  if (recorded_.size() >= kStreamBytes) Stream();
}

void DigestCache::Reserve(std::size_t files, std::size_t name_bytes, DigestSet algorithms) {
  if (!IsAttached()) return;
  recorded_.reserve(std::min(files * CacheRecordSize(0, algorithms) + name_bytes, kStreamBytes + kMaxRecordBytes));
}

void DigestCache::Stream() {
  if (write_error_ == 0 && !out_.IsOpen()) {
    // The cache only saves reading: a cache lost in a crash costs one run's reads, and one left
    // damaged fails its seal and is ignored, so it is not synced. Over a tree of 1,000 folders of
    // empty files a first run took half as long again with a sync of each cache file and of the
    // cache folder.
    out_.WithoutSync();
    write_error_ = out_.Open(cache_folder_, path_.substr(path_.rfind('/') + 1));
    const CacheHeader header{folder_identity_.device, folder_identity_.inode, folder_path_};
    const std::string head = CacheHeaderBytes(header);
    if (write_error_ == 0) write_error_ = out_.Write(head);
    seal_.Add(head);
  }
  if (write_error_ == 0) write_error_ = out_.Write(recorded_);
  seal_.Add(recorded_);
  recorded_.clear();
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
  if (!changed_) {
    out_.Abandon();
    return 0;
  }
  // The loaded entries kept, in runs of neighbours copied as they lie, after what this run
  // recorded: the two never share a name, so the order does not matter.
  const std::string_view loaded(loaded_);
  for (std::size_t i = 0; i < offsets.size();) {
    if (use_[i].load(std::memory_order_relaxed) != Use::kKept) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < offsets.size() && use_[j].load(std::memory_order_relaxed) == Use::kKept) ++j;
    const std::uint32_t end = j < offsets.size() ? offsets[j] : parsed_.end;
    recorded_.append(loaded.substr(offsets[i], end - offsets[i]));
    if (recorded_.size() >= kStreamBytes) Stream();
    i = j;
  }
  Stream();
  if (write_error_ == 0) write_error_ = out_.Write(seal_.Finish());
  int error = write_error_;
  if (error == 0) {
    error = out_.Commit();
  } else {
    out_.Abandon();
  }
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
  if (cache != nullptr && cache->Find(name, *identity, DigestSet(), &known))
    to_take = to_take.Without(known.Algorithms());
  FileDigest digest = ReadDigests(file, *identity, to_take, buffer);
  if (digest.error != 0) return digest;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm) && !to_take.Has(algorithm)) digest.digests.Set(known.Of(algorithm));
  }
  return digest;
}
