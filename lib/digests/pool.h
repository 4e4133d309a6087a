// The ordered pool: the digests of many files of one folder, read on worker threads ahead of
// the one thread that takes them in order.
//
// A caller walks its list in a fixed order on one thread: it gives the pool the names, then takes
// the results one by one in that order. Output built from them is therefore the same for any
// number of threads.
#ifndef LIB_DIGESTS_POOL_H_
#define LIB_DIGESTS_POOL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/concurrency/ordered_window.h"
#include "lib/digests/algorithms.h"
#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/platform/folder.h"

// The number of threads a pool gets when the caller does not choose: one per usable processor.
// Each worker opens its files in a descriptor table of its own, so that small files no longer
// make the workers wait on each other: on a 15-processor machine 100,000 small files take 670 ms
// of digests on one thread, 220 on four, 110 on eight, 77 on twelve and 73 on fifteen, and
// fifteen files of 256 MiB 0.80 s on eight threads and 0.47 s on fifteen.
unsigned DefaultDigestThreads();

// The most threads a setting can ask for. Reads from slow or distant storage gain from many at
// once, far beyond the processors; beyond this each thread's stack and window only cost memory,
// and starting them costs more time than they save.
constexpr unsigned kMostDigestThreads = 1024;

// The pool size a setting asks for: `requested` when it is 1 or more, kMostDigestThreads at most;
// else (a setting that is absent or not a number reads as 0) DefaultDigestThreads(). Each user of
// it starts no more threads than it has work for (files, folders).
unsigned DigestThreadsFor(std::int32_t requested);

// ReadMissingDigests for a file whose identity `looked` the caller took when it looked at the
// entry `name` (exact spelling) of `folder`: the file is opened without a status of its own, and
// the one taken after the read must show the very file looked at, of the same size and last-write
// time, else the result tells that it changed. *record tells whether the digests may go to the
// cache under `looked` (as DigestCache::Record takes it with *taken_ns): not when the file's
// status changed since the look, for its contents may have changed with a last-write time put
// back; the digests are right all the same, the file read whole without its time moving.
FileDigest ReadLookedDigests(const platform::Folder& folder, std::string_view name,
                             const platform::FileIdentity& looked, DigestSet algorithms, const DigestCache* cache,
                             std::span<std::uint8_t> buffer, std::int64_t* taken_ns, bool* record);

// The moments of a pool's threads that a test may hold on to: those of its window.
using DigestPoolEvents = WindowEvents;

// The names of the files a pool reads, in the order of their results, held by the caller: a pool
// that borrows them keeps no copy, so a big folder's names are held once. They must stay as they
// are for the pool's life.
class DigestNames {
 public:
  virtual ~DigestNames() = default;
  virtual std::size_t Size() const = 0;
  virtual std::string_view Name(std::size_t index) const = 0;
};

// Computes the digests in the algorithms `algorithms` of the files `names` of one folder, in that
// order, on `threads` worker threads that run at most a bounded window ahead of the taker. Each
// worker reads through one buffer of its own; a result is held only until it is taken. With one
// thread nothing runs in the background: Take reads the file itself, so the files are read one by
// one in order.
//
// With a cache, a file the cache trusts is not read, and every complete read is recorded in it
// as its result is taken. The workers start only at the first file the cache cannot answer, or
// after the first few files when it answers them all: up to there the taker asks the cache
// itself, so that a small run the cache answers whole starts no thread.
// `listed` holds, where the caller has them, the identities of the files as its listing found
// them, one for each name: the cache is then asked with those rather than with a new status (a
// file the cache turns down is opened and its identity taken again). The folder and the cache
// must outlive the pool.
class DigestPool {
 public:
  DigestPool(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms, unsigned threads,
             DigestCache* cache = nullptr, DigestPoolEvents* events = nullptr,
             std::vector<platform::FileIdentity> listed = {});
  // The same over names the pool borrows.
  DigestPool(const platform::Folder& folder, const DigestNames& names, DigestSet algorithms, unsigned threads,
             DigestCache* cache = nullptr, DigestPoolEvents* events = nullptr,
             std::vector<platform::FileIdentity> listed = {});
  ~DigestPool();
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;

  std::size_t Size() const { return names_.Size(); }
  std::string_view Name(std::size_t index) const { return names_.Name(index); }

  // The result of file `index`, waiting until it is ready. Results are taken in order: `index`
  // must be the number of results taken so far, else the result is EINVAL.
  FileDigest Take(std::size_t index);

  // The files that were opened and read so far (not those the cache answered).
  std::size_t FilesRead() const;

  // The worker threads started so far.
  std::size_t Workers() const { return window_.Workers(); }

 private:
  struct Item;
  struct WorkerState;
  DigestPool(const platform::Folder& folder, std::unique_ptr<DigestNames> owned, const DigestNames* borrowed,
             DigestSet algorithms, unsigned threads, DigestCache* cache, DigestPoolEvents* events,
             std::vector<platform::FileIdentity> listed);
  // Whether the cache answers for file `index`, with its digests into *digests.
  bool Cached(std::size_t index, DigestValues* digests) const;
  void Compute(std::size_t index, std::span<std::uint8_t> buffer, Item* item) const;

  const platform::Folder& folder_;
  std::unique_ptr<DigestNames> owned_names_;  // where the pool was given its names to keep
  const DigestNames& names_;
  std::vector<platform::FileIdentity> listed_;
  DigestSet algorithms_;
  DigestCache* cache_;
  unsigned threads_to_start_ = 0;  // until the workers start
  std::size_t taken_ = 0;          // the results taken so far
  mutable std::atomic<std::size_t> files_read_{0};
  OrderedWindow<Item, WorkerState> window_;
};

#endif  // LIB_DIGESTS_POOL_H_
