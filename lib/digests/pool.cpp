#include "lib/digests/pool.h"

#include <algorithm>
#include <cerrno>

#include "lib/platform/process.h"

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

// How many files the taker asks the cache about itself before the workers start, however many
// the cache answers: a small folder that the cache answers whole starts no thread, and in a big
// one the look at each file (a status, a search of the cache) runs on every core, not on the
// taker alone, which has its lines to write.
constexpr std::size_t kAskedByTheTaker = 64;

}  // namespace

FileDigest ReadLookedDigests(const platform::Folder& folder, std::string_view name,
                             const platform::FileIdentity& looked, DigestSet algorithms, const DigestCache* cache,
                             std::span<std::uint8_t> buffer, std::int64_t* taken_ns, bool* record) {
  *record = false;
  // The clock first: a write after this moment gives the file a time that the cache distrusts.
  *taken_ns = platform::WallClockNanoseconds();
  int error = 0;
  platform::File file = folder.OpenLooked(name, &error);
  if (!file.IsOpen()) return FileDigest{DigestValues(), error};
  DigestValues known;
  DigestSet to_take = algorithms;
  if (cache != nullptr && cache->Find(name, looked, DigestSet(), &known)) to_take = to_take.Without(known.Algorithms());
  platform::FileIdentity after;
  FileDigest digest = ReadDigests(file, looked, to_take, buffer, &after);
  if (digest.error != 0) return digest;
  *record = after == looked;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm) && !to_take.Has(algorithm)) digest.digests.Set(known.Of(algorithm));
  }
  return digest;
}

unsigned DefaultDigestThreads() { return platform::UsableProcessors(); }

unsigned DigestThreadsFor(std::int32_t requested) {
  if (requested < 1) return DefaultDigestThreads();
  return std::min(static_cast<unsigned>(requested), kMostDigestThreads);
}

struct DigestPool::Item {
  bool read = false;  // the file was opened and read, not answered by the cache
  FileDigest result;
  platform::FileIdentity identity;  // at the open
  std::int64_t taken_ns = 0;
};

// A worker reads through a buffer of its own, in a table of open files of its own: every open and
// close of a shared table takes its one lock, and with small files the workers would spend their
// time waiting on each other there. A worker that keeps the shared table is slower, not wrong.
struct DigestPool::WorkerState {
  explicit WorkerState(bool on_worker) {
    if (on_worker) platform::UnshareDescriptorTable();
  }
  const std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
};

namespace {

class NameVector : public DigestNames {
 public:
  explicit NameVector(std::vector<std::string> names) : names_(std::move(names)) {}
  std::size_t Size() const override { return names_.size(); }
  std::string_view Name(std::size_t index) const override { return names_[index]; }

 private:
  std::vector<std::string> names_;
};

}  // namespace

DigestPool::DigestPool(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms,
                       unsigned threads, DigestCache* cache, DigestPoolEvents* events,
                       std::vector<platform::FileIdentity> listed)
    : DigestPool(folder, std::make_unique<NameVector>(std::move(names)), nullptr, algorithms, threads, cache, events,
                 std::move(listed)) {}

DigestPool::DigestPool(const platform::Folder& folder, const DigestNames& names, DigestSet algorithms, unsigned threads,
                       DigestCache* cache, DigestPoolEvents* events, std::vector<platform::FileIdentity> listed)
    : DigestPool(folder, nullptr, &names, algorithms, threads, cache, events, std::move(listed)) {}

DigestPool::DigestPool(const platform::Folder& folder, std::unique_ptr<DigestNames> owned, const DigestNames* borrowed,
                       DigestSet algorithms, unsigned threads, DigestCache* cache, DigestPoolEvents* events,
                       std::vector<platform::FileIdentity> listed)
    : folder_(folder),
      owned_names_(std::move(owned)),
      names_(borrowed != nullptr ? *borrowed : *owned_names_),
      listed_(std::move(listed)),
      algorithms_(algorithms),
      cache_(cache),
      window_(
          names_.Size(), [](bool on_worker) { return std::make_unique<WorkerState>(on_worker); },
          [this](std::size_t index, WorkerState& state, Item* item) {
            Compute(index, std::span<std::uint8_t>(state.buffer.get(), kReadBufferSize), item);
          },
          events) {
  if (listed_.size() != names_.Size()) listed_.clear();
  threads_to_start_ = std::max(threads, 1u);
  if (cache_ == nullptr) {
    window_.Start(threads_to_start_, 0, kWindowPerThread);
    threads_to_start_ = 0;
  }
}

DigestPool::~DigestPool() { window_.Stop(); }

bool DigestPool::Cached(std::size_t index, DigestValues* digests) const {
  platform::FileIdentity now;
  if (!listed_.empty()) {
    now = listed_[index];
  } else if (folder_.Identify(names_.Name(index), &now) != 0) {
    return false;
  }
  return now.regular && cache_->Find(names_.Name(index), now, algorithms_, digests);
}

void DigestPool::Compute(std::size_t index, std::span<std::uint8_t> buffer, Item* item) const {
  const std::string_view name = names_.Name(index);
  item->read = false;
  if (cache_ != nullptr && Cached(index, &item->result.digests)) {
    item->result.error = 0;
    return;
  }
  item->result =
      ReadMissingDigests(folder_, name, algorithms_, cache_, buffer, &item->identity, &item->taken_ns, &item->read);
  if (item->read) files_read_.fetch_add(1, std::memory_order_relaxed);
}

FileDigest DigestPool::Take(std::size_t index) {
  if (index != taken_ || index >= names_.Size()) return FileDigest{DigestValues(), EINVAL};
  ++taken_;
  if (threads_to_start_ > 0) {
    // Up to the first file the cache cannot answer the taker asks it itself, for a few files.
    FileDigest cached;
    if (index < kAskedByTheTaker && Cached(index, &cached.digests)) {
      window_.Skip(index);
      return cached;
    }
    window_.Start(threads_to_start_, index, kWindowPerThread);
    threads_to_start_ = 0;
  }
  Item item = window_.Take(index);
  if (cache_ != nullptr && item.read && item.result.error == 0) {
    cache_->Record(names_.Name(index), item.identity, item.taken_ns, item.result.digests);
  }
  return item.result;
}

std::size_t DigestPool::FilesRead() const { return files_read_.load(std::memory_order_relaxed); }
