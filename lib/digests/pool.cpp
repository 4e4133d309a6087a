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

}  // namespace

unsigned DefaultDigestThreads() { return platform::UsableProcessors(); }

unsigned DigestThreadsFor(std::int32_t requested) {
  if (requested < 1) return DefaultDigestThreads();
  return std::min(static_cast<unsigned>(requested), kMostDigestThreads);
}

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

DigestPool::DigestPool(const platform::Folder& folder, const DigestNames& names, DigestSet algorithms,
                       unsigned threads, DigestCache* cache, DigestPoolEvents* events,
                       std::vector<platform::FileIdentity> listed)
    : DigestPool(folder, nullptr, &names, algorithms, threads, cache, events, std::move(listed)) {}

DigestPool::DigestPool(const platform::Folder& folder, std::unique_ptr<DigestNames> owned,
                       const DigestNames* borrowed, DigestSet algorithms, unsigned threads, DigestCache* cache,
                       DigestPoolEvents* events, std::vector<platform::FileIdentity> listed)
    : folder_(folder),
      owned_names_(std::move(owned)),
      names_(borrowed != nullptr ? *borrowed : *owned_names_),
      listed_(std::move(listed)),
      algorithms_(algorithms),
      cache_(cache),
      events_(events) {
  if (listed_.size() != names_.Size()) listed_.clear();
  const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), names_.Size());
  if (wanted > 1) {
    window_ = wanted * kWindowPerThread;
    slots_ = std::make_unique<Slot[]>(window_);
    threads_to_start_ = static_cast<unsigned>(wanted);
    if (cache_ == nullptr) StartWorkers(0);
  } else {
    serial_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  }
}

void DigestPool::StartWorkers(std::size_t first) {
  next_claim_.store(first);
  for (unsigned i = 0; i < threads_to_start_; ++i) {
    // A thread the system refuses to start is one worker fewer, not an error.
    platform::Thread worker;
    if (!worker.Start([this] { Worker(); })) break;
    workers_.push_back(std::move(worker));
  }
  threads_to_start_ = 0;
  if (workers_.empty()) serial_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
}

DigestPool::~DigestPool() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  room_.notify_all();
  for (platform::Thread& worker : workers_) worker.Join();
}

bool DigestPool::Cached(std::size_t index, DigestValues* digests) const {
  platform::FileIdentity now;
  if (!listed_.empty()) {
    now = listed_[index];
  } else if (folder_.Identify(names_.Name(index), &now) != 0) {
    return false;
  }
  return now.regular && cache_->Find(names_.Name(index), now, algorithms_, digests);
}

void DigestPool::Compute(std::size_t index, std::span<std::uint8_t> buffer, Slot* slot) const {
  const std::string_view name = names_.Name(index);
  slot->read = false;
  if (cache_ != nullptr && Cached(index, &slot->result.digests)) {
    slot->result.error = 0;
    return;
  }
  slot->result = ReadMissingDigests(folder_, name, algorithms_, cache_, buffer, &slot->identity, &slot->taken_ns,
                                    &slot->read);
}

void DigestPool::Worker() {
  // Every open and close of a shared table takes its one lock: with small files the workers
  // would spend their time waiting on each other there. A worker that keeps the shared table
  // is slower, not wrong.
  platform::UnshareDescriptorTable();
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  for (;;) {
    const std::size_t index = next_claim_.fetch_add(1);
    if (index >= names_.Size()) return;
    // The slot is free once the result a window before has been taken.
    if (index >= taken_.load() + window_) {
      std::unique_lock<std::mutex> lock(mutex_);
      room_waiters_.fetch_add(1);
      room_.wait(lock, [&] { return stop_.load() || index < taken_.load() + window_; });
      room_waiters_.fetch_sub(1);
    }
    if (stop_.load()) return;
    if (events_ != nullptr) events_->BeforeCompute(index);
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
  if (index != taken_.load(std::memory_order_relaxed) || index >= names_.Size()) {
    return FileDigest{DigestValues(), EINVAL};
  }
  if (threads_to_start_ > 0) {
    FileDigest cached;
    if (Cached(index, &cached.digests)) {
      taken_.store(index + 1);
      return cached;
    }
    StartWorkers(index);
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
      if (events_ != nullptr) events_->TakerWaits(index);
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
  if (cache_ != nullptr && read && result.error == 0) {
    cache_->Record(names_.Name(index), identity, taken_ns, result.digests);
  }
  return result;
}

std::size_t DigestPool::FilesRead() const { return files_read_.load(std::memory_order_relaxed); }

