// The bytes of a digest cache file, parsed and written without any I/O. Little-endian throughout:
//
//   "VTDIGEST", version (u32), the folder's device and inode (u64 each),
//   its path's length (u32) and path (empty when the writer had none),
//   the records, in the order they were written,
//   the seal of all that precedes (CacheSeal).
//
// A record: the file's inode, size (u64 each), last write and status change (i64 ns each), the
// name's length (u16), the number of digests (u8, at least 1), the name, then for each digest in
// ascending tag order its algorithm's tag (u8) and the algorithm's number of digest bytes. The
// file's device is the folder's: a file of another device is never kept. Only digests that can
// be trusted for the identity they carry are kept (the cache decides that as it records them),
// so a record needs no moment of its reading.
//
// The records are in no order and hold no count: a run writes them as it takes its files, the
// first before it knows how many there will be, and the reader finds them by their names'
// hashes anyway. Where a name comes twice, the later record is the one that holds.
#ifndef LIB_DIGESTS_CACHE_FORMAT_H_
#define LIB_DIGESTS_CACHE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/platform/file.h"

// Version 1 held one MD5 digest a record and named its folder by path alone; version 2 kept each
// record's device and moment of reading, and closed with an MD5 digest; version 3 held a count
// and its records in name order, under a seal of its own making.
inline constexpr std::uint32_t kCacheVersion = 4;

// The bytes of the seal that closes a cache file.
inline constexpr std::size_t kCacheSealSize = 8;

// The longest name a record holds.
inline constexpr std::size_t kMaxCacheName = 0xffff;

struct CacheHeader {
  std::uint64_t folder_device = 0;
  std::uint64_t folder_inode = 0;
  std::string_view folder_path;
  friend bool operator==(const CacheHeader&, const CacheHeader&) = default;
};

struct CacheRecord {
  std::string_view name;
  platform::FileIdentity identity;  // regular always; its device is the folder's
  DigestValues digests;
  friend bool operator==(const CacheRecord&, const CacheRecord&) = default;
};

// A cache file that parsed: its header, where each record starts, in the file's order, and
// where the records end (the seal's start).
struct ParsedCache {
  CacheHeader header;
  std::vector<std::uint32_t> offsets;
  std::uint32_t end = 0;
};

// Checks `bytes` whole (magic, version, the seal, every record sound) and fills *parsed, whose
// views point into `bytes`. False for anything else: another version, damage, or a file that is
// not a cache.
bool ParseCache(std::string_view bytes, ParsedCache* parsed);

// The name, or the whole record, at an offset ParseCache gave for the same bytes; `device` is
// the folder's, which the record's identity takes.
std::string_view CacheRecordName(std::string_view bytes, std::uint32_t offset);
CacheRecord CacheRecordAt(std::string_view bytes, std::uint32_t offset, std::uint64_t device);

// The bytes of a record of a name of `name_length` bytes with a digest of each of `algorithms`.
std::size_t CacheRecordSize(std::size_t name_length, DigestSet algorithms);

// Appends the bytes of `record` to *out, in the form the file holds it, so that CacheRecordName
// and CacheRecordAt read it back at the offset it started at. Its name is at most kMaxCacheName
// bytes; it holds at least one digest; its device is not written.
void AppendCacheRecord(const CacheRecord& record, std::string* out);

// The bytes a file of `header` starts with.
std::string CacheHeaderBytes(const CacheHeader& header);

// The seal: XXH3 (64 bits), which a damaged or cut file fails, at a cost beside reading the file
// that does not count. Not proof against someone who means harm; the cache is trusted only where
// nobody else can write it. Taken over pieces of any size, it is the same as CacheSeal of them
// joined.
class SealSum {
 public:
  SealSum();
  ~SealSum();
  SealSum(const SealSum&) = delete;
  SealSum& operator=(const SealSum&) = delete;
  void Add(std::string_view bytes);
  std::string Finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string CacheSeal(std::string_view content);

// Builds the bytes of a cache file in pieces, so that a large one need not be held whole: the
// header at construction, then the records, then Finish. TakeBytes hands over what is built so
// far.
class CacheWriter {
 public:
  explicit CacheWriter(const CacheHeader& header);

  // Appends a record: its name is at most kMaxCacheName bytes; it holds at least one digest.
  void Add(const CacheRecord& record);
  // Appends records already in the file's form (AppendCacheRecord's bytes, or records of a
  // parsed cache as they lie in it).
  void AddEncoded(std::string_view records);

  // The bytes built since the last call.
  std::string TakeBytes();
  std::size_t PendingSize() const { return pending_.size(); }

  // Appends the seal; nothing may be added after it.
  void Finish();

 private:
  // Adds the pending bytes not yet summed to the seal.
  void Sum();
  std::string pending_;
  std::size_t summed_ = 0;  // of pending_
  SealSum sum_;
};

// The whole file for `header` and `records`, in one piece.
std::string WriteCache(const CacheHeader& header, const std::vector<CacheRecord>& records);

#endif  // LIB_DIGESTS_CACHE_FORMAT_H_
