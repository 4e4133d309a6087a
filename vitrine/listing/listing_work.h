// The listing of a folder in its own order or by name: the names are read first, which costs a
// read of the folder alone, and the look at each entry (status and attributes) and its digests are
// taken on worker threads in the listing's order, a bounded window ahead of the one thread that
// writes the lines. A file's status serves its line and the cache check both, so a rerun over
// unchanged files looks at each once. The lines, lists and console are the same for every number
// of threads.
#ifndef VITRINE_LISTING_WORK_H_
#define VITRINE_LISTING_WORK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/concurrency/ordered_window.h"
#include "lib/digests/algorithms.h"
#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/platform/folder.h"

// The names of a listing in one block, a few bytes each beyond the name.
class ListedNames {
 public:
  void Add(std::string_view name);
  // In the order ListingEntries::Sort gives by name.
  void SortByName();
  std::size_t size() const { return names_.size(); }
  std::size_t NameBytes() const { return text_.size(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(names_[i].at, names_[i].length);
  }

 private:
  struct Name {
    std::uint32_t at;
    std::uint32_t length;
  };
  std::vector<Name> names_;
  std::string text_;
};

// What the look at one listed name found.
struct LookedEntry {
  bool found = false;            // an entry the listing shows (else gone, hidden, or no file or folder)
  platform::FolderEntry entry;   // with found
  bool digested = false;         // its digests were asked for
  FileDigest digest;             // with digested: the digests, or why there are none
};

class ListingWork {
 public:
  // Decides on a worker, from a found entry and its identity, whether its digests are taken.
  using WantsDigests = std::function<bool(const platform::FolderEntry& entry, const platform::FileIdentity& identity)>;

  // Starts looking at `names` of `folder` with `attribute_set` (as FolderSearch takes it), taking
  // the digests of `algorithms` of each entry `wants` asks for, on `threads` threads (1: all on the
  // taker, in order), with `cache` when given. Folder, names and cache outlive the work. `events`
  // is for tests.
  ListingWork(const platform::Folder& folder, const ListedNames& names, std::uint8_t attribute_set,
              WantsDigests wants, DigestSet algorithms, unsigned threads, DigestCache* cache,
              WindowEvents* events = nullptr);
  ~ListingWork();
  ListingWork(const ListingWork&) = delete;
  ListingWork& operator=(const ListingWork&) = delete;

  // The look at name `index`, waiting until it is there; taken in order, from 0 on. A complete
  // read is recorded in the cache.
  LookedEntry Take(std::size_t index);

  // The worker threads started.
  std::size_t Workers() const { return window_.Workers(); }

 private:
  struct Item;
  struct WorkerState;
  void Compute(std::size_t index, WorkerState& state, Item* item) const;

  const platform::Folder& folder_;
  const ListedNames& names_;
  std::uint8_t attribute_set_;
  WantsDigests wants_;
  DigestSet algorithms_;
  DigestCache* cache_;
  OrderedWindow<Item, WorkerState> window_;
};

#endif  // VITRINE_LISTING_WORK_H_
