#include "vitrine/listing/listing_work.h"

#include <algorithm>
#include <cerrno>

#include "lib/digests/pool.h"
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

void LookedEntries::Add(const platform::FolderEntry& entry, const platform::FileIdentity& identity) {
  auto device = std::find(devices_.begin(), devices_.end(), identity.device);
  if (device == devices_.end()) device = devices_.insert(devices_.end(), identity.device);
  Record record;
  record.size = identity.size;
  record.inode = identity.inode;
  record.modified_ns = identity.modified_ns;
  record.changed_ns = identity.changed_ns;
  record.name_at = static_cast<std::uint32_t>(names_.size());
  record.time = entry.time;
  record.device = static_cast<std::uint16_t>(device - devices_.begin());
  record.name_length = static_cast<std::uint16_t>(entry.name.size());
  record.attributes = entry.attributes;
  record.regular = identity.regular;
  records_.push_back(record);
  names_.append(entry.name);
}

void LookedEntries::Get(std::size_t i, platform::FolderEntry* entry, platform::FileIdentity* identity) const {
  const Record& record = records_[i];
  entry->name = Name(i);
  entry->size = (record.attributes & kAttrFolder) != 0 ? 0 : record.size;
  entry->attributes = record.attributes;
  entry->time = record.time;
  // Whole seconds toward the past, as the file system keeps them: a time before 1970 too.
  constexpr std::int64_t kSecond = 1000000000;
  entry->modified_s = record.modified_ns / kSecond - (record.modified_ns % kSecond < 0 ? 1 : 0);
  identity->device = devices_[record.device];
  identity->inode = record.inode;
  identity->size = record.size;
  identity->modified_ns = record.modified_ns;
  identity->changed_ns = record.changed_ns;
  identity->regular = record.regular;
}

void LookedEntries::Trim() {
  records_.shrink_to_fit();
  names_.shrink_to_fit();
}

std::uint32_t LookedNames::Find(std::string_view name) {
  if (next_ < looked_.size() && looked_.Name(next_) == name) return static_cast<std::uint32_t>(next_++);
  if (index_.empty()) {
    index_.reserve(looked_.size());
    for (std::size_t i = 0; i < looked_.size(); ++i) index_.emplace(looked_.Name(i), static_cast<std::uint32_t>(i));
  }
  const auto found = index_.find(name);
  if (found == index_.end()) return kNameNotLooked;
  next_ = found->second + 1;
  return found->second;
}

void ListedNames::Add(std::string_view name, std::uint32_t looked) {
  names_.push_back(Name{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size()), looked});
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
                         WindowEvents* events, const LookedEntries* looked, Format format)
    : folder_(folder),
      names_(names),
      attribute_set_(attribute_set),
      wants_(std::move(wants)),
      algorithms_(algorithms),
      cache_(cache),
      looked_(looked),
      format_(std::move(format)),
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
  Look(index, state, item);
  if (format_ && item->looked.found) item->looked.formatted = format_(&item->looked);
}

void ListingWork::Look(std::size_t index, WorkerState& state, Item* item) const {
  LookedEntry& looked = item->looked;
  looked = LookedEntry();
  item->read = false;
  platform::FileIdentity listed;
  const std::uint32_t known = looked_ != nullptr ? names_.Looked(index) : ListedNames::kNotLooked;
  if (known != ListedNames::kNotLooked) {
    looked_->Get(known, &looked.entry, &listed);
    looked.found = true;
  } else {
    looked.found = state.looker.Look(folder_, names_[index], &looked.entry, &listed);
  }
  if (!looked.found || !wants_(looked.entry, listed)) return;
  looked.digested = true;
  if (cache_ != nullptr && listed.regular &&
      cache_->Find(looked.entry.name, listed, algorithms_, &looked.digest.digests)) {
    return;
  }
  // The look gave the file's status: the file opened is checked against it after the read, and
  // takes no status of its own at the open.
  const std::span<std::uint8_t> buffer(state.buffer.get(), kReadBufferSize);
  looked.digest =
      ReadLookedDigests(folder_, looked.entry.name, listed, algorithms_, cache_, buffer, &item->taken_ns, &item->read);
  item->identity = listed;
  const int error = looked.digest.error;
  if (known == ListedNames::kNotLooked ||
      (error != kFileSizeChanged && error != kFileChangedWhileRead && error != ENOENT)) {
    return;
  }
  // An earlier look (a tree's walk, a while ago) that the file no longer agrees with: the entry
  // as it is now, as a listing that looks for itself would have it.
  looked = LookedEntry();
  item->read = false;
  looked.found = state.looker.Look(folder_, names_[index], &looked.entry, &listed);
  if (!looked.found || !wants_(looked.entry, listed)) return;
  looked.digested = true;
  looked.digest =
      ReadLookedDigests(folder_, looked.entry.name, listed, algorithms_, cache_, buffer, &item->taken_ns, &item->read);
  item->identity = listed;
}

LookedEntry ListingWork::Take(std::size_t index) {
  Item item = window_.Take(index);
  if (cache_ != nullptr && item.read && item.looked.digest.error == 0) {
    cache_->Record(item.looked.entry.name, item.identity, item.taken_ns, item.looked.digest.digests);
  }
  return std::move(item.looked);
}
