#include "vitrine/listing/listing_work.h"

#include <algorithm>

#include "lib/platform/process.h"
#include "vitrine/listing/listing_order.h"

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

struct ListingWork::Item {
  LookedEntry looked;
  bool read = false;                // the file was opened and read
  platform::FileIdentity identity;  // at the open
  std::int64_t taken_ns = 0;
};

// Every open and close takes a lock on the table of open files; a table of its own (the folder,
// opened before, is in it) spares the workers waiting on each other's. Where it cannot be had the
// shared one serves.
struct ListingWork::WorkerState {
  WorkerState(bool on_worker, std::uint8_t attribute_set) : looker(attribute_set) {
    if (on_worker) platform::UnshareDescriptorTable();
  }
  platform::EntryLooker looker;
  const std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
};

ListingWork::ListingWork(const platform::Folder& folder, const ListedNames& names, std::uint8_t attribute_set,
                         WantsDigests wants, DigestSet algorithms, unsigned threads, DigestCache* cache,
                         WindowEvents* events)
    : folder_(folder),
      names_(names),
      attribute_set_(attribute_set),
      wants_(std::move(wants)),
      algorithms_(algorithms),
      cache_(cache),
      window_(
          names_.size(),
          [attribute_set](bool on_worker) { return std::make_unique<WorkerState>(on_worker, attribute_set); },
          [this](std::size_t index, WorkerState& state, Item* item) { Compute(index, state, item); }, events) {
  // A first run records every file it lists; the room is taken as it is filled.
  if (cache_ != nullptr) cache_->Reserve(names_.size(), names_.NameBytes(), algorithms_);
  window_.Start(std::max(threads, 1u), 0, kWindowPerThread);
}

ListingWork::~ListingWork() { window_.Stop(); }

void ListingWork::Compute(std::size_t index, WorkerState& state, Item* item) const {
  LookedEntry& looked = item->looked;
  looked = LookedEntry();
  item->read = false;
  platform::FileIdentity listed;
  looked.found = state.looker.Look(folder_, names_[index], &looked.entry, &listed);
  if (!looked.found || !wants_(looked.entry, listed)) return;
  looked.digested = true;
  const std::string& name = looked.entry.name;
  if (cache_ != nullptr && listed.regular && cache_->Find(name, listed, algorithms_, &looked.digest.digests)) return;
  looked.digest = ReadMissingDigests(folder_, name, algorithms_, cache_,
                                     std::span<std::uint8_t>(state.buffer.get(), kReadBufferSize), &item->identity,
                                     &item->taken_ns, &item->read);
}

LookedEntry ListingWork::Take(std::size_t index) {
  Item item = window_.Take(index);
  if (cache_ != nullptr && item.read && item.looked.digest.error == 0) {
    cache_->Record(item.looked.entry.name, item.identity, item.taken_ns, item.looked.digest.digests);
  }
  return std::move(item.looked);
}
