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
#include <unordered_map>
#include <vector>

#include "lib/concurrency/ordered_window.h"
#include "lib/digests/algorithms.h"
#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/platform/folder.h"

// A name that no earlier look at the folder holds.
inline constexpr std::uint32_t kNameNotLooked = 0xFFFFFFFF;

// What a look at the entries of a folder found, kept for a listing of the folder that comes later,
// so that the listing looks at none of them again: a tree's walk looks at every entry to find its
// subfolders and the newest files below each folder. 48 bytes an entry and its name, since a tree
// holds those of all its folders between its walk and their listings.
class LookedEntries {
 public:
  void Add(const platform::FolderEntry& entry, const platform::FileIdentity& identity);
  std::size_t size() const { return records_.size(); }
  std::string_view Name(std::size_t i) const {
    return std::string_view(names_).substr(records_[i].name_at, records_[i].name_length);
  }
  // Entry `i` as it was looked at.
  void Get(std::size_t i, platform::FolderEntry* entry, platform::FileIdentity* identity) const;
  // Gives back the room taken ahead as the looks were added, once they are all there.
  void Trim();

 private:
  // 48 bytes: the seconds of the last write are those of its nanoseconds, and a name is at most
  // 255 bytes on every file system that keeps names of its own.
  struct Record {
    std::uint64_t size;  // the identity's: a folder's own, which its entry shows as 0
    std::uint64_t inode;
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    std::uint32_t name_at;
    PackedDateTime time;
    std::uint16_t device;  // in devices_: the entries of a folder are on one or a few
    std::uint16_t name_length;
    std::uint8_t attributes;
    bool regular;
  };
  std::vector<Record> records_;
  std::string names_;
  std::vector<std::uint64_t> devices_;
};

// The looks of the names a listing reads anew, which mostly come in the order they were looked at:
// each is first compared with the one after the last found, and only a name out of that order
// makes an index of them all.
class LookedNames {
 public:
  explicit LookedNames(const LookedEntries& looked) : looked_(looked) {}
  // Where `name` is in the looks; kNameNotLooked when it is not there.
  std::uint32_t Find(std::string_view name);

 private:
  const LookedEntries& looked_;
  std::size_t next_ = 0;
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

// The names of a listing in one block, a few bytes each beyond the name.
class ListedNames {
 public:
  // A name, and where it is in the LookedEntries of the folder when it was looked at already.
  static constexpr std::uint32_t kNotLooked = kNameNotLooked;
  void Add(std::string_view name, std::uint32_t looked = kNotLooked);
  // In the order ListingEntries::Sort gives by name.
  void SortByName();
  std::size_t size() const { return names_.size(); }
  std::size_t NameBytes() const { return text_.size(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(names_[i].at, names_[i].length);
  }
  std::uint32_t Looked(std::size_t i) const { return names_[i].looked; }

 private:
  struct Name {
    std::uint32_t at;
    std::uint32_t length;
    std::uint32_t looked;
  };
  std::vector<Name> names_;
  std::string text_;
};

// What the look at one listed name found.
struct LookedEntry {
  bool found = false;           // an entry the listing shows (else gone, hidden, or no file or folder)
  platform::FolderEntry entry;  // with found
  bool digested = false;        // its digests were asked for
  FileDigest digest;            // with digested: the digests, or why there are none
  // What the work's Format made of the found entry on the worker: its description, and its line;
  // formatted is false for an entry that Format leaves out.
  std::string description;
  std::string line;
  bool formatted = false;
};

class ListingWork {
 public:
  // Decides on a worker, from a found entry and its identity, whether its digests are taken.
  using WantsDigests = std::function<bool(const platform::FolderEntry& entry, const platform::FileIdentity& identity)>;
  // Makes, on a worker, what the taker will write of a found entry (LookedEntry::description and
  // line), or gives false for an entry the taker leaves out; it must be safe to call on several
  // threads at once.
  using Format = std::function<bool(LookedEntry* looked)>;

  // Starts looking at `names` of `folder` with `attribute_set` (as FolderSearch takes it), taking
  // the digests of `algorithms` of each entry `wants` asks for, on `threads` threads (1: all on the
  // taker, in order), with `cache` when given. A name that `looked` holds (ListedNames::Looked)
  // is not looked at again: the look must have been made with the same attribute set. Folder,
  // names, looks and cache outlive the work. `events` is for tests. With `format`, each found
  // entry is formatted on the worker that looked at it.
  ListingWork(const platform::Folder& folder, const ListedNames& names, std::uint8_t attribute_set, WantsDigests wants,
              DigestSet algorithms, unsigned threads, DigestCache* cache, WindowEvents* events = nullptr,
              const LookedEntries* looked = nullptr, Format format = {});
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
  void Look(std::size_t index, WorkerState& state, Item* item) const;

  const platform::Folder& folder_;
  const ListedNames& names_;
  std::uint8_t attribute_set_;
  WantsDigests wants_;
  DigestSet algorithms_;
  DigestCache* cache_;
  const LookedEntries* looked_;
  Format format_;
  OrderedWindow<Item, WorkerState> window_;
};

#endif  // VITRINE_LISTING_WORK_H_
