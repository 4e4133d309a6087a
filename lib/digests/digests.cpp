#include "lib/digests/digests.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// From 32 KiB up a large file in the page cache reads as fast as the digest goes; more would only
// take the buffers of all threads out of the processors' caches.
constexpr std::size_t kReadBufferSize = 128 * 1024;

// How far the workers may run ahead of the taker, per thread: enough that a slow line (a long
// description lookup) or one big file does not leave the other threads idle, and that workers
// answered by the cache, much faster than the lines are written, are woken seldom: 100,000 small
// files all in the cache take 0.50 s with 16 a thread, 0.42 s with 64 and 0.41 s with 256, where
// the page alone takes 0.33 s. A result held is some 80 bytes; the buffers stay one a thread.
constexpr std::size_t kWindowPerThread = 64;

TMD5Digest EmptyDigest() {
  TMD5ContextX context;
  DigestStart(context);
  return DigestFinish(context);
}

// ---- The cache file ----------------------------------------------------------------------------
//
// Little-endian throughout:
//   "VTDIGEST", version (u32), record count (u32), folder path length (u32), folder path,
//   the records sorted by name (bytewise, each name once), the MD5 digest of all that precedes.
// A record: device, inode, size (u64 each), last write, status change, digest taken (i64 ns
// each), the digest (16 bytes), the name's length (u16) and the name.

constexpr char kMagic[8] = {'V', 'T', 'D', 'I', 'G', 'E', 'S', 'T'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof kMagic + 3 * 4;
constexpr std::size_t kFixedSize = 6 * 8 + 16;
constexpr std::size_t kRecordHead = kFixedSize + 2;

std::uint64_t Get(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string_view NameAt(const std::uint8_t* record) {
  return std::string_view(reinterpret_cast<const char*>(record + kRecordHead), Get(record + kFixedSize, 2));
}

}  // namespace

FileDigest ReadDigest(platform::File& file, const platform::FileIdentity& at_open,
                      std::span<std::uint8_t> buffer) {
  // DigestAdd takes 32-bit lengths.
  const std::size_t step = std::min<std::size_t>(buffer.size(), std::size_t{1} << 30);
  FileDigest result;
  TMD5ContextX context;
  DigestStart(context);
  std::uint64_t total = 0;
  for (;;) {
    // A short read is not the end: only a read that brings nothing is.
    const long got = file.Read(buffer.data(), step, &result.error);
    if (got <= 0) break;
    DigestAdd(context, buffer.data(), static_cast<std::uint32_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  result.digest = DigestFinish(context);
  if (result.error != 0) return result;
  platform::FileIdentity after;
  result.error = platform::Identify(file, &after);
  if (result.error == 0 && (total != at_open.size || after.size != at_open.size)) {
    result.error = kFileSizeChanged;
  } else if (result.error == 0 && after.modified_ns != at_open.modified_ns) {
    result.error = kFileChangedWhileRead;
  }
  return result;
}

Str255 DigestReasonText(int error) {
  if (error == kFileSizeChanged) return "its size changed while it was read";
  if (error == kFileChangedWhileRead) return "it changed while it was read";
  return Str255(platform::ErrorText(error));
}

unsigned DefaultDigestThreads() { return std::min(platform::UsableProcessors(), kMaxDigestThreads); }

unsigned DigestThreadsFor(std::int32_t requested) {
  return requested >= 1 ? static_cast<unsigned>(requested) : DefaultDigestThreads();
}

// ---- DigestCache -------------------------------------------------------------------------------

struct DigestCache::Entry {
  platform::FileIdentity identity;
  std::int64_t taken_ns;
  TMD5Digest digest;
  std::size_t name_start;  // in recorded_names_
  std::size_t name_length;
};

namespace {

void PutRecord(std::string& out, const platform::FileIdentity& identity, std::int64_t taken_ns,
               const TMD5Digest& digest, std::string_view name) {
  Put(out, identity.device, 8);
  Put(out, identity.inode, 8);
  Put(out, identity.size, 8);
  Put(out, static_cast<std::uint64_t>(identity.modified_ns), 8);
  Put(out, static_cast<std::uint64_t>(identity.changed_ns), 8);
  Put(out, static_cast<std::uint64_t>(taken_ns), 8);
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  Put(out, name.size(), 2);
  out.append(name);
}

}  // namespace

std::string DigestCache::PathFor(std::string_view folder_path) {
  std::string home = platform::CacheHome();
  if (home.empty()) return home;
  return home + "/vitrine/" + DigestText(DigestOfText(folder_path)).str();
}

std::unique_ptr<DigestCache> DigestCache::Open(std::string_view folder_path, std::int64_t granularity_ns) {
  std::unique_ptr<DigestCache> cache(new DigestCache());
  cache->folder_path_ = std::string(folder_path);
  cache->granularity_ns_ = granularity_ns;
  cache->path_ = PathFor(folder_path);
  if (cache->path_.empty()) return cache;
  const std::string folder = cache->path_.substr(0, cache->path_.rfind('/'));
  if (platform::MakeFolders(folder) != 0 || cache->lock_.TryLock(cache->path_) != 0) return cache;
  if (!cache->Load()) {
    // Whatever is there is not ours to trust; it is replaced at the next save.
    cache->loaded_.clear();
    cache->offsets_.clear();
    cache->changed_ = true;
  }
  cache->use_ = std::make_unique<std::atomic<Use>[]>(cache->offsets_.size());
  for (std::size_t i = 0; i < cache->offsets_.size(); ++i) cache->use_[i].store(Use::kUnused, std::memory_order_relaxed);
  return cache;
}

DigestCache::~DigestCache() = default;

bool DigestCache::Load() {
  if (lock_.ReadAll(&loaded_) != 0) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(loaded_.data());
  const std::size_t size = loaded_.size();
  if (size < kHeaderSize + TMD5Digest().size()) return false;
  const std::size_t body = size - TMD5Digest().size();
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0 || Get(data + 8, 4) != kVersion) return false;
  const TMD5Digest sum = DigestOfText(std::string_view(loaded_.data(), body));
  if (std::memcmp(sum.data(), data + body, sum.size()) != 0) return false;
  const std::uint64_t count = Get(data + 12, 4);
  const std::uint64_t path_length = Get(data + 16, 4);
  std::size_t pos = kHeaderSize;
  if (path_length > body - pos || loaded_.compare(pos, path_length, folder_path_) != 0) return false;
  pos += path_length;
  offsets_.reserve(count);
  std::string_view previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (body - pos < kRecordHead) return false;
    const std::size_t name_length = Get(data + pos + kFixedSize, 2);
    if (body - pos - kRecordHead < name_length) return false;
    const std::string_view name = NameAt(data + pos);
    if (i > 0 && name <= previous) return false;
    previous = name;
    offsets_.push_back(static_cast<std::uint32_t>(pos));
    pos += kRecordHead + name_length;
  }
  return pos == body;
}

const std::uint8_t* DigestCache::LoadedRecord(std::size_t index) const {
  return reinterpret_cast<const std::uint8_t*>(loaded_.data()) + offsets_[index];
}

long DigestCache::FindLoaded(std::string_view name) const {
  auto it = std::lower_bound(offsets_.begin(), offsets_.end(), name, [this](std::uint32_t offset, std::string_view n) {
    return NameAt(reinterpret_cast<const std::uint8_t*>(loaded_.data()) + offset) < n;
  });
  if (it == offsets_.end()) return -1;
  const long index = it - offsets_.begin();
  return NameAt(LoadedRecord(static_cast<std::size_t>(index))) == name ? index : -1;
}

namespace {

struct Stored {
  platform::FileIdentity identity;
  std::int64_t taken_ns;
};

Stored StoredAt(const std::uint8_t* record) {
  Stored stored;
  stored.identity.device = Get(record, 8);
  stored.identity.inode = Get(record + 8, 8);
  stored.identity.size = Get(record + 16, 8);
  stored.identity.modified_ns = static_cast<std::int64_t>(Get(record + 24, 8));
  stored.identity.changed_ns = static_cast<std::int64_t>(Get(record + 32, 8));
  stored.identity.regular = true;
  stored.taken_ns = static_cast<std::int64_t>(Get(record + 40, 8));
  return stored;
}

}  // namespace

bool DigestCache::Find(std::string_view name, const platform::FileIdentity& identity, TMD5Digest* digest) const {
  const long index = FindLoaded(name);
  if (index < 0) return false;
  const std::uint8_t* record = LoadedRecord(static_cast<std::size_t>(index));
  const Stored stored = StoredAt(record);
  if (!(stored.identity == identity)) return false;
  const std::int64_t settled = stored.taken_ns - granularity_ns_;
  if (stored.identity.modified_ns >= settled || stored.identity.changed_ns >= settled) return false;
  std::memcpy(digest->data(), record + 48, digest->size());
  // A digest recorded for the same name in this run stays the one that is saved.
  Use unused = Use::kUnused;
  use_[static_cast<std::size_t>(index)].compare_exchange_strong(unused, Use::kKept, std::memory_order_relaxed);
  return true;
}

void DigestCache::Record(std::string_view name, const platform::FileIdentity& identity, std::int64_t taken_ns,
                         const TMD5Digest& digest) {
  if (!IsAttached()) return;
  recorded_.push_back(Entry{identity, taken_ns, digest, recorded_names_.size(), name.size()});
  recorded_names_.append(name);
  const long index = FindLoaded(name);
  if (index >= 0) use_[static_cast<std::size_t>(index)].store(Use::kReplaced, std::memory_order_relaxed);
  changed_ = true;
}

int DigestCache::Save(const platform::Folder& folder) {
  if (!IsAttached()) return 0;
  // A loaded entry this run did not ask for stays while its file is there as it was.
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    if (use_[i].load(std::memory_order_relaxed) != Use::kUnused) continue;
    platform::FileIdentity now;
    const Stored stored = StoredAt(LoadedRecord(i));
    if (folder.Identify(NameAt(LoadedRecord(i)), &now) == 0 && now == stored.identity) {
      use_[i].store(Use::kKept, std::memory_order_relaxed);
    } else {
      changed_ = true;
    }
  }
  if (!changed_) return 0;

  // The new entries in name order, the last digest of a name recorded twice winning.
  auto name_of = [this](const Entry& e) { return std::string_view(recorded_names_).substr(e.name_start, e.name_length); };
  std::vector<std::uint32_t> order(recorded_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return name_of(recorded_[a]) < name_of(recorded_[b]); });
  std::vector<std::uint32_t> fresh;
  fresh.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && name_of(recorded_[order[i]]) == name_of(recorded_[order[i + 1]])) continue;
    fresh.push_back(order[i]);
  }
  std::size_t count = fresh.size();
  for (std::size_t i = 0; i < offsets_.size(); ++i) count += use_[i].load(std::memory_order_relaxed) == Use::kKept ? 1 : 0;

  platform::ReplacementFile out;
  if (int error = out.Open(path_); error != 0) return error;
  TMD5ContextX sum;
  DigestStart(sum);
  std::string chunk(kMagic, sizeof kMagic);
  Put(chunk, kVersion, 4);
  Put(chunk, count, 4);
  Put(chunk, folder_path_.size(), 4);
  chunk += folder_path_;
  int error = 0;
  auto flush = [&](std::size_t at_least) {
    if (chunk.size() < at_least || error != 0) return;
    DigestAdd(sum, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    error = out.Write(chunk);
    chunk.clear();
  };
  std::size_t old_index = 0;
  std::size_t new_index = 0;
  while (old_index < offsets_.size() || new_index < fresh.size()) {
    while (old_index < offsets_.size() && use_[old_index].load(std::memory_order_relaxed) != Use::kKept) ++old_index;
    const bool old_left = old_index < offsets_.size();
    const bool new_left = new_index < fresh.size();
    if (!old_left && !new_left) break;
    if (new_left && (!old_left || name_of(recorded_[fresh[new_index]]) < NameAt(LoadedRecord(old_index)))) {
      const Entry& e = recorded_[fresh[new_index++]];
      PutRecord(chunk, e.identity, e.taken_ns, e.digest, name_of(e));
    } else {
      const std::uint8_t* record = LoadedRecord(old_index++);
      chunk.append(reinterpret_cast<const char*>(record), kRecordHead + NameAt(record).size());
    }
    flush(64 * 1024);
  }
  flush(0);
  const TMD5Digest digest = DigestFinish(sum);
  if (error == 0) error = out.Write(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  if (error != 0) return error;
  error = out.Commit();
  if (error == 0) changed_ = false;
  return error;
}

// ---- DigestPool --------------------------------------------------------------------------------
//
// Workers claim the next index with one atomic step and, while it lies within the window ahead
// of the taker, compute it into its slot and publish it there. The lock is taken only by a thread
// that has to sleep and by the one that wakes it: with small files a lock per result costs more
// than the result.

struct DigestPool::Slot {
  std::atomic<std::uint32_t> filled{0};  // the low 32 bits of index + 1 of the result held
  bool read = false;
  FileDigest result;
  platform::FileIdentity identity;  // at the open
  std::int64_t taken_ns = 0;
};

DigestPool::DigestPool(const platform::Folder& folder, std::vector<std::string> names, unsigned threads,
                       DigestCache* cache)
    : folder_(folder), names_(std::move(names)), cache_(cache) {
  const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), names_.size());
  if (wanted > 1) {
    window_ = wanted * kWindowPerThread;
    slots_ = std::make_unique<Slot[]>(window_);
    for (std::size_t i = 0; i < wanted; ++i) {
      // A thread the system refuses to start is one worker fewer, not an error.
      try {
        workers_.emplace_back(&DigestPool::Worker, this);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  if (workers_.empty()) serial_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
}

DigestPool::~DigestPool() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void DigestPool::Compute(std::size_t index, std::span<std::uint8_t> buffer, Slot* slot) const {
  const std::string& name = names_[index];
  slot->read = false;
  if (cache_ != nullptr) {
    platform::FileIdentity now;
    if (folder_.Identify(name, &now) == 0 && now.regular && cache_->Find(name, now, &slot->result.digest)) {
      slot->result.error = 0;
      return;
    }
  }
  // The clock first: a write after this moment gives the file a time that the cache distrusts.
  slot->taken_ns = platform::WallClockNanoseconds();
  int error = 0;
  platform::File file = folder_.OpenRead(name, &slot->identity, &error);
  if (!file.IsOpen()) {
    slot->result.digest = EmptyDigest();
    slot->result.error = error;
    return;
  }
  slot->read = true;
  slot->result = ReadDigest(file, slot->identity, buffer);
}

void DigestPool::Worker() {
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  for (;;) {
    const std::size_t index = next_claim_.fetch_add(1);
    if (index >= names_.size()) return;
    // The slot is free once the result a window before has been taken.
    if (index >= taken_.load() + window_) {
      std::unique_lock<std::mutex> lock(mutex_);
      room_waiters_.fetch_add(1);
      room_.wait(lock, [&] { return stop_.load() || index < taken_.load() + window_; });
      room_waiters_.fetch_sub(1);
    }
    if (stop_.load()) return;
    Slot& slot = slots_[index % window_];
    Compute(index, std::span<std::uint8_t>(buffer.get(), kReadBufferSize), &slot);
    if (slot.read) files_read_.fetch_add(1, std::memory_order_relaxed);
    slot.filled.store(static_cast<std::uint32_t>(index + 1));
    if (taker_waits_for_.load() == index + 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.notify_one();
    }
  }
}

FileDigest DigestPool::Take(std::size_t index) {
  if (index != taken_.load(std::memory_order_relaxed) || index >= names_.size()) {
    return FileDigest{EmptyDigest(), EINVAL};
  }
  bool read = false;
  FileDigest result;
  platform::FileIdentity identity;
  std::int64_t taken_ns = 0;
  if (workers_.empty()) {
    Slot slot;
    Compute(index, std::span<std::uint8_t>(serial_buffer_.get(), kReadBufferSize), &slot);
    if (slot.read) files_read_.fetch_add(1, std::memory_order_relaxed);
    read = slot.read;
    result = slot.result;
    identity = slot.identity;
    taken_ns = slot.taken_ns;
    taken_.store(index + 1);
  } else {
    Slot& slot = slots_[index % window_];
    const auto wanted = static_cast<std::uint32_t>(index + 1);
    if (slot.filled.load() != wanted) {
      std::unique_lock<std::mutex> lock(mutex_);
      taker_waits_for_.store(index + 1);
      ready_.wait(lock, [&] { return slot.filled.load() == wanted; });
      taker_waits_for_.store(0);
    }
    read = slot.read;
    result = slot.result;
    identity = slot.identity;
    taken_ns = slot.taken_ns;
    taken_.store(index + 1);
    // Waiting workers are woken each time half the window has come free, not at every result: a
    // wake per result costs more than the digest of a small file.
    if ((index + 1) % (window_ / 2) == 0 && room_waiters_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
  }
  if (cache_ != nullptr && read && result.error == 0) cache_->Record(names_[index], identity, taken_ns, result.digest);
  return result;
}

std::size_t DigestPool::FilesRead() const { return files_read_.load(std::memory_order_relaxed); }

// ---- FolderDigests -----------------------------------------------------------------------------

FolderDigests::FolderDigests(std::vector<std::string> names, unsigned threads, bool cached)
    : folder_(platform::Folder::Open("", nullptr)) {
  // A run that reads nothing leaves the cache alone.
  if (cached && !names.empty()) cache_ = DigestCache::Open(platform::CurrentFolder());
  pool_ = std::make_unique<DigestPool>(folder_, std::move(names), threads, cache_.get());
}

FolderDigests::~FolderDigests() {
  // The workers end before the cache they ask is saved.
  pool_.reset();
  if (cache_) cache_->Save(folder_);
}

std::string_view FolderDigests::Next() const {
  return taken_ < pool_->Size() ? std::string_view(pool_->Name(taken_)) : std::string_view();
}

FileDigest FolderDigests::TakeNext() { return pool_->Take(taken_++); }
