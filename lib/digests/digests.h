// Digests of many files of one folder: read on a pool of worker threads ahead of the one thread
// that takes them in order, and kept between runs in a cache beside the user's other caches, so
// that a file whose identity has not changed is not read again.
//
// A caller walks its list in a fixed order on one thread: it gives the pool the names, then takes
// the results one by one in that order. Output built from them is therefore the same for any
// number of threads.
#ifndef LIB_DIGESTS_DIGESTS_H_
#define LIB_DIGESTS_DIGESTS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/md5/md5.h"
#include "lib/platform/platform.h"

// Why a file read to its end has no digest: the bytes read were not its size at the open, or its
// size after the read is another (kFileSizeChanged); or its size held but its last-write time
// moved (kFileChangedWhileRead). Every other reason is an errno value, which is positive.
inline constexpr int kFileSizeChanged = -1;
inline constexpr int kFileChangedWhileRead = -2;

// A file's digest, or why it has none.
struct FileDigest {
  TMD5Digest digest{};  // of the bytes read; a digest of the file only when error is 0
  int error = 0;        // 0: the whole file was read and did not change; else the reason
};

// Why there is no digest, in words for a person ("Permission denied").
Str255 DigestReasonText(int error);

// The digest of an open file read from its start to its end through `buffer`. `at_open` is the
// file's identity taken when it was opened; the identity after the read must agree with it in
// size and last-write time, and the bytes read must be that size, else the result carries
// kFileSizeChanged or kFileChangedWhileRead. A read error ends the reading with its errno.
FileDigest ReadDigest(platform::File& file, const platform::FileIdentity& at_open,
                      std::span<std::uint8_t> buffer);

// The number of threads a pool gets when the caller does not choose: the usable processors, at
// most kMaxDigestThreads.
unsigned DefaultDigestThreads();

// The pool size a setting asks for: `requested` when it is 1 or more; else (a setting that is
// absent or not a number reads as 0) DefaultDigestThreads().
unsigned DigestThreadsFor(std::int32_t requested);

// Past this many threads a folder gets no faster: on a 15-processor machine, 100,000 small files
// take 650 ms on one thread, 210 on four, 130 on eight, 180 on ten and 280 on fifteen, where every
// open and close waits for the others on the process's table of open files; eight files of
// 256 MiB go from 2.3 s on one thread to 0.3 s on eight.
inline constexpr unsigned kMaxDigestThreads = 8;

// The digests of the files of one folder, kept between runs with each file's identity. The cache
// of a folder is one file under CacheHome()/vitrine/, named by the digest of the folder's path.
//
// An entry is trusted only when the file's identity (device, inode, size, last-write and status
// change times) is what it was when the digest was taken, and both times lie more than
// `granularity_ns` before that moment: a file changed within a clock tick of its read might have
// changed after it without its times showing it.
class DigestCache {
 public:
  // File times come from a clock that ticks in milliseconds, and some file systems keep only
  // whole (or even) seconds; two seconds cover every one of them.
  static constexpr std::int64_t kDefaultGranularityNs = 2'000'000'000;

  // Opens the cache of the folder at the full path `folder_path`, locks it and loads it. A
  // missing, damaged or foreign cache starts empty; a cache that another run holds, or that
  // cannot be opened, leaves this one detached: it finds nothing and Save writes nothing.
  static std::unique_ptr<DigestCache> Open(std::string_view folder_path,
                                           std::int64_t granularity_ns = kDefaultGranularityNs);
  ~DigestCache();
  DigestCache(const DigestCache&) = delete;
  DigestCache& operator=(const DigestCache&) = delete;

  bool IsAttached() const { return lock_.IsLocked(); }

  // The trusted digest of `name` with its present `identity`; false when there is none. An entry
  // found is kept at the next save. Safe to call from many threads at once, also while Record
  // runs.
  bool Find(std::string_view name, const platform::FileIdentity& identity, TMD5Digest* digest) const;

  // Keeps a digest taken from a complete read; `taken_ns` is the wall clock just before the read
  // began (the identity was taken after it). One thread only.
  void Record(std::string_view name, const platform::FileIdentity& identity, std::int64_t taken_ns,
              const TMD5Digest& digest);

  // Writes the cache whole when it changed, through a temporary file renamed over the old one:
  // entries recorded or kept in this run, and those loaded ones whose file in `folder` still has
  // the identity they were taken with. 0 or the errno.
  int Save(const platform::Folder& folder);

  // Where the cache of that folder lives; empty when there is no cache folder.
  static std::string PathFor(std::string_view folder_path);

 private:
  struct Entry;
  enum class Use : std::uint8_t { kUnused, kKept, kReplaced };
  DigestCache() = default;
  bool Load();
  // The index of the loaded entry of `name`, or -1.
  long FindLoaded(std::string_view name) const;
  const std::uint8_t* LoadedRecord(std::size_t index) const;

  platform::LockedFile lock_;
  std::string path_;
  std::string folder_path_;
  std::int64_t granularity_ns_ = kDefaultGranularityNs;
  std::string loaded_;                  // the file as read: records sorted by name
  std::vector<std::uint32_t> offsets_;  // where each loaded record starts in loaded_
  std::unique_ptr<std::atomic<Use>[]> use_;  // what this run did with each loaded record
  std::vector<Entry> recorded_;         // new digests of this run
  std::string recorded_names_;          // the names of recorded_, one after another
  bool changed_ = false;
};

// Computes the digests of the files `names` of one folder, in that order, on `threads` worker
// threads that run at most a bounded window ahead of the taker. Each worker reads through one
// buffer of its own; a result is held only until it is taken. With one thread nothing runs in
// the background: Take reads the file itself, so the files are read one by one in order.
//
// With a cache, a file the cache trusts is not read, and every complete read is recorded in it
// as its result is taken. The folder and the cache must outlive the pool.
class DigestPool {
 public:
  DigestPool(const platform::Folder& folder, std::vector<std::string> names, unsigned threads,
             DigestCache* cache = nullptr);
  ~DigestPool();
  DigestPool(const DigestPool&) = delete;
  DigestPool& operator=(const DigestPool&) = delete;

  std::size_t Size() const { return names_.size(); }
  const std::string& Name(std::size_t index) const { return names_[index]; }

  // The result of file `index`, waiting until it is ready. Results are taken in order: `index`
  // must be the number of results taken so far, else the result is EINVAL.
  FileDigest Take(std::size_t index);

  // The files that were opened and read so far (not those the cache answered).
  std::size_t FilesRead() const;

 private:
  struct Slot;
  void Compute(std::size_t index, std::span<std::uint8_t> buffer, Slot* slot) const;
  void Worker();

  const platform::Folder& folder_;
  std::vector<std::string> names_;
  DigestCache* cache_;
  std::vector<std::thread> workers_;
  std::unique_ptr<std::uint8_t[]> serial_buffer_;
  std::unique_ptr<Slot[]> slots_;  // the window: result i in slots_[i % window_]
  std::size_t window_ = 0;

  std::atomic<std::size_t> next_claim_{0};
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> files_read_{0};
  std::atomic<unsigned> room_waiters_{0};
  std::atomic<std::size_t> taker_waits_for_{0};  // index + 1 of the result the taker sleeps for
  std::atomic<bool> stop_{false};
  // Only for sleeping: a thread that must wait takes the lock and tells so; a thread that makes
  // progress takes it only when someone waits.
  std::mutex mutex_;
  std::condition_variable ready_;  // the taker waits for its result
  std::condition_variable room_;   // workers wait for room in the window
};

// The digests of files of the current folder for a program that handles them one by one in a
// fixed order: a pool over the files, with the folder's cache unless the caller bypasses it. The
// cache is saved when the object goes; it only spares reading, so a cache that cannot be written
// leaves the next run to read the files again, and nobody is told.
class FolderDigests {
 public:
  // `names` are names of the current folder or paths (relative to it, or full), in the order
  // their results will be taken.
  FolderDigests(std::vector<std::string> names, unsigned threads, bool cached);
  ~FolderDigests();
  FolderDigests(const FolderDigests&) = delete;
  FolderDigests& operator=(const FolderDigests&) = delete;

  // The name whose result comes next; empty when every result has been taken.
  std::string_view Next() const;

  // The result of that file, waiting until it is ready.
  FileDigest TakeNext();

 private:
  platform::Folder folder_;
  std::unique_ptr<DigestCache> cache_;
  std::unique_ptr<DigestPool> pool_;
  std::size_t taken_ = 0;
};

#endif  // LIB_DIGESTS_DIGESTS_H_
