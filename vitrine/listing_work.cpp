#include "vitrine/listing_work.h"

#include <algorithm>

#include "lib/platform/process.h"
#include "vitrine/listing_order.h"

namespace {

// As the digest pool reads: large enough for a file in the page cache to read at the digest's
// speed, small enough to stay in the processor's cache.
constexpr std::size_t kReadBufferSize = 128 * 1024;

// How far the workers run ahead of the taker, per thread: the look at an entry answered by the
// cache is much faster than its line, so workers are woken seldom.
constexpr std::size_t kWindowPerThread = 256;

}  // namespace

void ListedNames::Add(std::string_view name) {
  names_.push_back(Name{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_.append(name);
}

void ListedNames::SortByName() {
  std::sort(names_.begin(), names_.end(), [this](const Name& a, const Name& b) {
    return ComesFirstByName(std::string_view(text_).substr(a.at, a.length),
                            std::string_view(text_).substr(b.at, b.length));
  });
}

struct ListingWork::Slot {
  std::atomic<std::uint32_t> filled{0};  // the low 32 bits of index + 1 of the look held
  LookedEntry looked;
  bool read = false;                // the file was opened and read
  platform::FileIdentity identity;  // at the open
  std::int64_t taken_ns = 0;
};

ListingWork::ListingWork(const platform::Folder& folder, const ListedNames& names, std::uint8_t attribute_set,
                         WantsDigests wants, DigestSet algorithms, unsigned threads, DigestCache* cache)
    : folder_(folder), names_(names), attribute_set_(attribute_set), wants_(std::move(wants)),
      algorithms_(algorithms), cache_(cache) {
  // A first run records every file it lists; the room is taken as it is filled.
  if (cache_ != nullptr) cache_->Reserve(names_.size(), names_.NameBytes(), algorithms_);
  const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), names_.size());
  if (wanted > 1) {
    window_ = wanted * kWindowPerThread;
    slots_ = std::make_unique<Slot[]>(window_);
    for (std::size_t i = 0; i < wanted; ++i) {
      // A thread the system refuses to start is one worker fewer, not an error.
      platform::Thread worker;
      if (!worker.Start([this] { Worker(); })) break;
      workers_.push_back(std::move(worker));
    }
  }
  if (workers_.empty()) {
    serial_looker_ = std::make_unique<platform::EntryLooker>(attribute_set_);
    serial_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  }
}

ListingWork::~ListingWork() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
  }
  room_.notify_all();
  for (platform::Thread& worker : workers_) worker.Join();
}

void ListingWork::Compute(std::size_t index, platform::EntryLooker& looker, std::span<std::uint8_t> buffer,
                          Slot* slot) const {
  LookedEntry& looked = slot->looked;
  looked = LookedEntry();
  slot->read = false;
  platform::FileIdentity listed;
  looked.found = looker.Look(folder_, names_[index], &looked.entry, &listed);
  if (!looked.found || !wants_(looked.entry, listed)) return;
  looked.digested = true;
  const std::string& name = looked.entry.name;
  if (cache_ != nullptr && listed.regular && cache_->Find(name, listed, algorithms_, &looked.digest.digests)) return;
  looked.digest = ReadMissingDigests(folder_, name, algorithms_, cache_, buffer, &slot->identity, &slot->taken_ns,
                                     &slot->read);
}

void ListingWork::Worker() {
  // Every open and close takes a lock on the table of open files; a table of its own (the
  // folder, opened before, is in it) spares the workers waiting on each other's. Where it cannot
  // be had the shared one serves.
  platform::UnshareDescriptorTable();
  platform::EntryLooker looker(attribute_set_);
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  for (;;) {
    const std::size_t index = next_claim_.fetch_add(1);
    if (index >= names_.size()) return;
    // The slot is free once the look a window before has been taken.
    if (index >= taken_.load() + window_) {
      std::unique_lock<std::mutex> lock(mutex_);
      room_waiters_.fetch_add(1);
      room_.wait(lock, [&] { return stop_.load() || index < taken_.load() + window_; });
      room_waiters_.fetch_sub(1);
    }
    if (stop_.load()) return;
    Slot& slot = slots_[index % window_];
    Compute(index, looker, std::span<std::uint8_t>(buffer.get(), kReadBufferSize), &slot);
    slot.filled.store(static_cast<std::uint32_t>(index + 1));
    if (taker_waits_for_.load() == index + 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.notify_one();
    }
  }
}

LookedEntry ListingWork::Take(std::size_t index) {
  LookedEntry looked;
  bool read = false;
  platform::FileIdentity identity;
  std::int64_t taken_ns = 0;
  const auto take = [&](Slot& slot) {
    looked = std::move(slot.looked);
    read = slot.read;
    identity = slot.identity;
    taken_ns = slot.taken_ns;
  };
  if (workers_.empty()) {
    Slot slot;
    Compute(index, *serial_looker_, std::span<std::uint8_t>(serial_buffer_.get(), kReadBufferSize), &slot);
    take(slot);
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
    take(slot);
    taken_.store(index + 1);
    // Waiting workers are woken each time half the window has come free, not at every look.
    if ((index + 1) % (window_ / 2) == 0 && room_waiters_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
  }
  if (cache_ != nullptr && read && looked.digest.error == 0) {
    cache_->Record(looked.entry.name, identity, taken_ns, looked.digest.digests);
  }
  return looked;
}
