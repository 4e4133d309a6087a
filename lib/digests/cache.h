// The digest cache of one folder: the digests of its files kept between runs with each file's
// identity, so that a file whose identity has not changed is not read again. The cache is one
// file under CacheHome()/vitrine/, in one of 256 subfolders, named by the folder's device and inode
// (cache_format.h holds its bytes). Every cache file made or replaced takes its folder's lock for
// a moment: spread over subfolders, the folders of a tree run do not wait on each other there.
//
// The cache says what a file holds without reading it, so it is trusted only where nobody else can
// write it: its folder and file must belong to the user and be writable by nobody else. And it
// is used only on file systems whose status-change time moves with every write, so that a file
// rewritten with its last-write time put back is still seen to have changed.
#ifndef LIB_DIGESTS_CACHE_H_
#define LIB_DIGESTS_CACHE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/digests/cache_format.h"
#include "lib/digests/checked_read.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"

// True for the types of file system (statfs's f_type) known to move a file's status-change time
// with every write: ext2/3/4, XFS, Btrfs, tmpfs, F2FS, ZFS and NFS. Not FAT or exFAT, which keep
// no such time, nor FUSE, whose server may keep anything, nor any type not known.
bool ChangeTimeMovesWithEveryWrite(std::uint64_t file_system_type);

// An entry is trusted only when the file's identity (device, inode, size, last-write and status
// change times) is what it was when the digests were taken, and both times lie more than the
// settling time before the cache was opened. Digests are kept only when both times lie more than
// the settling time before the read: a file changed within a clock tick of its read might have
// changed after it without its times showing it, and one written through a shared memory mapping
// can go on changing unseen until the kernel has written its pages back.
class DigestCache {
 public:
  // File times come from a clock that ticks in milliseconds, and some file systems keep only
  // whole (or even) seconds; two seconds cover every one of them.
  static constexpr std::int64_t kDefaultGranularityNs = 2'000'000'000;

  // The settling time: the clock's granularity, or the time a shared mapping may go on changing a
  // file unseen where that is longer (platform::MappedWriteWindowNanoseconds, or the seconds of the
  // environment variable VITRINE_WRITEBACK_SECONDS where set, which lets tests stand in for a
  // kernel's minutes, or with "off" for one without periodic writeback). nullopt when the kernel
  // sets no bound: then no digest can be trusted.
  static std::optional<std::int64_t> SettlingNanoseconds();

  // Opens the cache of the open `folder`, locks it and loads it. `folder_path` is the folder's
  // full path where the caller has one, else empty: a cache that names another path is foreign.
  // A missing, damaged, old or foreign cache starts empty; a cache that another run holds, or
  // that cannot be opened, leaves this one detached: it finds nothing and Save writes nothing.
  // So does a folder on a file system that ChangeTimeMovesWithEveryWrite turns down, a kernel
  // that sets no settling time, and a cache folder or file that is not the user's alone, which
  // also leaves a Note. `settle_ns` stands for SettlingNanoseconds and `file_system_type` for the
  // folder's own where given.
  static std::unique_ptr<DigestCache> Open(const platform::Folder& folder, std::string_view folder_path,
                                           std::optional<std::int64_t> settle_ns = std::nullopt,
                                           std::optional<std::uint64_t> file_system_type = std::nullopt);
  ~DigestCache();
  DigestCache(const DigestCache&) = delete;
  DigestCache& operator=(const DigestCache&) = delete;

  bool IsAttached() const { return lock_.IsLocked(); }

  // Why a cache that is there is not used, in words for a person: a cache folder or file that
  // belongs to another user or that others can write. Empty otherwise. The same for every folder
  // of a run, so that a caller tells it once.
  const std::string& Note() const { return note_; }
  // The Note where it is about this folder's cache file alone, else empty: the cache folder's
  // is FolderNote's, the same in every folder of a run.
  std::string_view FileNote() const { return note_of_file_ ? std::string_view(note_) : std::string_view(); }

  // Why no cache is used in this run where the cache folder is there and not the user's alone
  // (as Note tells it), for a program to tell once at its start; empty otherwise.
  static std::string FolderNote();

  // The trusted digests of `name` with its present `identity`, in every algorithm of `wanted` and
  // no other, into *digests (an empty `wanted` takes whatever the entry has);
  // false when any of them is missing. An entry found is kept at the next save.
  // Safe to call from many threads at once, also while Record runs.
  bool Find(std::string_view name, const platform::FileIdentity& identity, DigestSet wanted,
            DigestValues* digests) const;

  // The record loaded for `name` whatever the file's identity is now, trusted for nothing but
  // what it says: the identity the file had when these digests were taken. A check compares it
  // with the file to tell a change from damage. False when there is none (or when detached).
  // The record's name points into the cache, which must outlive it.
  bool Recorded(std::string_view name, CacheRecord* record) const;

  // Keeps digests taken from a complete read; `taken_ns` is the wall clock just before the read
  // began (the identity was taken after it). Digests of a file that changed too close to that
  // moment to be trusted are not kept, and the loaded entry of the name is dropped. Trusted digests of other algorithms that the
  // loaded entry of the file holds for the same identity stay with it. One thread only.
  void Record(std::string_view name, const platform::FileIdentity& identity, std::int64_t taken_ns,
              const DigestValues& digests);

  // Makes room for the records gathered between two writes to the new file, for a run over
  // `files` files whose names take `name_bytes` together, each with the digests of `algorithms`:
  // never more than the part of them held at once.
  void Reserve(std::size_t files, std::size_t name_bytes, DigestSet algorithms);

  // Writes the cache whole when it changed, through a temporary file renamed over the old one:
  // entries recorded or kept in this run, and those loaded ones whose file in `folder` still has
  // the identity they were taken with. 0 or the errno. What Record keeps goes to the temporary
  // file as it comes, so that a run holds a little of it at a time and Save has only the loaded
  // entries left to write.
  int Save(const platform::Folder& folder);

  // Where the cache of the folder with that identity lives; empty when there is no cache folder.
  static std::string PathFor(const platform::FileIdentity& folder_identity);
  // Where an older version kept it, all in one folder: a file left there is removed as the new one
  // is taken.
  static std::string OldPathFor(const platform::FileIdentity& folder_identity);

 private:
  enum class Use : std::uint8_t { kUnused, kKept, kReplaced };
  DigestCache() = default;
  // Opens the cache folder, its subfolder and the locked file in it when all are the user's
  // alone; else leaves the cache detached, with a note when something is there that others could
  // have written.
  void Attach();
  // Takes over what an older version left of this folder in the cache folder `top`.
  void TakeOverOldFiles(const platform::Folder& top);
  // Writes what Record has gathered to the new file, opening it first; remembers a failure.
  void Stream();
  bool Load();
  // Fills index_ from the loaded records.
  void IndexLoaded();
  // The index of the loaded entry of `name`, or -1.
  long FindLoaded(std::string_view name) const;
  // Whether a stored entry may be trusted for a file with `identity` now.
  bool Trusted(const CacheRecord& record, const platform::FileIdentity& identity) const;
  // Whether digests read from a file with `identity` from `taken_ns` on can be trusted later.
  bool Settled(const platform::FileIdentity& identity, std::int64_t taken_ns) const;

  platform::Folder cache_folder_;
  platform::LockedFile lock_;
  std::string path_;
  std::string note_;
  bool note_of_file_ = false;
  platform::FileIdentity folder_identity_;
  std::string folder_path_;
  std::int64_t settle_ns_ = kDefaultGranularityNs;
  std::int64_t trusted_before_ns_ = 0;  // a stored entry answers for a file last written before
  std::string loaded_;                  // the file as read
  ParsedCache parsed_;                  // its records, in the file's order
  // The loaded records by the hashes of their names, open addressing: index + 1, 0 for a free
  // slot; at most half full.
  std::vector<std::uint32_t> index_;
  std::unique_ptr<std::atomic<Use>[]> use_;  // what this run did with each loaded record
  // The new digests of this run not yet written, as the records the file will hold. What the
  // taker writes from here on lies a cache line apart from what the workers read above: each
  // record written made the workers' next look-up wait for the line, and the taker's next one
  // for them, a tenth of a first run over a million files.
  alignas(64) std::string recorded_;
  platform::ReplacementFile out_;  // the new file, from the first records written on
  SealSum seal_;                   // of what out_ holds
  int write_error_ = 0;
  bool changed_ = false;
};

// A file's digests read now, for a caller that has found them missing from `cache` (which may be
// null): the wall clock just before the open goes to *taken_ns (what DigestCache::Record wants), the
// identity at open to *identity, and *read tells whether the file was opened. Digests the cache
// holds for the file as it was opened are not taken again, so a run that adds an algorithm pays for
// that one alone.
FileDigest ReadMissingDigests(const platform::Folder& folder, std::string_view name, DigestSet algorithms,
                              const DigestCache* cache, std::span<std::uint8_t> buffer,
                              platform::FileIdentity* identity, std::int64_t* taken_ns, bool* read);

#endif  // LIB_DIGESTS_CACHE_H_
